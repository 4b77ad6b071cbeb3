// What the image commands do to the pictures: the per-pixel merge of a
// filtered copy into the selection, the result sizes, resize and rotate of
// picture and mask, and the anaglyph.
#include "operations/core/ImageOperations.h"

#include "SelectionMaskFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace operations;

namespace {

// A picture whose every pixel differs: red from x, green from y, blue 7.
Magick::Image Ramp(int columns, int rows)
{
    // Only the size matters here: every pixel's colour is overwritten below.
    Magick::Image picture(Magick::Geometry(columns, rows), Magick::Color("white"));
    // Built from a colour the picture holds a palette, where pixel writes are lost.
    picture.classType(Magick::DirectClass);
    // The view hands back one writable block for the whole picture, stored row by row, so pixel
    // (x, y) is p[y * columns + x]. For example, (3, 2) in a 5 by 4 ramp is p[13].
    Magick::Pixels view(picture);
    Magick::PixelPacket* p = view.get(0, 0, columns, rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            Magick::PixelPacket& q = p[y * columns + x];
            // Red rises by 3000 per column, so x 3 gives 10000. The widest ramp in these tests has
            // 20 columns, so red peaks at 1000 + 3000 * 19 = 58000, below 65535.
            q.red = static_cast<Magick::Quantum>(1000 + 3000 * x);
            q.green = static_cast<Magick::Quantum>(500 + 4000 * y);
            q.blue = 7;
            // In this library an opacity of 0 means fully opaque.
            q.opacity = 0;
        }
    // The written pixels reach the picture only when the view is synced.
    view.sync();
    return picture;
}

bool SameRgb(const Magick::Color& a, const Magick::Color& b) { return a == b; }

} // namespace

TEST(SelectionMerge, SelectedPixelsTakeTheFilterAndAllOthersKeepTheirColour)
{
    // The original stays as the reference. The picture starts as a copy that shares its pixels,
    // which the check at the end relies on.
    const Magick::Image original = Ramp(5, 4);
    Magick::Image picture = original;
    Magick::Image mask = MakeMask(5, 4, {{1, 1}, {2, 1}, {3, 2}, {0, 3}});
    // A blended mask pixel (an anti-aliased edge) counts as unselected.
    mask.pixelColor(4, 0, Magick::Color(40000, 40000, 0));
    // This value is one step short of the selected yellow in green, and it still counts as
    // unselected. The pixel at (4, 0) is a half-blend; both keep their original colour below.
    mask.pixelColor(2, 2, Magick::Color(65535, 65534, 0));
    // The filtered copy: black at one selected pixel, white elsewhere.
    Magick::Image filtered(Magick::Geometry(5, 4), Magick::Color("white"));
    // The selected pixels take the filtered colour: black at (3, 2) and white at the other three.
    filtered.pixelColor(3, 2, Magick::Color("black"));

    MergeSelected(picture, filtered, mask);

    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool selected = (x == 1 && y == 1) || (x == 2 && y == 1) || (x == 3 && y == 2) || (x == 0 && y == 3);
            // Every pixel outside the four listed, including the two near-yellow ones, must keep
            // the ramp colour.
            const Magick::Color expected = selected ? filtered.pixelColor(x, y) : original.pixelColor(x, y);
            EXPECT_TRUE(SameRgb(picture.pixelColor(x, y), expected)) << x << "," << y;
        }
    // The copy that shared the pixels (an undo snapshot) is untouched.
    const Magick::Image fresh = Ramp(5, 4);
    // Row 1 holds two selected pixels, so an equal fresh ramp shows the merge wrote into its own
    // pixels, not the shared ones.
    for (int x = 0; x < 5; ++x) EXPECT_TRUE(SameRgb(original.pixelColor(x, 1), fresh.pixelColor(x, 1))) << x;
}

