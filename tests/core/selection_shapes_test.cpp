/*
 * Tests the selection helpers against small masks, where yellow marks a selected pixel and black
 * an unselected one. A drag is first passed through AdjustDrag, and the adjusted points then feed
 * EllipseOf, LineLength, BandOf and CommitShape. Committed shapes, shifts, inversions, loads and
 * crops all write into a mask that FreshMask builds with ResetMask. The results are read back
 * through PixelSelected, CountSelected and MaskBounds, and several tests also check that the
 * mask's fill colour is yellow afterwards, even after a throw.
 */
#include "workspace/core/SelectionShapes.h"

#include "platform/core/Convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace workspace;

namespace {

// Colours are made after the library starts, never at static initialisation.
#define kYellow Magick::Color("yellow")
// Being macros, each use builds a new Magick::Color where it appears, so comparisons with
// pixelColor and fillColor compare colour values.
#define kBlack Magick::Color("black")

// A mask as the image window makes one for a picture of that size.
Magick::Image FreshMask(unsigned columns, unsigned rows)
{
    // The red picture only gives ResetMask its size; the tests take the resulting mask to have
    // nothing selected, as the snapshot test's count of zero shows.
    Magick::Image picture(Magick::Geometry(columns, rows), Magick::Color("red"));
    Magick::Image mask;
    ResetMask(mask, picture);
    return mask;
}

// Bounds are inclusive on both axes, so (0, 0, 29, 29) paints all 900 pixels of a 30x30 mask;
// nothing is clipped, so callers keep the box inside the mask.
void SelectBox(Magick::Image& mask, int left, int top, int right, int bottom)
{
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) mask.pixelColor(x, y, kYellow);
}

// The selected pixels, as (x, y) pairs in row order.
std::vector<std::pair<int, int>> SelectedPixels(const Magick::Image& mask)
{
    // Rows are the outer loop, so expected vectors must list pixels by row and then by column,
    // e.g. (3,3), (4,3), (3,4), (4,4).
    std::vector<std::pair<int, int>> pixels;
    for (int y = 0; y < static_cast<int>(mask.rows()); ++y)
        for (int x = 0; x < static_cast<int>(mask.columns()); ++x)
            if (PixelSelected(mask, x, y)) pixels.emplace_back(x, y);
    return pixels;
}

} // namespace

TEST(SelectionDrag, ReleasedDragCoversTheColumnsAndRowsBeforeItsEnd)
{
    // On each axis the larger of the two coordinates loses one, and on a tie the anchor does; e.g.
    // (10,5)-(110,5) gives x 10..109 and, with y tied at 5, y 4..5.
    struct Case { DragPoints drag; DragPoints adjusted; };
    const Case cases[] = {
        {{10, 10, 11, 11}, {10, 10, 10, 10}},   // one pixel diagonally: (10, 10)
        {{10, 10, 9, 9}, {9, 9, 9, 9}},         // back and up: (9, 9)
        {{10, 10, 20, 20}, {10, 10, 19, 19}},
        {{20, 20, 10, 10}, {19, 19, 10, 10}},   // the same columns from the other side
        {{10, 5, 110, 5}, {10, 4, 109, 5}},     // an end in the press row: that row and the one before
        {{10, 10, 10, 10}, {9, 9, 10, 10}},     // equal: the anchor goes back
        {{0, 0, 1, 1}, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, {-1, -1, 0, 0}},
        {{0, 5, -1, 6}, {-1, 5, -1, 5}},        // off the picture's first column
    };
    for (const Case& c : cases) {
        const DragPoints got = AdjustDrag(c.drag);
        EXPECT_EQ(got, c.adjusted) << c.drag.anchor_x << "," << c.drag.anchor_y << " -> " << c.drag.end_x << ","
                                   << c.drag.end_y << " gave " << got.anchor_x << "," << got.anchor_y << " - "
                                   << got.end_x << "," << got.end_y;
    }
}

