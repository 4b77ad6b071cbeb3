/*
 * Checks the numeric helpers behind the height viewer: finding extremes and mapping samples to
 * grey bytes, bounded sample lookup, triangle and surface area with an optional mask selection,
 * the area and cursor readout text, and wheel zoom steps. Grids are built with malloc at their
 * exact size and handed to OwnedGrid, so reads past the end show up under the sanitizers. Area
 * cases go through AreaText, which sums the area over the whole grid and formats it with scale 0,
 * so results read in pixels squared.
 */
#include "viewer/core/HeightGrid.h"
#include "viewer/core/HeightMesh.h"
#include "viewer/core/SurfaceArea.h"
#include "viewer/core/ViewerText.h"
#include "SelectionMaskFixture.h"

#include <Magick++.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

using viewer::FindExtremes;
using viewer::FormatArea;
using viewer::FormatReadout;
using viewer::HeightAt;
using viewer::MakeGreyMap;
using viewer::OwnedGrid;
using viewer::MaskSelection;
using viewer::SurfaceArea;
using viewer::TriangleArea;

namespace {

// A grid from malloc, exactly as large as its samples, so that the sanitizer
// build catches any read past its end.
OwnedGrid MakeGrid(const std::vector<float>& values)
{
    auto* data = static_cast<float*>(std::malloc(values.size() * sizeof(float)));
    std::memcpy(data, values.data(), values.size() * sizeof(float));
    OwnedGrid grid;
    grid.Adopt(data);
    return grid;
}

// Passes the grid size as the picture size too, so no clipping applies. Scale 0 makes the text
// fall back to pixels squared.
std::string AreaText(const std::vector<float>& values, int width, int height, const MaskSelection* selection = nullptr)
{
    OwnedGrid grid = MakeGrid(values);
    return FormatArea(SurfaceArea(grid.get(), width, height, width, height, selection), 0.0, "");
}

} // namespace

TEST(GreyMap, RoundsDownBeforeDividingAndAlwaysSpansZero)
{
    struct Case {
        const char* what;
        std::vector<float> grid;
        float max_height, min_height;
        std::vector<unsigned char> grey;
    };
    // The expected bytes follow floor(floor((v - min) x 255) / (max - min)), with min and max
    // stretched to include 0. For the plain range, the sample 2 gives floor(510 / 4) = 127.
    const Case cases[] = {
        {"all zero", {0, 0, 0, 0}, 0, 0, {0, 0, 0, 0}},
        {"plain range", {0, 1, 2, 4}, 4, 0, {0, 63, 127, 255}},
        // 63.75 and 127.5 are rounded down to 63 and 127 before the division
        // by 0.5, so even the highest sample stays below white.
        {"rounding first", {0.25f, 0.5f}, 0.5f, 0, {126, 254}},
        {"only positive: minimum stays 0", {2, 3}, 3, 0, {170, 255}},
        {"only negative: maximum stays 0, top is not white", {-2, -1}, 0, -2, {0, 127}},
        {"mixed signs", {-1, 0, 3}, 3, -1, {0, 63, 255}},
        // 1.8f x 255 lies just below 459 (458 / 3 gives 152); in single
        // precision the product rounds up to 459 and the byte to 153.
        {"double precision keeps a product below its whole number", {0, 1.8f, 3}, 3, 0, {0, 152, 255}},
        // 3 / 0.3f lies just below 10, which single precision reaches (and
        // 0.3f x 255 rounds down to 76, so the top is 253).
        {"double precision keeps a quotient below its whole number", {0, 0.0117675f, 0.3f}, 0.3f, 0, {0, 9, 253}},
    };
    for (const Case& c : cases) {
        OwnedGrid grid = MakeGrid(c.grid);
        const int n = static_cast<int>(c.grid.size());
        // Width n and height 1 make one row holding every sample.
        const viewer::GridExtremes e = FindExtremes(grid.get(), n, 1);
        EXPECT_EQ(e.max_height, c.max_height) << c.what;
        EXPECT_EQ(e.min_height, c.min_height) << c.what;
        EXPECT_EQ(MakeGreyMap(grid.get(), n, 1, e), c.grey) << c.what;
        // Row-major: the same samples as one column give the same bytes.
        EXPECT_EQ(MakeGreyMap(grid.get(), 1, n, e), c.grey) << c.what;
    }
}

