/*
 * Tests the selection-mask and view routines of the image document on Magick++ pictures. They
 * cover zoom stepping and its limits, the black mask with yellow selections and its counts and
 * bounds, the outline built from the mask at a zoom, and the view that lays the outline over the
 * picture and exports it as screen bytes. MaskWith lets cases be written as rectangles, and
 * OutlineRows reads an outline back as strings. Every mask starts from ResetMask, and outlines are
 * built before they are composed and exported.
 */
#include "workspace/core/ImageDocument.h"

#include "../support/ScopedResourcePolicy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

using namespace workspace;

namespace {

// Colours are made after the library starts, never at static initialisation.
#define kYellow Magick::Color("yellow")
#define kBlack Magick::Color("black")

// A fresh mask for a picture of that size, with the given rectangles selected
// (inclusive corners).
struct Rect { int left, top, right, bottom; };
// ResetMask supplies the black mask of the picture's size. Each rectangle is then painted yellow
// pixel by pixel, so overlapping rectangles simply repaint shared pixels.
Magick::Image MaskWith(unsigned columns, unsigned rows, const std::vector<Rect>& selected)
{
    Magick::Image picture(Magick::Geometry(columns, rows), Magick::Color("red"));
    Magick::Image mask;
    ResetMask(mask, picture);
    for (const Rect& r : selected)
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x) mask.pixelColor(x, y, kYellow);
    return mask;
}