// The centre is anchor plus half the signed span and the radius half its size, both truncating
// toward zero.
TEST(SelectionDrag, EllipseCentreAndRadiiByTruncatingDivision)
{
    struct Case { DragPoints adjusted; EllipseShape ellipse; };
    // Traced for (19,19)-(10,10): the span is -9, -9 / 2 gives -4, so the centre is 19 - 4 = 15
    // and the radius is 4.
    const Case cases[] = {
        {{10, 10, 19, 19}, {14, 14, 4, 4}},
        // Dragged up and left: -9 / 2 is -4 (toward zero), not -5.
        {{19, 19, 10, 10}, {15, 15, 4, 4}},
        {{10, 20, 31, 23}, {20, 21, 10, 1}},
        {{5, 5, 6, 5}, {5, 5, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(EllipseOf(c.adjusted), c.ellipse) << c.adjusted.anchor_x;
}

TEST(SelectionDrag, LineLengthOfTheAdjustedPoints)
{
    // The drag adjusts to (10,4)-(109,5), so dx is 99 and dy is 1, and 99 squared plus 1 is 9802.
    EXPECT_DOUBLE_EQ(LineLength(AdjustDrag({10, 5, 110, 5})), std::sqrt(9802.0));
    EXPECT_NEAR(LineLength(AdjustDrag({10, 5, 110, 5})), 99.005, 0.0005);
    // These points are passed without AdjustDrag, so the 3-4-5 triangle gives exactly 5.
    EXPECT_DOUBLE_EQ(LineLength({3, 4, 0, 0}), 5.0);
    EXPECT_DOUBLE_EQ(LineLength({7, 7, 7, 7}), 0.0);
}

TEST(SelectionBand, FirstControlPixelIsTheFirstThePointerReadsAsThatPicturePixel)
{
    // Zooms the steps reach, whose products fall just beside whole numbers.
    for (const float zoom : {1.0f, 2.0f, 0.5f, 1.2f, 1.44f, 1.728f, 0.8333333f, 0.6944444f, 18.488426f, 0.33f}) {
        // Negative picture pixels are included so that the search also holds left of the picture.
        for (int p = -5; p <= 300; ++p) {
            const int x = FirstControlPixel(p, zoom);
            // Together the two checks make x the smallest control pixel whose picture coordinate
            // reaches p; ASSERT stops at the first zoom and pixel that break this.
            ASSERT_GE(PictureCoordinate(x, zoom), p) << "zoom " << zoom << " pixel " << p;
            ASSERT_LT(PictureCoordinate(x - 1, zoom), p) << "zoom " << zoom << " pixel " << p;
        }
    }
}

TEST(SelectionBand, BandFollowsTheAdjustedDragOfEachTool)
{
    struct Case {
        const char* name;
        int tool;
        DragPoints drag;
        float zoom;
        bool shown;
        int a, b, c, d;  // left, top, right, bottom; or x0, y0, x1, y1 for the line
    };
    // At zoom 2, (10,10)-(20,10) adjusts to (10,9)-(19,10); left and top are 10 and 9 times 2,
    // while right and bottom are the last control pixels of columns 19 and 10, i.e. 40 - 1 and 22
    // - 1. The ellipse band is its centre 15 plus or minus radius 4, and line ends are only scaled
    // by the zoom.
    const Case cases[] = {
        {"back on the press point", kRectangleTool, {10, 10, 10, 10}, 1.0f, false, 0, 0, 0, 0},
        {"rectangle", kRectangleTool, {10, 10, 20, 20}, 1.0f, true, 10, 10, 19, 19},
        {"rectangle in the press row", kRectangleTool, {10, 10, 20, 10}, 2.0f, true, 20, 18, 39, 21},
        {"ellipse", kEllipseTool, {20, 20, 10, 10}, 1.0f, true, 11, 11, 19, 19},
        {"line", kLineTool, {10, 5, 110, 5}, 1.0f, true, 10, 4, 109, 5},
        {"line back", kLineTool, {30, 15, 10, 5}, 2.0f, true, 58, 28, 20, 10},
    };
    for (const Case& c : cases) {
        const RubberBand band = BandOf(c.tool, c.drag, c.zoom);
        EXPECT_EQ(band.shown, c.shown) << c.name;
        if (!c.shown) continue;
        EXPECT_EQ(band.tool, c.tool) << c.name;
        // Line bands carry their two end points, and the other tools carry a box, so the fields
        // compared depend on the tool.
        const int got[4] = {c.tool == kLineTool ? band.x0 : band.left, c.tool == kLineTool ? band.y0 : band.top,
                            c.tool == kLineTool ? band.x1 : band.right, c.tool == kLineTool ? band.y1 : band.bottom};
        EXPECT_EQ(got[0], c.a) << c.name;
        EXPECT_EQ(got[1], c.b) << c.name;
        EXPECT_EQ(got[2], c.c) << c.name;
        EXPECT_EQ(got[3], c.d) << c.name;
    }
}

TEST(SelectionCommit, RectanglesAndPointsSelectExactlyTheirPixels)
{
    struct Case {
        const char* name;
        DragPoints adjusted;
        std::size_t count;
        SelectionRect bounds;
    };
    // A mask with nothing selected gives the bounds (30, 30, 0, 0), i.e. left and top at the
    // mask's size and right and bottom at zero, which is why the three cases off the picture
    // expect that box.
    const Case cases[] = {
        {"10x10 rectangle", {10, 10, 19, 19}, 100, {10, 10, 19, 19}},
        {"dragged left and up", {19, 19, 10, 10}, 100, {10, 10, 19, 19}},
        {"reversed on one axis", {19, 10, 10, 19}, 100, {10, 10, 19, 19}},
        {"one column wide", {10, 10, 10, 19}, 10, {10, 10, 10, 19}},
        {"one row high", {19, 12, 10, 12}, 10, {10, 12, 19, 12}},
        {"one column past the right edge", {29, 0, 30, 0}, 1, {29, 0, 29, 0}},
        {"one row past the bottom edge", {0, 29, 0, 30}, 1, {0, 29, 0, 29}},
        {"a column down past the bottom edge", {5, 25, 5, 31}, 5, {5, 25, 5, 29}},
        {"a point", {7, 9, 7, 9}, 1, {7, 9, 7, 9}},
        {"clipped at the border", {-1, -1, 2, 2}, 9, {0, 0, 2, 2}},
        {"a point left of the picture", {-1, 5, -1, 5}, 0, {30, 30, 0, 0}},
        {"a point above the picture", {4, -1, 4, -1}, 0, {30, 30, 0, 0}},
        {"a point past the last column", {30, 3, 30, 3}, 0, {30, 30, 0, 0}},
    };
    for (const Case& c : cases) {
        Magick::Image mask = FreshMask(30, 30);
        // Points off the picture must be clipped without throwing.
        ASSERT_NO_THROW(CommitShape(mask, kRectangleTool, c.adjusted, false)) << c.name;
        EXPECT_EQ(CountSelected(mask), c.count) << c.name;
        const SelectionRect b = MaskBounds(mask);
        EXPECT_EQ(b.left, c.bounds.left) << c.name;
        EXPECT_EQ(b.top, c.bounds.top) << c.name;
        EXPECT_EQ(b.right, c.bounds.right) << c.name;
        EXPECT_EQ(b.bottom, c.bounds.bottom) << c.name;
        EXPECT_EQ(mask.fillColor(), kYellow) << c.name;
    }
}

TEST(SelectionCommit, EllipseFillsAroundItsCentreInsideItsBox)
{
    Magick::Image mask = FreshMask(30, 30);
    // (10,10)-(19,19) gives the centre (14,14) and radii 4, so the selection stays within columns
    // and rows 10..18.
    CommitShape(mask, kEllipseTool, {10, 10, 19, 19}, false);
    EXPECT_TRUE(PixelSelected(mask, 14, 14));
    EXPECT_TRUE(PixelSelected(mask, 11, 14));
    EXPECT_TRUE(PixelSelected(mask, 14, 17));
    EXPECT_FALSE(PixelSelected(mask, 10, 10));  // the box's corner
    EXPECT_FALSE(PixelSelected(mask, 19, 19));
    const SelectionRect b = MaskBounds(mask);
    EXPECT_GE(b.left, 10);
    EXPECT_GE(b.top, 10);
    EXPECT_LE(b.right, 18);
    EXPECT_LE(b.bottom, 18);
    const std::uint64_t n = CountSelected(mask);
    // The limits bracket the ellipse's area, pi x 16 or about 50, between 30 and the 9x9 box of
    // 81.
    EXPECT_GT(n, 30u);  // about pi x 16
    EXPECT_LT(n, 81u);
    EXPECT_EQ(mask.fillColor(), kYellow);
}

TEST(SelectionCommit, SubtractCutsTheShapeOutAndLeavesYellowAsTheFillColour)
{
    struct Case { DragPoints adjusted; std::uint64_t left; };
    const Case cases[] = {
        {{10, 10, 19, 19}, 900 - 100},
        {{10, 10, 10, 19}, 900 - 10},  // a column, set directly
        {{3, 4, 3, 4}, 900 - 1},
        {{-1, 0, -1, 0}, 900},         // outside: nothing
    };
    for (const Case& c : cases) {
        Magick::Image mask = FreshMask(30, 30);
        // The whole 30x30 mask starts selected, so each count is 900 minus the pixels cut out.
        SelectBox(mask, 0, 0, 29, 29);
        CommitShape(mask, kRectangleTool, c.adjusted, true);
        EXPECT_EQ(CountSelected(mask), c.left) << c.adjusted.anchor_x;
        EXPECT_EQ(mask.fillColor(), kYellow);
        // For the case off the picture, the test expects the end pixel at column -1 to read as
        // unselected too.
        EXPECT_FALSE(PixelSelected(mask, c.adjusted.end_x, c.adjusted.end_y));
    }
}

TEST(SelectionCommit, FillColourComesBackWhenTheLibraryThrows)
{
    // A mask without pixels cannot be drawn into.
    Magick::Image empty;
    // The fill colour is checked after the throw, so CommitShape must set it back to yellow on
    // that path as well.
    EXPECT_ANY_THROW(CommitShape(empty, kEllipseTool, {1, 1, 5, 5}, true));
    EXPECT_EQ(empty.fillColor(), kYellow);
}

TEST(SelectionMove, ShiftLosesWhatPassesAnEdgeAndUncoversUnselectedPixels)
{
    Magick::Image mask = FreshMask(10, 8);
    SelectBox(mask, 0, 0, 9, 7);
    Magick::Image work;
    // The work image is only scratch space for ShiftMask; it is reused by every later call in this
    // test.
    ShiftMask(mask, work, 5, -3);
    // Columns 0-4 are uncovered, the three bottom rows too.
    EXPECT_EQ(CountSelected(mask), 5u * 5u);
    const SelectionRect b = MaskBounds(mask);
    EXPECT_EQ(b.left, 5);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.right, 9);
    EXPECT_EQ(b.bottom, 4);
    EXPECT_EQ(mask.fillColor(), kYellow);

    // Single pixels go where the shift takes them, or are lost.
    Magick::Image dots = FreshMask(10, 8);
    SelectBox(dots, 2, 5, 2, 5);  // to (7, 2)
    SelectBox(dots, 6, 1, 6, 1);  // past the top edge
    SelectBox(dots, 4, 7, 4, 7);  // past the right edge
    ShiftMask(dots, work, 5, -3);
    // (2,5) lands on (7,2) and (4,7) on (9,4), while (6,1) would land at row -2 and is lost; the
    // list is in row order.
    EXPECT_EQ(SelectedPixels(dots), (std::vector<std::pair<int, int>>{{7, 2}, {9, 4}}));

    Magick::Image still = FreshMask(10, 8);
    SelectBox(still, 3, 3, 4, 4);
    // A zero shift must leave every pixel where it was.
    ShiftMask(still, work, 0, 0);
    EXPECT_EQ(SelectedPixels(still), (std::vector<std::pair<int, int>>{{3, 3}, {4, 3}, {3, 4}, {4, 4}}));
}

TEST(SelectionInvert, BlackBecomesYellowAndEveryOtherColourBlack)
{
    Magick::Image mask = FreshMask(4, 3);
    SelectBox(mask, 0, 0, 1, 0);
    // Neither black nor yellow: each differs from black in one sample only.
    mask.pixelColor(3, 2, Magick::Color(1, 0, 0));
    mask.pixelColor(2, 2, Magick::Color(0, 1, 0));
    mask.pixelColor(1, 2, Magick::Color(0, 0, 1));
    // Of the 12 pixels, the two yellow and three off-black pixels become black, and the other 7
    // become yellow.
    InvertMask(mask);
    EXPECT_EQ(mask.pixelColor(0, 0), kBlack);
    EXPECT_EQ(mask.pixelColor(1, 0), kBlack);
    for (int x = 1; x <= 3; ++x) EXPECT_EQ(mask.pixelColor(x, 2), kBlack) << x;
    EXPECT_EQ(mask.pixelColor(2, 0), kYellow);
    EXPECT_EQ(CountSelected(mask), 12u - 5u);

    // Twice restores a black and yellow selection.
    Magick::Image twice = FreshMask(4, 3);
    SelectBox(twice, 1, 1, 2, 2);
    const auto before = SelectedPixels(twice);
    InvertMask(twice);
    InvertMask(twice);
    EXPECT_EQ(SelectedPixels(twice), before);

    // No selection: everything.
    Magick::Image none = FreshMask(4, 3);
    InvertMask(none);
    EXPECT_EQ(CountSelected(none), 12u);
}

TEST(SelectionInvert, SnapshotOfTheMaskKeepsItsPixels)
{
    // Copies of a Magick++ image share their pixels until one of them is modified, so a count of
    // zero shows that neither call writes into the snapshot's pixels.
    Magick::Image mask = FreshMask(4, 3);
    const Magick::Image snapshot = mask;
    InvertMask(mask);
    EXPECT_EQ(CountSelected(snapshot), 0u);
    LoadMaskFromPicture(mask, Magick::Image(Magick::Geometry(4, 3), kBlack));
    EXPECT_EQ(CountSelected(snapshot), 0u);
}

TEST(SelectionLoad, DarkRedBelow128SelectsAtEightBitsOfTheSixteenBitSamples)
{
    // Red samples in the library's 16 bits; 8-bit values are scaled by 257.
    struct Case { unsigned red16; bool selected; };
    // A 16-bit red becomes 8 bits by truncating division by 257, so 128 x 257 - 1 is 127.99 and
    // still reads as 127; only values below 128 select.
    const Case cases[] = {
        {0, true},
        {127 * 257, true},
        {128 * 257 - 1, true},  // still 127 at 8 bits
        {128 * 257, false},     // exactly 128: not selected
        {200 * 257, false},
        {65535, false},
    };
    // One column of the source and of the mask for each case.
    const unsigned n = sizeof cases / sizeof cases[0];
    Magick::Image source(Magick::Geometry(n, 1), Magick::Color("white"));
    for (unsigned x = 0; x < n; ++x)
        source.pixelColor(x, 0, Magick::Color(cases[x].red16, 65535, 65535));
    const Magick::Image source_before = source;
    Magick::Image mask = FreshMask(n, 1);
    // Every pixel starts selected, so every black result must come from the load itself.
    SelectBox(mask, 0, 0, static_cast<int>(n) - 1, 0);  // the old selection plays no part
    LoadMaskFromPicture(mask, source);
    for (unsigned x = 0; x < n; ++x) {
        EXPECT_EQ(PixelSelected(mask, x, 0), cases[x].selected) << cases[x].red16;
        EXPECT_EQ(mask.pixelColor(x, 0), cases[x].selected ? kYellow : kBlack) << cases[x].red16;
    }
    EXPECT_EQ(mask.fillColor(), kYellow);
    // The source is not touched.
    for (unsigned x = 0; x < n; ++x) EXPECT_EQ(source.pixelColor(x, 0), source_before.pixelColor(x, 0));
}

TEST(SelectionLoad, CmykPictureIsReadByItsRedNotItsCyanInk)
{
    // Inks per pixel: cyan, magenta, yellow, black. The first has the red
    // (255 - 55) x (255 - 128) / 255, about 100 (dark), though its cyan alone
    // would read 200; the second the red 100 and no black at all.
    const unsigned char inks[] = {55, 0, 0, 128, 155, 0, 0, 0};
    // The red is taken as (255 - cyan)(255 - black)/255: 200 x 127 / 255 is about 99.6 for the
    // first pixel and 100 for the second, both below 128.
    const Magick::Image source(2, 1, "CMYK", Magick::CharPixel, inks);
    ASSERT_EQ(source.colorSpace(), Magick::CMYKColorspace);
    Magick::Image mask = FreshMask(2, 1);
    LoadMaskFromPicture(mask, source);
    EXPECT_TRUE(PixelSelected(mask, 0, 0));
    EXPECT_TRUE(PixelSelected(mask, 1, 0));
    // Loading must not convert the source's colour space.
    EXPECT_EQ(source.colorSpace(), Magick::CMYKColorspace);
}

TEST(SelectionCrop, GeometryOfInclusiveBounds)
{
    struct Case { SelectionRect bounds; unsigned w, h; long x, y; };
    // Bounds are inclusive, so width is right - left + 1 and height is bottom - top + 1, e.g. 19 -
    // 10 + 1 = 10, and the offsets are left and top.
    const Case cases[] = {
        {{7, 9, 7, 9}, 1, 1, 7, 9},
        {{10, 20, 19, 29}, 10, 10, 10, 20},
        {{0, 0, 29, 39}, 30, 40, 0, 0},
    };
    for (const Case& c : cases) {
        const Magick::Geometry g = CropGeometry(c.bounds);
        EXPECT_EQ(g.width(), c.w);
        EXPECT_EQ(g.height(), c.h);
        EXPECT_EQ(g.xOff(), c.x);
        EXPECT_EQ(g.yOff(), c.y);
    }
    // What the bounds of no selection give is no box.
    EXPECT_THROW(CropGeometry({30, 40, 0, 0}), std::invalid_argument);
}

TEST(SelectionCrop, CropsPictureAndMaskUpToTheLastColumnAndRowWithoutPageOffset)
{
    Magick::Image picture(Magick::Geometry(30, 40), Magick::Color("white"));
    picture.pixelColor(29, 39, Magick::Color("red"));
    picture.pixelColor(25, 35, Magick::Color("blue"));
    Magick::Image mask = FreshMask(30, 40);
    // The selection covers 25..29 on both axes, giving a 5x5 crop whose (0,0) is the blue pixel
    // and whose (4,4) is the red one.
    SelectBox(mask, 25, 35, 29, 39);
    mask.pixelColor(26, 36, kBlack);  // a hole inside the box stays unselected
    const Magick::Image before = picture;
    CropToBounds(picture, mask, MaskBounds(mask));
    EXPECT_EQ(picture.columns(), 5u);
    EXPECT_EQ(picture.rows(), 5u);
    EXPECT_EQ(mask.columns(), 5u);
    EXPECT_EQ(mask.rows(), 5u);
    EXPECT_EQ(picture.pixelColor(4, 4), Magick::Color("red"));
    EXPECT_EQ(picture.pixelColor(0, 0), Magick::Color("blue"));
    // The hole at (26,36) moves to (1,1) in the crop, leaving 25 - 1 = 24 selected pixels.
    EXPECT_EQ(CountSelected(mask), 24u);
    EXPECT_FALSE(PixelSelected(mask, 1, 1));
    // A page offset kept from the crop would misplace the image, so both the picture and the mask
    // must have a zero page.
    for (const Magick::Image* image : {&picture, &mask}) {
        EXPECT_EQ(image->page().xOff(), 0);
        EXPECT_EQ(image->page().yOff(), 0);
        EXPECT_EQ(image->page().width(), 0u);
    }
    EXPECT_EQ(before.columns(), 30u);  // a snapshot keeps its size
}

TEST(LengthScale, LeadingNumberOfADialogText)
{
    struct Case { const char* text; double value; };
    // Only leading digits with at most one point count, so "1.2.3" stops at 1.2 and "12a" at 12;
    // text with no digits reads as 0.
    const Case cases[] = {
        {"", 0.0}, {".", 0.0}, {"abc", 0.0}, {"0.00", 0.0}, {"100", 100.0}, {"12.5", 12.5},
        {"1.2.3", 1.2}, {"5.", 5.0}, {".5", 0.5}, {"123.5", 123.5}, {"12a", 12.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ReadLeadingNumber(c.text), c.value) << c.text;
}

TEST(LengthScale, LabelTextAndTheKnownDistanceZeroThatChangesNothing)
{
    const std::string um = "\xC2\xB5m";
    struct Case {
        const char* distance;
        const char* known;
        std::string unit;
        bool changed;
        double scale;
        std::string label;
    };
    // The scale is distance divided by known and is printed with 4 significant digits, e.g. 100 /
    // 3 gives 33.33. A known distance that reads as 0 returns false and leaves the old scale of 7
    // and the label "old" as they were.
    const Case cases[] = {
        {"100", "5", um, true, 20.0, "Scale: 20 pixels/" + um},
        {"123.5", "2", "mm", true, 61.75, "Scale: 61.75 pixels/mm"},
        {"100", "3", um, true, 100.0 / 3.0, "Scale: 33.33 pixels/" + um},
        {"0", "5", um, true, 0.0, "Scale: 0 pixels/" + um},
        {"1", "40000", "", true, 1.0 / 40000.0, "Scale: 2.5e-05 pixels/"},
        {"100", "0", um, false, 7.0, "old"},
        {"100", "0.00", um, false, 7.0, "old"},
        {"100", "", um, false, 7.0, "old"},
        {"100", ".", um, false, 7.0, "old"},
    };
    for (const Case& c : cases) {
        double scale = 7.0;
        std::string label = "old";
        EXPECT_EQ(ComputeScale(c.distance, c.known, c.unit, scale, label), c.changed) << c.distance << "/" << c.known;
        EXPECT_DOUBLE_EQ(scale, c.scale) << c.distance << "/" << c.known;
        EXPECT_EQ(label, c.label);
    }
    // The line length opens with 4 significant digits.
    EXPECT_EQ(platform::FormatGeneral(123.456, 4), "123.5");
    EXPECT_EQ(platform::FormatGeneral(0.0, 4), "0");
}