TEST(SelectionMerge, WritesIntoAPalettePicture)
{
    Magick::Image picture(Magick::Geometry(4, 4), Magick::Color("blue"));
    picture.pixelColor(0, 0, Magick::Color("green"));
    // Reducing to two colours without dithering turns the picture into a palette picture, which
    // the assertion below confirms.
    picture.quantizeColors(2);
    picture.quantize(false);
    ASSERT_EQ(picture.classType(), Magick::PseudoClass);
    const Magick::Image filtered(Magick::Geometry(4, 4), Magick::Color("red"));
    MergeSelected(picture, filtered, MakeMask(4, 4, {{2, 2}}));
    EXPECT_TRUE(SameRgb(picture.pixelColor(2, 2), Magick::Color("red")));
    EXPECT_TRUE(SameRgb(picture.pixelColor(1, 2), Magick::Color("blue")));
}

TEST(SelectionMerge, RefusesPicturesOfAnotherSize)
{
    Magick::Image picture = Ramp(4, 4);
    const Magick::Image filtered = Ramp(4, 3);
    // The first call differs in the filtered copy's size (4 by 3), the second in the mask's size
    // (3 by 4); both must throw.
    EXPECT_THROW(MergeSelected(picture, filtered, MakeMask(4, 4, {})), std::invalid_argument);
    EXPECT_THROW(MergeSelected(picture, Ramp(4, 4), MakeMask(3, 4, {})), std::invalid_argument);
}

TEST(SelectionMerge, ThresholdWritesItsBlackIntoTheSelection)
{
    // In a 6 by 2 ramp, (0, 0) has red 1000 and green 500, well under the 30000 threshold. The two
    // white pixels sit above it.
    Magick::Image original = Ramp(6, 2);
    original.pixelColor(5, 0, Magick::Color("white"));
    original.pixelColor(4, 1, Magick::Color("white"));
    Magick::Image picture = original, scratch;
    const Magick::Image mask = MakeMask(6, 2, {{0, 0}, {5, 0}});
    // Passing true filters only the selection, with scratch as the working picture. The mask
    // selects (0, 0) and (5, 0).
    FilterPictureOrSelection(picture, scratch, mask, true, [](Magick::Image& p) { p.threshold(30000); });
    // The dark pixel at x 0 falls below: black is written, not skipped.
    EXPECT_TRUE(SameRgb(picture.pixelColor(0, 0), Magick::Color("black")));
    // (5, 0) is selected and white, so the threshold keeps it at the top value.
    EXPECT_EQ(picture.pixelColor(5, 0).redQuantum(), 65535);
    // Unselected pixels x 1 to 4 have red 4000 to 13000 and would turn black if filtered, so
    // matching the original shows they were skipped.
    for (int x = 1; x < 5; ++x) EXPECT_TRUE(SameRgb(picture.pixelColor(x, 0), original.pixelColor(x, 0))) << x;
    // Without a selection the whole picture is filtered.
    FilterPictureOrSelection(picture, scratch, mask, false, [](Magick::Image& p) { p.threshold(30000); });
    // (4, 1) is unselected, so it was still white after the first pass; the whole-picture pass
    // keeps it white.
    EXPECT_EQ(picture.pixelColor(4, 1).redQuantum(), 65535);
    // (0, 1) has red 1000 and green 4500, so the whole-picture pass turns it black.
    EXPECT_EQ(picture.pixelColor(0, 1).redQuantum(), 0);
}