TEST(GreyMap, ASmallRangeGivesFewLevels)
{
    std::vector<float> values;
    // Samples run from 0 up to 0.1f, so max is 0.1f and min is 0.
    for (int i = 0; i <= 1000; ++i) values.push_back(0.1f * static_cast<float>(i) / 1000.0f);
    OwnedGrid grid = MakeGrid(values);
    const auto e = FindExtremes(grid.get(), 1001, 1);
    const std::vector<unsigned char> grey = MakeGreyMap(grid.get(), 1001, 1, e);
    const std::set<unsigned char> levels(grey.begin(), grey.end());
    // floor(v x 255) only takes the values 0 to 25 here, so at most 26 distinct bytes can appear.
    EXPECT_LE(levels.size(), 26u);
    EXPECT_EQ(*levels.begin(), 0);
    // floor(0.1f * 255) = 25, and 25 / 0.1f lies just below 250.
    EXPECT_EQ(grey.back(), 249);
}

TEST(HeightGrid, HeightAtNeverLeavesTheGrid)
{
    OwnedGrid grid = MakeGrid({1, 2, 3, 4, 5, 6});  // 3 columns, 2 rows
    // Lookup is row-major: (1, 1) is index 1 x 3 + 1 = 4, which holds 5. Any coordinate outside
    // 0..2 by 0..1 gives no value.
    struct Case { int x, y; std::optional<float> height; };
    for (const Case& c : {Case{0, 0, 1.0f}, Case{2, 0, 3.0f}, Case{1, 1, 5.0f}, Case{2, 1, 6.0f},
                          Case{3, 0, std::nullopt}, Case{0, 2, std::nullopt}, Case{-1, 0, std::nullopt},
                          Case{0, -1, std::nullopt}}) {
        EXPECT_EQ(HeightAt(grid.get(), 3, 2, c.x, c.y), c.height) << c.x << "," << c.y;
    }
    // A null grid gives no value either.
    EXPECT_EQ(HeightAt(nullptr, 3, 2, 0, 0), std::nullopt);
}

TEST(TriangleArea, IsHalfTheCrossProduct)
{
    // The nine coordinates are three points, each given as x, y, z. Collinear points give 0, and
    // shifting a triangle by (5, 5, 5) keeps its area, as a cross product of edge vectors would.
    struct Case { float c[9]; double area; };
    for (const Case& c : {Case{{0, 0, 0, 1, 0, 0, 0, 1, 0}, 0.5}, Case{{0, 0, 0, 2, 0, 0, 0, 3, 0}, 3.0},
                          Case{{0, 0, 0, 3, 0, 0, 0, 0, 4}, 6.0}, Case{{1, 1, 1, 2, 2, 2, 3, 3, 3}, 0.0},
                          Case{{5, 5, 5, 6, 5, 5, 5, 6, 5}, 0.5}}) {
        EXPECT_NEAR(TriangleArea(c.c[0], c.c[1], c.c[2], c.c[3], c.c[4], c.c[5], c.c[6], c.c[7], c.c[8]), c.area,
                    1e-12);
    }
}

