#include "workspace/core/ImageDocument.h"
#include "workspace/core/MemoryBudget.h"
#include "workspace/core/ResourcePolicy.h"

#include "../support/ClaimedSizePng.h"
#include "../support/ScopedResourcePolicy.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <string>
#include <vector>

using namespace workspace;
using testing_support::ScopedResourcePolicy;

namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// A fresh folder of this test's own (a unique name, so parallel runs never
// share one), empty at the start and removed at the end.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessarine_budget_XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TemporaryFolder()
    {
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    bool IsValid() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }
    bool Empty() const { return std::filesystem::is_empty(path_); }

private:
    std::filesystem::path path_;
};

// The "VmSize" of this process in bytes.
std::uint64_t MappedBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

} // namespace

TEST(PictureFits, AWindowFitsWhenItsPictureAndCompanionsFitWhatIsLeft)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::uint64_t kHundredSquare = 100 * 100 * kWindowBytesPerPixel;
    struct Case { std::int64_t width, height; std::uint64_t left; bool fits; };
    for (const Case& c : {
             Case{100, 100, kHundredSquare, true},
             Case{101, 100, kHundredSquare, false},
             Case{100, 101, kHundredSquare, false},
             Case{100, 100, kHundredSquare - 1, false},
             // What the dialog accepts fits where the memory is: 4.4 GB of
             // the 6 GiB that an 8 GiB machine leaves to the pictures.
             Case{9999, 9999, 6 * kGiB, true},
             Case{9999, 9999, 4 * kGiB, false},
             Case{16777215, 1, kGiB, true},
             Case{16777216, 1, kNoLimit, false}, // wider than a window can be
             Case{1, kMax, kNoLimit, false},
             Case{kMax, kMax, kNoLimit, false},
             Case{0, 5, kGiB, false},
             Case{5, -1, kGiB, false},
         }) {
        EXPECT_EQ(PictureFits(c.width, c.height, c.left), c.fits) << c.width << " x " << c.height << " in " << c.left;
    }
}

TEST(PictureFits, AWindowCountsItsPictureMaskAndZoomedSideAndNeverOverflows)
{
    struct Case { std::uint64_t columns, rows, zoomed_columns, zoomed_rows, bytes; };
    for (const Case& c : {
             // At zoom 1 the zoomed copy shares the picture's pixels.
             Case{200, 100, 200, 100, 200 * 100 * kWindowBytesPerPixel},
             Case{200, 100, 400, 200, 200 * 100 * 2 * kPictureBytesPerPixel + 400 * 200 * kZoomedBytesPerPixel},
             Case{200, 100, 100, 50, 200 * 100 * 2 * kPictureBytesPerPixel + 100 * 50 * kZoomedBytesPerPixel},
             Case{std::uint64_t{1} << 32, std::uint64_t{1} << 32, 1, 1, kNoLimit},
             Case{1, 1, std::uint64_t{1} << 40, std::uint64_t{1} << 40, kNoLimit},
         }) {
        EXPECT_EQ(WindowBytes(c.columns, c.rows, c.zoomed_columns, c.zoomed_rows), c.bytes)
            << c.columns << " x " << c.rows << " at " << c.zoomed_columns << " x " << c.zoomed_rows;
    }
}

TEST(PictureFits, CommandsThatMakePicturesAskForEveryWindowAndZoomedCopyTheyMake)
{
    // The texture maps: each window at the source's size, and the map-sized
    // window the last one is made from.
    EXPECT_EQ(StretchedWindowsBytes(5, 100, 80, 93, 73), (5 * 100 * 80 + 93 * 73) * kWindowBytesPerPixel);
    EXPECT_EQ(StretchedWindowsBytes(1, 100, 80, 93, 73), (100 * 80 + 93 * 73) * kWindowBytesPerPixel);
    EXPECT_EQ(StretchedWindowsBytes(5, std::uint64_t{1} << 31, std::uint64_t{1} << 31, 1, 1), kNoLimit);
    // A zoom step: the new zoomed copy, nothing when it is the picture's own size.
    struct Case { float zoom; std::uint64_t bytes; };
    for (const Case& c : {Case{1.0f, 0}, Case{0.8333333f, 33 * 24 * kZoomedBytesPerPixel},
                          Case{1.2f, 48 * 36 * kZoomedBytesPerPixel}, Case{0.5f, 20 * 15 * kZoomedBytesPerPixel}})
        EXPECT_EQ(ZoomStepBytes(40, 30, c.zoom), c.bytes) << c.zoom;
}