TEST(ResultSizes, RotatedSizeHoldsWhatTheLibraryMakes)
{
    struct Case { int columns; int rows; double degrees; };
    // The angles cover negatives, full turns, past 360, small fractions, and a 3 by 3 and a 100 by
    // 1 picture.
    for (const Case& c : {Case{640, 480, 0}, Case{640, 480, 90}, Case{640, 480, -90}, Case{640, 480, 180},
                          Case{640, 480, 270}, Case{640, 480, 450}, Case{640, 480, 30}, Case{640, 480, -30},
                          Case{640, 480, 45}, Case{640, 480, 1}, Case{640, 480, 0.5}, Case{640, 480, 370},
                          Case{3, 3, 30}, Case{100, 1, 89}}) {
        Magick::Image picture(Magick::Geometry(c.columns, c.rows), Magick::Color("white"));
        picture.rotate(c.degrees);
        const PictureSize size = RotatedSize(c.columns, c.rows, c.degrees);
        const std::int64_t columns = picture.columns(), rows = picture.rows();
        // The estimate may exceed what rotate() makes but never fall short.
        EXPECT_GE(size.columns, columns) << c.degrees;
        EXPECT_GE(size.rows, rows) << c.degrees;
        // Tight enough to tell a doubled picture from a turned one.
        EXPECT_LE(size.columns, columns + 3) << c.degrees;
        // For example, 640 by 480 at 90 degrees must come out near 480 by 640, within 3 on each
        // side.
        EXPECT_LE(size.rows, rows + 3) << c.degrees;
    }
}

TEST(ResultSizes, BudgetRefusesWhatNoMachineHolds)
{
    EXPECT_TRUE(ResultSizeFits(100, 100));
    // A zero side never fits.
    EXPECT_FALSE(ResultSizeFits(0, 100));
    EXPECT_FALSE(ResultSizeFits(100, 0));
    EXPECT_FALSE(ResultSizeFits(16777216, 1));
    // A 4,000,000 by 1 line turned 45 degrees has a box of about 2.83 million on each side. It
    // must be refused, though the same line standing upright fits below.
    const PictureSize turned = RotatedSize(4000000, 1, 45);
    EXPECT_FALSE(ResultSizeFits(turned.columns, turned.rows));
    EXPECT_TRUE(ResultSizeFits(1, 4000000));
}

TEST(Geometry, AnglesAreReducedToTheirRemainderOf360)
{
    struct Case { double degrees; double reduced; };
    const Case cases[] = {
        {0, 0}, {30, 30}, {359.5, 359.5}, {360, 0}, {720, 0}, {370.5, 10.5}, {-90, 270}, {-360, 0}, {-450, 270},
        {1e12, 280}, {-1e12, 80}, {18446744073709551616.0, 16}, {std::ldexp(1.0, 996), 136},
        // A remainder so small that adding 360 rounds to 360 itself.
        {-1e-20, 0},
    };
    for (const Case& c : cases) {
        const double reduced = ReduceAngle(c.degrees);
        EXPECT_EQ(reduced, c.reduced) << c.degrees;
        EXPECT_GE(reduced, 0.0) << c.degrees;
        EXPECT_LT(reduced, 360.0) << c.degrees;
    }
}

TEST(Geometry, RotateTurnsTheMaskAlongAndLeavesNewCornersUnselected)
{
    Magick::Image picture = Ramp(6, 4);
    // Only (1, 0) is selected before the turn.
    Magick::Image mask = MakeMask(6, 4, {{1, 0}});
    RotatePictureAndMask(picture, mask, 90);
    ASSERT_EQ(picture.columns(), 4u);
    ASSERT_EQ(picture.rows(), 6u);
    ASSERT_EQ(mask.columns(), 4u);
    ASSERT_EQ(mask.rows(), 6u);
    // Clockwise: (x, y) goes to (rows - 1 - y, x).
    EXPECT_TRUE(SameRgb(mask.pixelColor(3, 1), Magick::Color("yellow")));
    EXPECT_TRUE(SameRgb(picture.pixelColor(3, 1), Ramp(6, 4).pixelColor(1, 0)));

    Magick::Image big = Ramp(20, 10);
    Magick::Image all = MakeMask(20, 10, {});
    all.fillColor(Magick::Color("yellow"));
    // The whole mask is selected, and both the fill and background colours are yellow.
    all.backgroundColor(Magick::Color("yellow")); // the rotation must not fill corners with it
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) all.pixelColor(x, y, Magick::Color("yellow"));
    RotatePictureAndMask(big, all, 30);
    EXPECT_EQ(big.columns(), all.columns());
    EXPECT_EQ(big.rows(), all.rows());
    // At 30 degrees the box is about 20 * cos 30 + 10 * sin 30, or 22.3 columns, so the turn must
    // enlarge both images.
    EXPECT_GT(all.columns(), 20u);
    // The corner lies outside the turned picture and must come out black (unselected), not in the
    // mask's yellow background.
    EXPECT_TRUE(SameRgb(all.pixelColor(0, 0), Magick::Color("black")));
}