TEST(SurfaceArea, TwoTrianglesPerCellWithoutSelection)
{
    struct Case { const char* what; std::vector<float> grid; int width, height; const char* text; };
    // Each cell between four samples counts as two triangles, so a flat grid yields one unit per
    // cell and a grid one sample wide or tall yields none. The ramp is the plane height = x, whose
    // unit cell has area sqrt(2), printed as 1.414214 with seven significant digits.
    const Case cases[] = {
        {"flat 4 x 3: (columns-1)(rows-1)", std::vector<float>(12, 0.0f), 4, 3, "6 pixels\u00B2"},
        {"ramp [0 1; 0 1]", {0, 1, 0, 1}, 2, 2, "1.414214 pixels\u00B2"},
        // Split along (x+1, y)-(x, y+1): sqrt(3)/2 + 1/2; the other diagonal would give sqrt(2).
        {"one raised corner", {1, 0, 0, 0}, 2, 2, "1.366025 pixels\u00B2"},
        {"one column", {1, 2, 3}, 1, 3, "0 pixels\u00B2"},
        {"one row", {1, 2, 3}, 3, 1, "0 pixels\u00B2"},
    };
    for (const Case& c : cases) EXPECT_EQ(AreaText(c.grid, c.width, c.height), c.text) << c.what;
}

TEST(SurfaceArea, CountsOnlyCellsWithFourSelectedCorners)
{
    const std::vector<float> flat(16, 0.0f);  // 4 x 4, nine cells of area 1
    std::vector<std::pair<int, int>> all;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) all.emplace_back(x, y);
    struct Case { const char* what; std::vector<std::pair<int, int>> selected; const char* text; };
    // A cell counts only when all four of its corners are selected, so a 3 x 2 block of points
    // spans just 2 x 1 cells.
    const Case cases[] = {
        {"nothing selected: every cell", {}, "9 pixels\u00B2"},
        {"everything selected: every cell", all, "9 pixels\u00B2"},
        {"one 2 x 2 block: one cell", {{1, 1}, {2, 1}, {2, 2}, {1, 2}}, "1 pixels\u00B2"},
        // Each corner of the cell at (1, 1) left out in turn.
        {"all but (x, y): none", {{2, 1}, {2, 2}, {1, 2}}, "0 pixels\u00B2"},
        {"all but (x + 1, y): none", {{1, 1}, {2, 2}, {1, 2}}, "0 pixels\u00B2"},
        {"all but (x + 1, y + 1): none", {{1, 1}, {2, 1}, {1, 2}}, "0 pixels\u00B2"},
        {"all but (x, y + 1): none", {{1, 1}, {2, 1}, {2, 2}}, "0 pixels\u00B2"},
        {"a diagonal line: none", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, "0 pixels\u00B2"},
        {"a 3 x 2 block: two cells", {{0, 2}, {1, 2}, {2, 2}, {0, 3}, {1, 3}, {2, 3}}, "2 pixels\u00B2"},
    };
    for (const Case& c : cases) {
        const Magick::Image mask = MakeMask(4, 4, c.selected);
        const MaskSelection selection(&mask, 4, 4, 1);
        // An empty list passes a null selection, which counts every cell rather than none.
        EXPECT_EQ(AreaText(flat, 4, 4, c.selected.empty() ? nullptr : &selection), c.text) << c.what;
    }
}

TEST(SurfaceArea, SelectionFollowsTheMasksFillColour)
{
    // While a tool subtracts, the fill colour is black for a moment: then the
    // black pixels are the selected ones.
    Magick::Image mask = MakeMask(3, 3, {{0, 0}});
    // Only the cell touching the single yellow pixel (0, 0) loses a corner, so three of the four
    // cells count.
    mask.fillColor(Magick::Color("black"));
    const MaskSelection selection(&mask, 3, 3, 1);
    EXPECT_EQ(AreaText(std::vector<float>(9, 0.0f), 3, 3, &selection), "3 pixels\u00B2");
}