// 'Y' for an opaque yellow outline pixel, '.' for a transparent one, '?' else.
std::vector<std::string> OutlineRows(const Magick::Image& outline)
{
    std::vector<std::string> rows;
    for (std::size_t y = 0; y < outline.rows(); ++y) {
        std::string row;
        for (std::size_t x = 0; x < outline.columns(); ++x) {
            const Magick::Color c = outline.pixelColor(x, y);
            // An alpha quantum of MaxRGB counts as transparent and 0 as opaque here. Partial
            // values and opaque pixels of another colour show as '?', so any blending fails the
            // row comparisons.
            if (c.alphaQuantum() == MaxRGB) row += '.';
            else if (c.alphaQuantum() == 0 && c == kYellow) row += 'Y';
            else row += '?';
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

// Each step multiplies by 1.2, so sixteen steps give 1.2^16, about 18.4884. For a 100 x 100
// picture with no pixel budget, the seventeenth step returns the zoom unchanged.
TEST(Zoom, SixteenStepsUpReachAbout18Point49AndTheSeventeenthDoesNothing)
{
    const std::uint64_t unlimited = ~std::uint64_t{0};
    const float expected[] = {1.2f, 1.44f, 1.728f, 2.0736f};
    float zoom = 1.0f;
    for (int step = 1; step <= 16; ++step) {
        const float next = ZoomInStep(zoom, 100, 100, unlimited);
        ASSERT_GT(next, zoom) << "step " << step;
        zoom = next;
        if (step <= 4) {
            EXPECT_FLOAT_EQ(zoom, expected[step - 1]);
        }
    }
    EXPECT_NEAR(zoom, 18.488426f, 1e-5f);
    // ZoomPercent floors, so 1848.84 shows as 1848.
    EXPECT_EQ(ZoomPercent(zoom), 1848);
    EXPECT_EQ(ZoomInStep(zoom, 100, 100, unlimited), zoom);
}

TEST(Zoom, OneStepDownThenUpReturnsToOne)
{
    const float down = ZoomOutStep(1.0f, 100, 100);
    EXPECT_FLOAT_EQ(down, 0.8333333f);
    EXPECT_EQ(ZoomPercent(down), 83);
    // The step back is compared exactly, so it must land on 1.0f itself and not on a neighbouring
    // float.
    EXPECT_EQ(ZoomInStep(down, 100, 100, ~std::uint64_t{0}), 1.0f);
    EXPECT_EQ(ZoomPercent(1.2f), 120);
}

TEST(Zoom, ZoomInStopsAtThePixelBudgetAndTheSideLimit)
{
    // budget is a pixel count that the zoomed box must fit within; a 100 x 100 picture at 1.2
    // needs 120 x 120 = 14400. steps says whether the zoom moved off 1.0f.
    struct Case { std::size_t columns, rows; std::uint64_t budget; bool steps; };
    const Case cases[] = {
        {100, 100, 120 * 120, true},       // 120 x 120 exactly fits
        {100, 100, 120 * 120 - 1, false},  // one pixel short
        {0, 0, 0, true},                   // no picture: nothing to hold
        {16000000, 1, ~std::uint64_t{0}, false}, // wider than a window can be
    };
    for (const Case& c : cases) {
        const float next = ZoomInStep(1.0f, c.columns, c.rows, c.budget);
        EXPECT_EQ(next != 1.0f, c.steps) << c.columns << "x" << c.rows << " budget " << c.budget;
    }
}

TEST(Zoom, ZoomOutStopsBeforeASideFallsBelowOnePixel)
{
    struct Case { std::size_t columns, rows; };
    // Two hundred steps of about 0.833 are more than any of these sizes can take, so the loop ends
    // at the smallest zoom the picture allows. For 5 x 1 the single row forbids every step, so the
    // zoom stays 1.0.
    for (const Case c : {Case{5, 1}, Case{6, 2}, Case{1000, 3}, Case{40, 40}}) {
        float zoom = 1.0f;
        for (int i = 0; i < 200; ++i) zoom = ZoomOutStep(zoom, c.columns, c.rows);
        const ZoomBox box = ZoomedBox(c.columns, c.rows, zoom);
        EXPECT_GE(box.columns, 1u) << c.columns << "x" << c.rows;
        EXPECT_GE(box.rows, 1u) << c.columns << "x" << c.rows;
        // The step it refused would have lost a side.
        const ZoomBox refused = ZoomedBox(c.columns, c.rows, static_cast<float>(zoom * kZoomOutFactor));
        EXPECT_TRUE(refused.columns == 0 || refused.rows == 0) << c.columns << "x" << c.rows;
    }
    EXPECT_EQ(ZoomOutStep(1.0f, 1, 1), 1.0f);
}

TEST(Zoom, ZoomedBoxFloorsAndTheGeometryNeverDegenerates)
{
    // Sides are floored: 100 x 50 at 1.2 gives 120 x 60. 3 x 1 at 0.1 floors to 0 x 0, which
    // ZoomGeometry raises to 1 x 1.
    const ZoomBox box = ZoomedBox(100, 50, 1.2f);
    EXPECT_EQ(box.columns, 120u);
    EXPECT_EQ(box.rows, 60u);
    const Magick::Geometry g = ZoomGeometry(ZoomedBox(3, 1, 0.1f));
    EXPECT_EQ(g.width(), 1u);
    EXPECT_EQ(g.height(), 1u);
}

// The percent is floor(selected * 100 / total) in integers: 2/3 gives 66 and 0/0 gives 0. (2^40 -
// 1) / 2^40 gives 99, where a single-precision quotient would round to 1.0 and give 100.
TEST(Caption, SelectedPercentIsExactIntegerArithmetic)
{
    struct Case { std::uint64_t selected, total; int percent; };
    const Case cases[] = {
        {29, 100, 29}, {57, 100, 57}, {25, 100, 25}, {1, 4, 25}, {2, 3, 66}, {100, 100, 100},
        {0, 100, 0},   {0, 0, 0},     {(1ull << 40) - 1, 1ull << 40, 99},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectedPercent(c.selected, c.total), c.percent) << c.selected << "/" << c.total;
}

TEST(Mask, ResetGivesABlackMaskOfThePictureSizeWhateverThePictureHeld)
{
    // Two-colour pictures quantize to a palette; one made of yellow would
    // bring yellow back after the erase if the palette survived.
    Magick::Image halves(Magick::Geometry(8, 4), Magick::Color("blue"));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) halves.pixelColor(x, y, kYellow);
    Magick::Image palette = halves;
    palette.quantizeColors(4);
    palette.quantize();
    Magick::Image yellow(Magick::Geometry(5, 3), kYellow);

    // Each mask takes the picture's size but none of its pixels, palette or colours. Every pixel
    // is black, the fill colour is yellow for later selections, and no pixel counts as selected.
    for (const Magick::Image* picture : {&halves, &palette, &yellow}) {
        Magick::Image mask;
        ResetMask(mask, *picture);
        ASSERT_EQ(mask.columns(), picture->columns());
        ASSERT_EQ(mask.rows(), picture->rows());
        EXPECT_EQ(mask.fillColor(), kYellow);
        EXPECT_EQ(mask.backgroundColor(), kBlack);
        for (std::size_t y = 0; y < mask.rows(); ++y)
            for (std::size_t x = 0; x < mask.columns(); ++x)
                ASSERT_EQ(mask.pixelColor(x, y), kBlack) << x << "," << y;
        EXPECT_FALSE(MaskHasSelection(mask));
        EXPECT_EQ(CountSelected(mask), 0u);
    }
    // The picture itself is untouched.
    EXPECT_EQ(halves.pixelColor(0, 0), kYellow);
}

TEST(Mask, AResetThatRunsOutOfMemoryKeepsTheOldMask)
{
    // The library's pixel limit below the picture's size makes the new
    // mask's own pixels impossible to allocate.
    const Magick::Image picture(Magick::Geometry(30, 20), Magick::Color("red"));
    Magick::Image mask = MaskWith(30, 20, {{2, 3, 9, 7}});
    const SelectionRect before = MaskBounds(mask);
    {
        workspace::ResourcePolicy policy = workspace::MachineResourcePolicy();
        // The new mask needs 30 x 20 = 600 pixels, one more than the limit, so allocating it
        // throws std::bad_alloc.
        policy.imaging.pixels = 30 * 20 - 1;
        const testing_support::ScopedResourcePolicy limited(policy);
        EXPECT_THROW(ResetMask(mask, picture), std::bad_alloc);
    }
    ASSERT_EQ(mask.columns(), 30u);
    ASSERT_EQ(mask.rows(), 20u);
    // The old rectangle spans columns 2..9 and rows 3..7, which is 8 x 5 = 40 pixels. These pixels
    // are still selected, so the failed reset left the mask as it was.
    EXPECT_EQ(CountSelected(mask), 8u * 5u);
    const SelectionRect after = MaskBounds(mask);
    EXPECT_EQ(std::tie(after.left, after.top, after.right, after.bottom),
              std::tie(before.left, before.top, before.right, before.bottom));
    EXPECT_EQ(mask.fillColor(), kYellow);
    // Without the limit the same reset gives the empty mask.
    ResetMask(mask, picture);
    EXPECT_EQ(mask.columns(), 30u);
    EXPECT_FALSE(MaskHasSelection(mask));
}

TEST(Mask, CountsAndBoundsOfTheSelection)
{
    // With nothing selected the bounds are {columns, rows, 0, 0}: left and top lie one past the
    // last pixel, and right and bottom sit at zero.
    struct Case { const char* name; std::vector<Rect> selected; std::uint64_t count; SelectionRect bounds; };
    const Case cases[] = {
        {"none", {}, 0, {40, 30, 0, 0}},
        {"one pixel", {{7, 9, 7, 9}}, 1, {7, 9, 7, 9}},
        {"block", {{10, 20, 19, 29}}, 100, {10, 20, 19, 29}},
        {"two blocks", {{2, 25, 3, 26}, {30, 1, 31, 2}}, 8, {2, 1, 31, 26}},
        {"to the far borders", {{35, 27, 39, 29}}, 15, {35, 27, 39, 29}},
        {"all", {{0, 0, 39, 29}}, 1200, {0, 0, 39, 29}},
    };
    for (const Case& c : cases) {
        const Magick::Image mask = MaskWith(40, 30, c.selected);
        EXPECT_EQ(CountSelected(mask), c.count) << c.name;
        EXPECT_EQ(MaskHasSelection(mask), c.count > 0) << c.name;
        const SelectionRect b = MaskBounds(mask);
        EXPECT_EQ((std::vector<int>{b.left, b.top, b.right, b.bottom}),
                  (std::vector<int>{c.bounds.left, c.bounds.top, c.bounds.right, c.bounds.bottom}))
            << c.name;
    }
}

TEST(Mask, PixelSelectedIsFalseOutsideTheMask)
{
    const Magick::Image mask = MaskWith(4, 3, {{0, 0, 3, 2}});
    EXPECT_TRUE(PixelSelected(mask, 0, 0));
    EXPECT_TRUE(PixelSelected(mask, 3, 2));
    // Coordinates are signed longs; negatives and the values one past each side are all reported
    // unselected.
    for (auto [x, y] : {std::pair{-1L, 0L}, {0L, -1L}, {4L, 0L}, {0L, 3L}})
        EXPECT_FALSE(PixelSelected(mask, x, y)) << x << "," << y;
}

TEST(Outline, ATenByTenSelectionShowsItsInnerBoundary)
{
    // The outline is one pixel wide and lies inside the selection. The border of 20..29 is opaque
    // yellow, while the 8 x 8 interior and everything outside are transparent.
    const Magick::Image mask = MaskWith(50, 50, {{20, 20, 29, 29}});
    Magick::Image outline, work;
    BuildOutline(outline, work, mask, ZoomGeometry({50, 50}));
    ASSERT_EQ(outline.columns(), 50u);
    const std::vector<std::string> rows = OutlineRows(outline);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            const bool inside = x >= 20 && x <= 29 && y >= 20 && y <= 29;
            const bool ring = inside && (x == 20 || x == 29 || y == 20 || y == 29);
            ASSERT_EQ(rows[y][x], ring ? 'Y' : '.') << x << "," << y;
        }
}

TEST(Outline, ZoomedTwiceTheOutlineFollowsTheZoomedSelection)
{
    // At zoom 2 the 10 x 10 selection covers 40..59 on a 100 x 100 outline. Its top-left corner
    // and its bottom edge are on the outline; its middle and the pixels just above and below it
    // are clear.
    const Magick::Image mask = MaskWith(50, 50, {{20, 20, 29, 29}});
    Magick::Image outline, work;
    BuildOutline(outline, work, mask, ZoomGeometry(ZoomedBox(50, 50, 2.0f)));
    ASSERT_EQ(outline.columns(), 100u);
    const std::vector<std::string> rows = OutlineRows(outline);
    EXPECT_EQ(rows[40][40], 'Y');
    EXPECT_EQ(rows[59][50], 'Y');
    EXPECT_EQ(rows[50][50], '.');  // the inside of the selection
    EXPECT_EQ(rows[39][40], '.');  // just outside
    EXPECT_EQ(rows[60][59], '.');
}

TEST(Outline, AWhollySelectedPictureIsOutlinedAlongTheFrame)
{
    // Where the selection reaches the picture's edge, the outline lies on the top and left edges
    // themselves. On the right and bottom it sits at column 13 and row 9, not at 15 and 11.
    const Magick::Image mask = MaskWith(16, 12, {{0, 0, 15, 11}});
    Magick::Image outline, work;
    BuildOutline(outline, work, mask, ZoomGeometry({16, 12}));
    const std::vector<std::string> rows = OutlineRows(outline);
    EXPECT_EQ(rows[0][8], 'Y');
    EXPECT_EQ(rows[6][0], 'Y');
    EXPECT_EQ(rows[6][13], 'Y'); // three in from the right edge
    EXPECT_EQ(rows[9][8], 'Y');  // three in from the bottom edge
    EXPECT_EQ(rows[6][7], '.');  // the middle stays clear
}

TEST(Outline, PicturesBelowThreePixelsOutlineEverySelectedPixel)
{
    struct Case { unsigned columns, rows; std::vector<Rect> selected; };
    const Case cases[] = {
        {9999, 1, {{100, 0, 199, 0}}},
        {1, 1, {{0, 0, 0, 0}}},
        {2, 5, {{0, 1, 0, 3}}},
        {7, 2, {{0, 0, 6, 1}}},
        {2, 2, {}},
    };
    for (const Case& c : cases) {
        // When a side is shorter than three pixels the outline equals the mask: every selected
        // pixel is yellow and every other one is clear. This holds for a 9999 x 1 strip and for an
        // empty 2 x 2 mask alike.
        const Magick::Image mask = MaskWith(c.columns, c.rows, c.selected);
        Magick::Image outline, work;
        ASSERT_NO_THROW(BuildOutline(outline, work, mask, ZoomGeometry({c.columns, c.rows})))
            << c.columns << "x" << c.rows;
        const std::vector<std::string> rows = OutlineRows(outline);
        for (unsigned y = 0; y < c.rows; ++y)
            for (unsigned x = 0; x < c.columns; ++x)
                ASSERT_EQ(rows[y][x], PixelSelected(mask, x, y) ? 'Y' : '.')
                    << c.columns << "x" << c.rows << " at " << x << "," << y;
    }
}

TEST(View, TheOutlineCoversThePictureAtItsOffset)
{
    const Magick::Image picture(Magick::Geometry(6, 5), Magick::Color("red"));
    const Magick::Image mask = MaskWith(6, 5, {{1, 1, 1, 1}});
    Magick::Image outline, work, view;
    BuildOutline(outline, work, mask, ZoomGeometry({6, 5}));
    struct Case { int dx, dy, x, y; };
    // The outline is shifted by (dx, dy) before it is laid over the picture. The selected pixel
    // (1, 1) shows at (3, 4) for offset (2, 3) and at (0, 0) for (-1, -1), and the view keeps the
    // picture's 6 x 5 size.
    for (const Case c : {Case{0, 0, 1, 1}, Case{2, 3, 3, 4}, Case{-1, -1, 0, 0}}) {
        ComposeView(view, picture, outline, c.dx, c.dy);
        ASSERT_EQ(view.columns(), 6u);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                ASSERT_EQ(view.pixelColor(x, y), (x == c.x && y == c.y) ? kYellow : Magick::Color("red"))
                    << "offset " << c.dx << "," << c.dy << " at " << x << "," << y;
    }
    // The picture keeps its pixels.
    EXPECT_EQ(picture.pixelColor(1, 1), Magick::Color("red"));
}

TEST(View, ExportGivesEightBitBlueGreenRedAndAnOpaqueFourthByte)
{
    // 16-bit samples: 65535 is 255, 128 x 257 is 128, 257 is 1.
    Magick::Color colour(65535, 128 * 257, 257);
    Magick::Image opaque(Magick::Geometry(3, 2), colour);
    Magick::Image translucent = opaque;
    translucent.opacity(30000);
    ASSERT_TRUE(translucent.matte());
    for (Magick::Image* picture : {&opaque, &translucent}) {
        // Four bytes per pixel in blue, green, red order. The fourth byte is 255 even for the
        // translucent copy, so its opacity of 30000 never reaches the screen bytes.
        std::vector<unsigned char> bytes(3 * 2 * 4);
        ExportForScreen(*picture, bytes.data());
        for (std::size_t i = 0; i < bytes.size(); i += 4)
            ASSERT_EQ((std::vector<int>{bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]}),
                      (std::vector<int>{1, 128, 255, 255}))
                << "byte " << i;
    }
}