TEST(Geometry, ResizeSamplesBothToTheExactSize)
{
    Magick::Image picture = Ramp(64, 48);
    Magick::Image mask = MakeMask(64, 48, {{0, 0}});
    // The "!" forces the exact 10 by 5 size and ignores the 64 by 48 aspect; the leading zeros
    // still read as 10 and 5.
    ResizePictureAndMask(picture, mask, Magick::Geometry("0010x0005!"));
    EXPECT_EQ(picture.columns(), 10u);
    EXPECT_EQ(picture.rows(), 5u);
    EXPECT_EQ(mask.columns(), 10u);
    EXPECT_EQ(mask.rows(), 5u);
}

TEST(Anaglyph, RedFromTheLeftGreenAndBlueFromTheRight)
{
    // Multiplying by 257 maps 0..255 onto 0..65535, so 200 becomes 51400.
    const auto level = [](int v) { return static_cast<Magick::Quantum>(v * 257); };
    const Magick::Image left(Magick::Geometry(3, 2), Magick::Color(level(200), level(10), level(20)));
    const Magick::Image right(Magick::Geometry(3, 2), Magick::Color(level(5), level(100), level(150)));
    const Magick::Image result = MakeAnaglyph(left, right);
    const Magick::Color c = result.pixelColor(2, 1);
    EXPECT_EQ(c.redQuantum(), level(200));
    EXPECT_EQ(c.greenQuantum(), level(100));
    EXPECT_EQ(c.blueQuantum(), level(150));
    // The left source keeps its own green, so the anaglyph is built without writing into it.
    EXPECT_EQ(left.pixelColor(0, 0).greenQuantum(), level(10));
}

TEST(Anaglyph, CmykPicturesGiveTheirTrueRed)
{
    // Inks cyan, magenta, yellow, black per pixel: the left reads as red 200,
    // green 121.6, blue 160.8; the right as 105, 255, 225.
    const std::vector<unsigned char> left_inks = {0, 100, 50, 55, 0, 100, 50, 55, 0, 100, 50, 55, 0, 100, 50, 55};
    const std::vector<unsigned char> right_inks = {150, 0, 30, 0, 150, 0, 30, 0, 150, 0, 30, 0, 150, 0, 30, 0};
    // The picture is built from four bytes per pixel in C, M, Y, K order.
    const Magick::Image left(2, 2, "CMYK", Magick::CharPixel, left_inks.data());
    const Magick::Image right(2, 2, "CMYK", Magick::CharPixel, right_inks.data());
    // The source stays in CMYK, so MakeAnaglyph has to convert before reading red.
    ASSERT_EQ(left.colorSpace(), Magick::CMYKColorspace);
    const Magick::Image result = MakeAnaglyph(left, right);
    const Magick::Color c = result.pixelColor(1, 1);
    // Dividing by 257 returns to the 0..255 scale, and a tolerance of 1 allows for rounding in the
    // conversion.
    EXPECT_NEAR(c.redQuantum() / 257.0, 200, 1);
    EXPECT_NEAR(c.greenQuantum() / 257.0, 255, 1);
    EXPECT_NEAR(c.blueQuantum() / 257.0, 225, 1);
    // The sources stay as they were.
    EXPECT_EQ(left.colorSpace(), Magick::CMYKColorspace);
    EXPECT_EQ(right.colorSpace(), Magick::CMYKColorspace);
}