TEST(SurfaceArea, ACornerIsSelectedOnlyWhenAllThreeChannelsMatchTheFillColour)
{
    // A 2 x 2 grid, one cell, its four corners in one colour; the fill
    // colour is yellow (65535, 65535, 0).
    struct Case { const char* what; Magick::Color colour; const char* text; };
    const Case cases[] = {
        {"yellow", Magick::Color("yellow"), "1 pixels\u00B2"},
        {"red: the red channel alone matches", Magick::Color("red"), "0 pixels\u00B2"},
        {"white: red and green match, blue does not", Magick::Color("white"), "0 pixels\u00B2"},
        {"blue off by one", Magick::Color(65535, 65535, 1), "0 pixels\u00B2"},
        {"green off by one", Magick::Color(65535, 65534, 0), "0 pixels\u00B2"},
        {"yellow, half transparent: opacity does not count", Magick::Color(65535, 65535, 0, 32768), "1 pixels\u00B2"},
    };
    // Each case paints all four pixels, replacing what MakeMask drew.
    for (const Case& c : cases) {
        Magick::Image mask = MakeMask(2, 2, {});
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) mask.pixelColor(x, y, c.colour);
        const MaskSelection selection(&mask, 2, 2, 1);
        EXPECT_EQ(AreaText({0, 0, 0, 0}, 2, 2, &selection), c.text) << c.what;
        // The expected text starts with 1 exactly when the cell counts, so it also gives the
        // expected selection of corner (1, 1).
        EXPECT_EQ(selection.Selected(1, 1), c.text[0] == '1') << c.what;
    }
}

TEST(SurfaceArea, StaysInsideBothThePictureAndTheGrid)
{
    OwnedGrid grid = MakeGrid(std::vector<float>(9, 0.0f));  // 3 x 3: four cells
    struct Case { int columns, rows; double area; };
    // Columns and rows are the picture size. Cells come from the smaller of picture and grid in
    // each direction, less one: 10 x 2 against a 3 x 3 grid gives 2 x 1 cells and area 2, and one
    // column gives none.
    for (const Case& c : {Case{3, 3, 4.0}, Case{10, 12, 4.0}, Case{2, 2, 1.0}, Case{10, 2, 2.0}, Case{2, 10, 2.0},
                          Case{0, 0, 0.0}, Case{1, 5, 0.0}}) {
        EXPECT_DOUBLE_EQ(SurfaceArea(grid.get(), 3, 3, c.columns, c.rows, nullptr), c.area)
            << c.columns << " x " << c.rows;
    }
    // A mask larger than the grid (the picture grew): its outer pixels are ignored.
    std::vector<std::pair<int, int>> all;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) all.emplace_back(x, y);
    const Magick::Image large_mask = MakeMask(6, 6, all);
    const MaskSelection large(&large_mask, 3, 3, 1);
    EXPECT_DOUBLE_EQ(SurfaceArea(grid.get(), 3, 3, 6, 6, &large), 4.0);
    // A mask smaller than the grid: cells outside it are not selected.
    const Magick::Image small_mask = MakeMask(2, 2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    // Only the cell at (0, 0) has all four corners inside the 2 x 2 mask.
    const MaskSelection small(&small_mask, 3, 3, 1);
    EXPECT_DOUBLE_EQ(SurfaceArea(grid.get(), 3, 3, 3, 3, &small), 1.0);
    // A null grid sums to exactly 0.
    EXPECT_EQ(SurfaceArea(nullptr, 3, 3, 3, 3, nullptr), 0.0);
}

TEST(AreaText, DividesByTheSquaredScaleInTheUnitSquared)
{
    struct Case { double sum, scale; const char* unit; const char* text; };
    // The sum is divided by the scale squared, so 6 / 2.5² = 0.96. Scale 0 ignores the unit and
    // reports pixels. Numbers keep seven significant digits and switch to exponent form for large
    // values.
    for (const Case& c : {Case{6.0, 0.0, "\u00B5m", "6 pixels\u00B2"}, Case{6.0, 2.5, "\u00B5m", "0.96 \u00B5m\u00B2"},
                          Case{1234.567, 0.0, "mm", "1234.567 pixels\u00B2"},
                          Case{12345678.0, 0.0, "", "1.234568e+07 pixels\u00B2"},
                          Case{1.0, 1000.0, "nm", "1e-06 nm\u00B2"},
                          // The square is held in single precision: 1e-30 squared is 0 there.
                          Case{5.0, 1e-30, "m", "5 pixels\u00B2"}}) {
        EXPECT_EQ(FormatArea(c.sum, c.scale, c.unit), c.text) << c.sum << " / " << c.scale;
    }
}

