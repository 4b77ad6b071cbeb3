/*
 * Checks NewImageFits against a table of sides and memory amounts, each row naming the expected
 * verdict, from ordinary sizes to zero or negative sides and sides at the 32-bit limit.
 */
#include "workspace/core/NewImageSize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using workspace::NewImageFits;

TEST(NewImageSize, FitsWithinHalfTheMemoryAtSixtyFourBytesAPixel)
{
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    // The largest int32 side; rows using it must be refused whatever memory is given.
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Case { std::int64_t width, height; std::uint64_t memory; bool fits; };
    // Worked bound: 4096 x 2048 x 64 bytes is 2^29, half of 1 GiB, so 4097 columns tip it over.
    for (const Case& c : {
             Case{100, 100, kGiB, true},
             Case{9999, 1, kGiB, true},
             Case{9999, 9999, 16 * kGiB, true},     // 6.4 GB of 8 GiB
             Case{9999, 9999, 8 * kGiB, false},     // 6.4 GB of 4 GiB
             // Exactly at the budget of 1 GiB: 2^23 pixels.
             Case{4096, 2048, kGiB, true},
             Case{4097, 2048, kGiB, false},
             Case{1, kMax, 64 * kGiB, false},
             Case{16777215, 1, 4 * kGiB, true},
             Case{16777216, 1, 1024 * kGiB, false},  // wider than a window can be
             Case{kMax, kMax, std::numeric_limits<std::uint64_t>::max(), false},
             Case{0, 5, kGiB, false},
             Case{5, -1, kGiB, false},
         }) {
        EXPECT_EQ(NewImageFits(c.width, c.height, c.memory), c.fits)
            << c.width << " x " << c.height << " in " << c.memory;
    }
}
