/*
 * Checks how ForEachMeshCorner walks a height grid at a fixed step and hands each quadrilateral's
 * four corners to a callback, centred on the grid, each with a truncated height and a grey taken
 * from the sample, min and range. The Mesh helper wraps HeightMeshInput and MaskSelection so each
 * case only passes numbers. MaskSelection marks corners whose mask pixel has the fill colour.
 * OwnedGrid's ownership under repeated adoption and release is checked last.
 */
#include "viewer/core/HeightMesh.h"
#include "SelectionMaskFixture.h"

#include <Magick++.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

using viewer::ForEachMeshCorner;
using viewer::HeightMeshInput;
using viewer::MaskSelection;
using viewer::MeshCorner;

namespace {

// Collects every corner in visiting order. With no mask, MaskSelection is built from a null image,
// so no corner is selected.
std::vector<MeshCorner> Mesh(const std::vector<float>& grid, int w, int h, int step, float min, float range,
                             const Magick::Image* mask = nullptr)
{
    HeightMeshInput in{grid.data(), w, h, step, min, range};
    std::vector<MeshCorner> corners;
    ForEachMeshCorner(in, MaskSelection(mask, w, h, step), [&](const MeshCorner& c) { corners.push_back(c); });
    return corners;
}

} // namespace

TEST(HeightMesh, QuadCountsAndCornerBoundsFollowTheStep)
{
    // quads is the expected quadrilateral count, and min_xz, max_x and max_z bound the centred
    // coordinates. For 10 x 10 at step 3 the sampled columns are 0, 3, 6 and 9, since a quad needs
    // its far column inside the grid; shifted by 5 they run from -5 to 4. 11 x 11 keeps the same
    // columns and shift. A step as large as the grid, or zero, yields nothing.
    struct Case { int w, h, step; int quads; int min_xz, max_x, max_z; };
    for (const Case& c : {Case{10, 10, 3, 9, -5, 4, 4}, Case{11, 11, 3, 9, -5, 4, 4},
                          Case{3, 3, 3, 0, 0, 0, 0}, Case{3, 10, 3, 0, 0, 0, 0}, Case{4, 4, 3, 1, -2, 1, 1},
                          Case{5, 4, 1, 12, -2, 2, 1}, Case{10, 10, 0, 0, 0, 0, 0}}) {
        std::vector<float> grid(static_cast<std::size_t>(c.w) * c.h, 0.5f);
        auto corners = Mesh(grid, c.w, c.h, c.step, 0, 1);
        ASSERT_EQ(corners.size(), static_cast<std::size_t>(c.quads) * 4) << c.w << "x" << c.h << " step " << c.step;
        // Empty cases have no extent to compare.
        if (corners.empty()) continue;
        // Sentinels far outside any coordinate these cases can produce.
        int min_x = 1 << 30, max_x = -(1 << 30), min_z = 1 << 30, max_z = -(1 << 30);
        for (const MeshCorner& m : corners) {
            min_x = std::min(min_x, m.x); max_x = std::max(max_x, m.x);
            min_z = std::min(min_z, m.z); max_z = std::max(max_z, m.z);
        }
        EXPECT_EQ(min_x, c.min_xz); EXPECT_EQ(min_z, c.min_xz);
        EXPECT_EQ(max_x, c.max_x); EXPECT_EQ(max_z, c.max_z);
    }
}

TEST(HeightMesh, TenByTenWithStepThreeUsesColumnsAndRowsZeroThreeSixNine)
{
    std::vector<float> grid(100);
    for (int i = 0; i < 100; ++i) grid[i] = static_cast<float>(i);  // value = row * 10 + column
    auto corners = Mesh(grid, 10, 10, 3, 0, 99);
    std::set<int> xs, zs;
    for (const MeshCorner& m : corners) {
        // Shifting back by the half width 5 recovers grid columns and rows.
        xs.insert(m.x + 5);
        zs.insert(m.z + 5);
        // The height is the sample of this corner, so the vertex sits on its own sample.
        EXPECT_EQ(m.y, (m.z + 5) * 10 + (m.x + 5));
    }
    EXPECT_EQ(xs, (std::set<int>{0, 3, 6, 9}));
    EXPECT_EQ(zs, (std::set<int>{0, 3, 6, 9}));
    // The first quadrilateral's corners in order: (x,z), (x,z+s), (x+s,z+s), (x+s,z).
    ASSERT_GE(corners.size(), 4u);
    // One step of 3 from the corner (-5, -5) gives -2 on the far side.
    const int expected[4][2] = {{-5, -5}, {-5, -2}, {-2, -2}, {-2, -5}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(corners[i].x, expected[i][0]);
        EXPECT_EQ(corners[i].z, expected[i][1]);
    }
}

TEST(HeightMesh, HeightsTruncateTowardZeroWhileGreyUsesTheUntruncatedSample)
{
    struct Case { float v; int h; };
    // Min -2 and range 10 put the grey of 2.9 at 0.49, while its height truncates to 2; -1.7
    // truncates to -1 rather than -2.
    for (const Case& c : {Case{2.9f, 2}, Case{-1.7f, -1}, Case{0.99f, 0}, Case{-0.5f, 0}, Case{7.0f, 7}}) {
        std::vector<float> grid(4, c.v);
        auto corners = Mesh(grid, 2, 2, 1, -2.0f, 10.0f);
        ASSERT_EQ(corners.size(), 4u);
        EXPECT_EQ(corners[0].y, c.h) << c.v;
        EXPECT_FLOAT_EQ(corners[0].grey, (c.v + 2.0f) / 10.0f) << c.v;
    }
    // Values no integer holds do not reach the vertex as undefined conversions.
    EXPECT_EQ(viewer::TruncateHeight(std::nanf("")), 0);
    // Magnitudes beyond int saturate at its limits.
    EXPECT_EQ(viewer::TruncateHeight(1e20f), std::numeric_limits<int>::max());
    EXPECT_EQ(viewer::TruncateHeight(-1e20f), std::numeric_limits<int>::min());
}

