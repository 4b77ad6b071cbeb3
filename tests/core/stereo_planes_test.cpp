/*
 * Checks the stereo helpers: the values HeightFactor gives and how it wraps at whole turns, which
 * tilts TiltGivesFiniteHeights accepts for given left and right values, and how CopyRedPlane turns
 * an RGB or CMYK Magick picture into a float plane of red values.
 */
#include "stereo/core/StereoPlanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST(HeightFactor, UsesTheRoundedPiAndWrapsAtFullTurns)
{
    EXPECT_FLOAT_EQ(stereo::HeightFactor(10.0f), 0.17431189f);
    EXPECT_FLOAT_EQ(stereo::HeightFactor(90.0f), 1.4142162f);
    // 370 degrees is one full turn past 10, so the two calls must agree exactly, not just within
    // float tolerance.
    EXPECT_EQ(stereo::HeightFactor(370.0f), stereo::HeightFactor(10.0f));
    EXPECT_FLOAT_EQ(stereo::HeightFactor(180.0f), 2.0f);
}

TEST(TiltGivesFiniteHeights, RefusesFullTurnsNearTurnsNonNumbersAndOverflow)
{
    struct Case { float tilt; long long left, right; bool usable; };
    const float inf = std::numeric_limits<float>::infinity();
    // Each case is tilt, left, right and whether the heights come out usable; 359.999 against
    // 359.9995 and 0.001 against 1e-37 sit on either side of the cut-off near a full turn and near
    // zero.
    for (const Case& c : {Case{10.0f, 20, 20, true}, Case{180.0f, 0, 0, true}, Case{0.0f, 5, 5, false},
                          Case{360.0f, 5, 5, false}, Case{720.0f, 5, 5, false}, Case{359.9995f, 5, 5, false}, Case{359.999f, 5, 5, true},
                          Case{inf, 5, 5, false}, Case{std::nanf(""), 5, 5, false},
                          Case{1e-37f, 10, 10, false}, Case{0.001f, 10, 10, true}}) {
        EXPECT_EQ(stereo::TiltGivesFiniteHeights(c.tilt, c.left, c.right), c.usable) << c.tilt;
    }
}

TEST(CopyRedPlane, StoresEightBitRedColumnByColumn)
{
    // 3 x 2 picture whose red value is 10 * x + y + 1, green and blue something else.
    std::vector<unsigned char> rgb;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) rgb.insert(rgb.end(), {static_cast<unsigned char>(10 * x + y + 1), 200, 7});
    Magick::Image picture(3, 2, "RGB", Magick::CharPixel, rgb.data());
    // Prefilled with -1 so any element that CopyRedPlane leaves unwritten fails the comparison.
    std::vector<float> plane(6, -1.0f);
    stereo::CopyRedPlane(picture, plane.data());
    // Column by column: x = 0 gives rows 1 and 2, x = 1 gives 11 and 12, and x = 2 gives 21 and
    // 22.
    EXPECT_EQ(plane, (std::vector<float>{1, 2, 11, 12, 21, 22}));
}

TEST(CopyRedPlane, TakesTheRedOfACmykPictureNotItsCyan)
{
    // Inks per pixel: cyan, magenta, yellow, black.
    const unsigned char inks[] = {55, 225, 165, 55, 0, 0, 0, 0, 255, 0, 0, 0, 0, 10, 20, 128};
    Magick::Image picture(4, 1, "CMYK", Magick::CharPixel, inks);
    ASSERT_EQ(picture.colorSpace(), Magick::CMYKColorspace);
    std::vector<float> plane(4);
    stereo::CopyRedPlane(picture, plane.data());
    for (int i = 0; i < 4; ++i) {
        // Red from inks is (255 - C)(255 - K) / 255: pixel 0 gives 200 · 200 / 255 ≈ 156.9, pixel
        // 1 gives 255, pixel 2 gives 0 and pixel 3 gives 127, and the tolerance of 1 allows for
        // rounding.
        const double expected = (255.0 - inks[4 * i]) * (255.0 - inks[4 * i + 3]) / 255.0;
        EXPECT_NEAR(plane[i], expected, 1.0) << "pixel " << i;
    }
    EXPECT_EQ(picture.colorSpace(), Magick::CMYKColorspace) << "the window's picture is left as it is";
}