TEST(Readout, ZeroBasedWithTheHeightInPixelsOrTheUnit)
{
    struct Case { int x, y; std::optional<float> height; double scale; const char* unit; const char* text; };
    // Unlike area, the height is divided by the scale only once: 12.5 / 2.5 = 5. Without a scale
    // it reads Pixels with six significant digits, and without a height only the coordinates are
    // shown.
    for (const Case& c : {Case{0, 0, 12.5f, 2.5, "\u00B5m", "X: 0 Y: 0 Height: 5 \u00B5m"},
                          Case{3, 7, 1.2345678f, 0.0, "\u00B5m", "X: 3 Y: 7 Height: 1.23457 Pixels"},
                          Case{3, 7, 0.00001234f, 0.0, "", "X: 3 Y: 7 Height: 1.234e-05 Pixels"},
                          Case{12, 40, 0.0f, 0.0, "", "X: 12 Y: 40 Height: 0 Pixels"},
                          Case{3, 7, std::nullopt, 2.5, "\u00B5m", "X: 3 Y: 7"}}) {
        EXPECT_EQ(FormatReadout(c.x, c.y, c.height, c.scale, c.unit), std::optional<std::string>(c.text)) << c.text;
    }
    // Negative coordinates produce no readout at all.
    EXPECT_EQ(FormatReadout(-1, 0, 1.0f, 0.0, ""), std::nullopt);
    EXPECT_EQ(FormatReadout(0, -1, 1.0f, 0.0, ""), std::nullopt);
}

TEST(WheelZoom, StepsDownFromOneNineTimesThenStops)
{
    float zoom = 1.0f;
    // Each step down subtracts 0.1, so nine steps from 1 land near 0.1.
    for (int step = 1; step <= 9; ++step) {
        const std::optional<float> next = viewer::ZoomStepDown(zoom);
        ASSERT_TRUE(next) << "step " << step;
        zoom = *next;
        EXPECT_NEAR(zoom, 1.0 - 0.1 * step, 1e-6) << "step " << step;
    }
    // The last step lands just below the double 0.1.
    EXPECT_LT(zoom, 0.1);
    EXPECT_NEAR(zoom, 0.0999999, 1e-7);
    // Once the zoom is below 0.1, no further step is offered.
    EXPECT_EQ(viewer::ZoomStepDown(zoom), std::nullopt);
}

TEST(WheelZoom, SinglePrecisionTenthStillStepsOnceAndUpHasNoBound)
{
    // 0.1 in single precision lies just above the double 0.1.
    const std::optional<float> tiny = viewer::ZoomStepDown(0.1f);
    ASSERT_TRUE(tiny);
    EXPECT_GT(*tiny, 0.0f);
    // 0.1f minus the double 0.1 leaves only the single-precision rounding gap, about 1.49e-9.
    EXPECT_NEAR(*tiny, 1.49e-9, 0.01e-9);
    EXPECT_EQ(viewer::ZoomStepDown(*tiny), std::nullopt);

    const std::optional<float> from_015 = viewer::ZoomStepDown(0.15f);
    ASSERT_TRUE(from_015);
    // 0.15 also exceeds 0.1 and steps once to 0.05, after which stepping stops.
    EXPECT_NEAR(*from_015, 0.05, 1e-7);
    EXPECT_EQ(viewer::ZoomStepDown(*from_015), std::nullopt);

    // Stepping up adds 0.1 computed in double and then rounded to float.
    EXPECT_EQ(viewer::ZoomStepUp(1.0f), static_cast<float>(1.0 + 0.1));
    float zoom = 1.0f;
    for (int i = 0; i < 200; ++i) zoom = viewer::ZoomStepUp(zoom);
    // Two hundred steps of 0.1 from 1 reach about 21, with no cap.
    EXPECT_NEAR(zoom, 21.0, 1e-3);
}