TEST(MemoryBudget, SharesCountWhileTheyLiveAndTheMachineBoundsWhatIsLeft)
{
    MemoryBudget budget(1000);
    {
        BudgetShare first(budget);
        BudgetShare second(budget);
        first.Set(600);
        EXPECT_EQ(budget.Left(), 400u);
        EXPECT_TRUE(budget.Fits(400));
        EXPECT_FALSE(budget.Fits(401));
        second.Set(500); // counted although it overshoots: it was asked before
        EXPECT_EQ(budget.Left(), 0u);
        first.Set(100); // a window that shrinks gives the difference back
        EXPECT_EQ(budget.Held(), 600u);
    }
    EXPECT_EQ(budget.Held(), 0u); // closed windows give everything back

    std::uint64_t machine = 300;
    budget.SetAvailableProbe([&machine] { return machine; });
    EXPECT_EQ(budget.Left(), 300u);
    machine = 5000;
    EXPECT_EQ(budget.Left(), 1000u);
    budget.SetAvailableProbe(nullptr);
    budget.SetLimit(10);
    EXPECT_EQ(budget.Left(), 10u);
}

TEST(MachineMemory, ReadsTheAvailableMemoryAndTheCgroupLimit)
{
    EXPECT_EQ(ParseMemAvailable("MemTotal:       24000000 kB\nMemFree:        18000000 kB\n"
                                "MemAvailable:   19500000 kB\nBuffers:           1 kB\n"),
              19500000ull * 1024);
    EXPECT_EQ(ParseMemAvailable("MemTotal:       24000000 kB\n"), 0u);
    // Not fooled by a key that only ends the same way.
    EXPECT_EQ(ParseMemAvailable("XMemAvailable: 5 kB\nMemAvailable: 7 kB\n"), 7u * 1024);

    struct Case { const char* max; const char* current; std::uint64_t left; };
    for (const Case& c : {
             Case{"max\n", "123456\n", kNoLimit},
             Case{"1000000\n", "250000\n", 750000},
             Case{"1000\n", "5000\n", 0},
             Case{"", "", kNoLimit},
         }) {
        EXPECT_EQ(CgroupMemoryLeft(c.max, c.current), c.left) << c.max << " / " << c.current;
    }
    EXPECT_GT(AvailableMemoryBytes(), 0u);
}

// Under an address-space limit the memory left is what the limit leaves
// beside what the process has mapped, however much the machine has free.
TEST(MachineMemory, AnAddressSpaceLimitBoundsTheMemoryLeft)
{
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    constexpr std::uint64_t kRoom = 64 * kMiB;
    // In a child of its own, so that the limit never reaches this process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::uint64_t before = AvailableMemoryBytes();
        rlimit limit{};
        if (::getrlimit(RLIMIT_AS, &limit) != 0) ::_exit(10);
        const std::uint64_t mapped = MappedBytes();
        if (mapped == 0) ::_exit(11);
        limit.rlim_cur = static_cast<rlim_t>(mapped + kRoom);
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) ::_exit(12);
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(13);
        const std::uint64_t left = AvailableMemoryBytes();
        if (left > kRoom) ::_exit(1);
        // Not nothing either: what the limit leaves, less what reading took.
        if (left < std::min(before, kRoom / 2)) ::_exit(2);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 1) << "more left than the address-space limit allows";
    EXPECT_NE(WEXITSTATUS(status), 2) << "the limit left less than it allows";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ResourcePolicy, AClaimedHugePictureIsRefusedWithoutCountingOrWritingAnything)
{
    // The library takes its temporary folder from the environment.
    TemporaryFolder temporary;
    TemporaryFolder files; // the pictures, outside the library's folder
    ASSERT_TRUE(temporary.IsValid());
    ASSERT_TRUE(files.IsValid());
    const char* old_tmp = std::getenv("MAGICK_TMPDIR");
    const std::string saved = old_tmp ? old_tmp : "";
    setenv("MAGICK_TMPDIR", temporary.path().c_str(), 1);

    const ScopedResourcePolicy policy(PolicyForBudget(64ull << 20));
    const ImagingLimits limits = CurrentImagingLimits();
    EXPECT_EQ(limits.disk, 0);
    EXPECT_EQ(limits.map, 0);
    EXPECT_EQ(limits.memory, (64ll << 20) / 3 * 4);
    EXPECT_EQ(limits.pixels, static_cast<std::int64_t>((64ull << 20) / kZoomedBytesPerPixel));

    const std::string file = (files.path() / "claimed.png").string();
    struct Case { std::uint32_t columns, rows; };
    for (const Case& c : {Case{100000, 100000}, Case{3000, 3000}}) {
        testing_support::WriteClaimedSizePng(file, c.columns, c.rows);
        const ImagingCounters before = CurrentImagingCounters();
        Magick::Image header;
        EXPECT_THROW(header.ping(file), Magick::Exception) << c.columns;
        Magick::Image picture;
        EXPECT_THROW(picture.read(file), Magick::Exception) << c.columns;
        const ImagingCounters after = CurrentImagingCounters();
        EXPECT_EQ(after.memory, before.memory) << c.columns;
        EXPECT_EQ(after.map, 0) << c.columns;
        EXPECT_EQ(after.disk, 0) << c.columns;
        EXPECT_TRUE(temporary.Empty()) << c.columns;
    }
    std::filesystem::remove(file);
    if (old_tmp) setenv("MAGICK_TMPDIR", saved.c_str(), 1);
    else unsetenv("MAGICK_TMPDIR");
}