TEST(View, ACmykPictureShowsAsTheSameRgbPictureWithItsOutline)
{
    // TIFF and JPEG files may hold CMYK: the library keeps black in the
    // fourth sample, where an RGB picture keeps its transparency.
    // Colours whose CMYK samples the library turns back into the same RGB.
    // outlined: whether the pixel (4, 4) lies on the selection's outline.
    struct Case { const char* colour; std::vector<Rect> selected; bool outlined; };
    // Pixel (4, 4) is a corner of the red block and lies on the bottom row of the white 0..4
    // selection. It is inside the black block, and one row above the bottom of the white 0..5
    // selection.
    const Case cases[] = {
        {"red", {{4, 4, 7, 7}}, true},
        {"blue", {}, false},
        {"black", {{2, 2, 9, 7}}, false},
        {"white", {{0, 0, 11, 5}}, false},
        {"white", {{0, 0, 11, 4}}, true},
    };
    // The same mask drawn on the RGB picture and on its CMYK copy must give byte-identical screen
    // output, and the selected count must not depend on the colour space.
    for (const Case& c : cases) {
        const Magick::Image rgb(Magick::Geometry(12, 10), Magick::Color(c.colour));
        Magick::Image cmyk = rgb;
        cmyk.colorSpace(Magick::CMYKColorspace);
        ASSERT_EQ(cmyk.colorSpace(), Magick::CMYKColorspace);

        std::vector<std::vector<unsigned char>> shown;
        for (const Magick::Image* picture : {&rgb, const_cast<const Magick::Image*>(&cmyk)}) {
            Magick::Image mask;
            ResetMask(mask, *picture);
            for (const Rect& r : c.selected)
                for (int y = r.top; y <= r.bottom; ++y)
                    for (int x = r.left; x <= r.right; ++x) mask.pixelColor(x, y, kYellow);
            std::uint64_t area = 0;
            for (const Rect& r : c.selected) area += std::uint64_t(r.right - r.left + 1) * (r.bottom - r.top + 1);
            EXPECT_EQ(CountSelected(mask), area) << c.colour;
            Magick::Image outline, work, view;
            BuildOutline(outline, work, mask, ZoomGeometry({12, 10}));
            ComposeView(view, *picture, outline, 0, 0);
            std::vector<unsigned char> bytes(12 * 10 * 4);
            ExportForScreen(view, bytes.data());
            shown.push_back(bytes);
        }
        EXPECT_EQ(shown[1], shown[0]) << c.colour;
        EXPECT_EQ(cmyk.colorSpace(), Magick::CMYKColorspace); // the picture keeps its samples
        // And the RGB view is the picture with its outline.
        const Magick::Color own = rgb.pixelColor(0, 0);
        // An outlined pixel shows as opaque yellow, the bytes 0, 255, 255 in blue-green-red order;
        // any other pixel shows the picture's own colour scaled to eight bits.
        const std::vector<int> expected =
            c.outlined ? std::vector<int>{0, 255, 255}
                       : std::vector<int>{ScaleQuantumToChar(own.blueQuantum()), ScaleQuantumToChar(own.greenQuantum()),
                                          ScaleQuantumToChar(own.redQuantum())};
        // Pixel (4, 4) in rows of 12 four-byte pixels starts at byte (4 * 12 + 4) * 4 = 208.
        const std::size_t corner = (4 * 12 + 4) * 4;
        EXPECT_EQ((std::vector<int>{shown[0][corner], shown[0][corner + 1], shown[0][corner + 2]}), expected)
            << c.colour;
    }
}