TEST(HeightMesh, FlatGridBetweenZeroAndOneStillVariesInGreyAndZeroRangeIsBlack)
{
    // All four samples truncate to height 0, so only grey tells them apart. With min 0 and range 1
    // the grey equals the sample.
    std::vector<float> grid = {0.0f, 0.25f, 0.5f, 0.75f};
    auto corners = Mesh(grid, 2, 2, 1, 0.0f, 1.0f);
    std::set<float> greys;
    for (const MeshCorner& m : corners) {
        EXPECT_EQ(m.y, 0);
        greys.insert(m.grey);
    }
    EXPECT_EQ(greys, (std::set<float>{0.0f, 0.25f, 0.5f, 0.75f}));
    // A zero range gives grey 0 for every corner, whatever the samples.
    for (const MeshCorner& m : Mesh(grid, 2, 2, 1, 0.5f, 0.0f)) EXPECT_EQ(m.grey, 0.0f);
}

TEST(HeightMesh, NullGridDrawsNothing)
{
    // A null grid yields no corners even with a nonzero size and step.
    HeightMeshInput in{nullptr, 10, 10, 3, 0, 1};
    int corners = 0;
    ForEachMeshCorner(in, MaskSelection(nullptr, 10, 10, 3), [&](const MeshCorner&) { ++corners; });
    EXPECT_EQ(corners, 0);
}

TEST(MaskSelection, CornersWithTheFillColourAreSelected)
{
    // Only mask pixels on the step-3 lattice are ever consulted, since corners lie at columns and
    // rows 0, 3, 6 and 9.
    Magick::Image mask = MakeMask(10, 10, {{3, 3}, {6, 0}, {4, 4}});
    std::vector<float> grid(100, 1.0f);
    std::set<std::pair<int, int>> selected;
    for (const MeshCorner& m : Mesh(grid, 10, 10, 3, 0, 2, &mask))
        if (m.selected) selected.insert({m.x + 5, m.z + 5});
    // (4, 4) is yellow but no corner lies there.
    EXPECT_EQ(selected, (std::set<std::pair<int, int>>{{3, 3}, {6, 0}}));
}

TEST(MaskSelection, AllBlackMaskAndNoMaskSelectNothing)
{
    Magick::Image mask = MakeMask(10, 10, {});
    std::vector<float> grid(100, 1.0f);
    // An all-black mask and a null mask must behave alike.
    for (const Magick::Image* m : std::initializer_list<const Magick::Image*>{&mask, nullptr})
        for (const MeshCorner& c : Mesh(grid, 10, 10, 3, 0, 2, m)) EXPECT_FALSE(c.selected);
}

TEST(MaskSelection, CornersOutsideASmallerMaskAreNotSelected)
{
    // A fully selected mask smaller than the grid (as after a crop): corners
    // inside it are selected, the others are not, and nothing is read beyond it.
    struct Case { int mask_w, mask_h; };
    for (const Case& c : {Case{5, 10}, Case{10, 4}, Case{1, 1}, Case{0, 0}}) {
        std::vector<std::pair<int, int>> all;
        for (int y = 0; y < c.mask_h; ++y)
            for (int x = 0; x < c.mask_w; ++x) all.push_back({x, y});
        // The 0 x 0 case passes an empty default image instead of calling MakeMask.
        Magick::Image mask = c.mask_w ? MakeMask(c.mask_w, c.mask_h, all) : Magick::Image();
        std::vector<float> grid(100, 1.0f);
        for (const MeshCorner& m : Mesh(grid, 10, 10, 3, 0, 2, &mask)) {
            const int col = m.x + 5, row = m.z + 5;
            EXPECT_EQ(m.selected, col < c.mask_w && row < c.mask_h) << c.mask_w << "x" << c.mask_h << " at " << col << "," << row;
        }
    }
    // A larger mask is read only where the grid has corners.
    Magick::Image big = MakeMask(20, 20, {{9, 9}, {12, 0}});
    MaskSelection selection(&big, 10, 10, 3);
    EXPECT_TRUE(selection.Selected(9, 9));
    // (12, 0) is set in the mask but lies past the 10-wide grid, so it is not selected; negative
    // coordinates are rejected too.
    EXPECT_FALSE(selection.Selected(12, 0));
    EXPECT_FALSE(selection.Selected(-3, 0));
}

TEST(OwnedGrid, KeepsTheSameGridAndReleasesAReplacedOne)
{
    // Under the sanitizers a double release or a leak fails this test.
    auto* first = static_cast<float*>(std::malloc(16 * sizeof(float)));
    auto* second = static_cast<float*>(std::malloc(16 * sizeof(float)));
    std::memset(first, 0, 16 * sizeof(float));
    {
        viewer::OwnedGrid grid;
        grid.Adopt(first);
        grid.Adopt(first);  // the same pointer again: kept, not released
        EXPECT_EQ(grid.get(), first);
        first[3] = 2.0f;    // still ours to use
        grid.Adopt(second); // the first is released here
        EXPECT_EQ(grid.get(), second);
        // Release hands back the pointer and leaves the owner empty without freeing it.
        float* let_go = grid.Release();
        EXPECT_EQ(let_go, second);
        EXPECT_EQ(grid.get(), nullptr);
        // Adopted again so the owner frees it at scope end and the sanitizer sees no leak.
        grid.Adopt(let_go);
    }  // released with the owner
}