TEST(ResourcePolicy, AtThePixelLimitAPictureJustUnderIsMadeAndAScaleBeyondIsCaught)
{
    // A budget whose pixel limit is exactly 100 x 100.
    const ScopedResourcePolicy policy(PolicyForBudget(100 * 100 * kZoomedBytesPerPixel));
    ASSERT_EQ(CurrentImagingLimits().pixels, 100 * 100);
    Magick::Image picture(Magick::Geometry(100, 100), Magick::Color("red"));
    EXPECT_NO_THROW(RequireReadablePixels(picture));

    struct Case { unsigned columns, rows; bool readable; };
    for (const Case& c : {Case{100, 100, true}, Case{50, 200, true}, Case{101, 100, false}, Case{400, 400, false}}) {
        Magick::Geometry size(c.columns, c.rows);
        size.aspect(true);
        // The library's scale and sample return without an exception here.
        Magick::Image scaled = picture;
        scaled.scale(size);
        Magick::Image sampled = picture;
        sampled.sample(size);
        if (c.readable) {
            EXPECT_NO_THROW(RequireReadablePixels(scaled)) << c.columns << " x " << c.rows;
            EXPECT_NO_THROW(RequireReadablePixels(sampled)) << c.columns << " x " << c.rows;
        } else {
            EXPECT_THROW(RequireReadablePixels(scaled), std::bad_alloc) << c.columns << " x " << c.rows;
            EXPECT_THROW(RequireReadablePixels(sampled), std::bad_alloc) << c.columns << " x " << c.rows;
        }
    }
}

TEST(ResourcePolicy, PicturesBeyondTheMemoryLimitAreRefusedAndNeverSpillToDisk)
{
    TemporaryFolder temporary;
    ASSERT_TRUE(temporary.IsValid());
    const char* old_tmp = std::getenv("MAGICK_TMPDIR");
    const std::string saved = old_tmp ? old_tmp : "";
    setenv("MAGICK_TMPDIR", temporary.path().c_str(), 1);
    {
        // Memory for about four 1000 x 1000 pictures (10 MB each) in all.
        const ScopedResourcePolicy policy(PolicyForBudget(34ull << 20));
        const ImagingCounters before = CurrentImagingCounters();
        std::vector<Magick::Image> held;
        bool refused = false;
        for (int i = 0; i < 10 && !refused; ++i) {
            try {
                held.emplace_back(Magick::Geometry(1000, 1000), Magick::Color("red"));
            } catch (const Magick::Exception&) {
                refused = true;
            }
            // Whatever is held is held in memory: nothing in the temporary folder.
            EXPECT_TRUE(temporary.Empty()) << i;
            EXPECT_EQ(CurrentImagingCounters().disk, 0) << i;
        }
        EXPECT_TRUE(refused);
        EXPECT_GE(held.size(), 3u);
        held.clear();
        EXPECT_EQ(CurrentImagingCounters().memory, before.memory);
    }
    if (old_tmp) setenv("MAGICK_TMPDIR", saved.c_str(), 1);
    else unsetenv("MAGICK_TMPDIR");
}
