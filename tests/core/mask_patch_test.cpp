// Undo entries that keep a box of the mask: the box a change can touch
// holds every pixel it changes, and the box put back gives the mask exactly
// as it was.
#include "workspace/core/ImageDocument.h"
#include "workspace/core/MaskPatch.h"
#include "workspace/core/SelectionShapes.h"

#include <gtest/gtest.h>

#include <Magick++.h>

#include <string>
#include <vector>

using namespace workspace;

namespace {

struct Rgb {
    // Only the three colour channels are compared; opacity is ignored.
    Magick::Quantum red, green, blue;
    bool operator==(const Rgb&) const = default;
};

std::vector<Rgb> AllPixels(const Magick::Image& picture)
{
    // The pixel view needs an image it can hold non-const, so a shared copy is taken. getConst
    // then only reads.
    Magick::Image shared = picture;
    Magick::Pixels view(shared);
    const Magick::PixelPacket* p = view.getConst(0, 0, picture.columns(), picture.rows());
    std::vector<Rgb> out;
    // A failed read gives an empty list.
    if (!p) return out;
    for (std::size_t i = 0; i < picture.columns() * picture.rows(); ++i)
        out.push_back({p[i].red, p[i].green, p[i].blue});
    return out;
}

// A mask as the window makes one, with a selection of an odd shape in it.
Magick::Image WindowMask(int columns, int rows)
{
    Magick::Image picture(Magick::Geometry(columns, rows), Magick::Color("grey"));
    Magick::Image mask;
    ResetMask(mask, picture);
    // For 43 by 33 the ellipse is dragged from (8, 8) to (25, 26) by integer division, leaving a
    // blended rim on its curve.
    CommitShape(mask, kEllipseTool, {columns / 5, rows / 4, columns * 3 / 5, rows * 4 / 5}, false);
    return mask;
}

// The pixels that differ between two masks of one size, outside `box`.
int ChangedOutside(const Magick::Image& before, const Magick::Image& after, const SelectionRect& box)
{
    const std::vector<Rgb> a = AllPixels(before), b = AllPixels(after);
    const int columns = static_cast<int>(before.columns());
    int changed = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Pixels are stored row by row. For example, i 100 in a 43-wide mask is (14, 2).
        const int x = static_cast<int>(i) % columns, y = static_cast<int>(i) / columns;
        // The box is inclusive on all four sides. An empty box (left past right) makes every pixel
        // count as outside.
        const bool inside = x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
        if (!inside && !(a[i] == b[i])) ++changed;
    }
    return changed;
}

struct ShapeCase {
    const char* name;
    int tool;
    DragPoints points;
    bool subtract;
};

// The cases cover reversed drags, drags past either corner, one-pixel-high shapes, subtraction,
// lines and a single point.
const ShapeCase kShapes[] = {
    {"rectangle", kRectangleTool, {10, 7, 31, 20}, false},
    {"rectangle one row high", kRectangleTool, {4, 9, 40, 9}, false},
    {"rectangle subtracted across the selection", kRectangleTool, {12, 3, 25, 30}, true},
    {"rectangle past the bottom right corner", kRectangleTool, {30, 25, 80, 70}, false},
    {"ellipse", kEllipseTool, {8, 6, 37, 29}, false},
    {"ellipse, odd sizes, dragged up and left", kEllipseTool, {38, 30, 5, 3}, false},
    {"ellipse past the top left corner", kEllipseTool, {-9, -7, 12, 10}, false},
    {"ellipse subtracted", kEllipseTool, {9, 8, 30, 26}, true},
    {"ellipse a pixel high", kEllipseTool, {3, 5, 20, 6}, false},
    {"line", kLineTool, {2, 3, 41, 28}, false},
    {"steep line to the edge", kLineTool, {20, 0, 23, 32}, false},
    {"one point", kRectangleTool, {7, 7, 7, 7}, false},
};

} // namespace

TEST(MaskPatch, TheShapesReachHoldsEveryPixelTheShapeChanges)
{
    for (const ShapeCase& c : kShapes) {
        // Each case starts from a fresh mask, so the shapes do not build on one another.
        const Magick::Image before = WindowMask(43, 33);
        Magick::Image after = before;
        CommitShape(after, c.tool, c.points, c.subtract);
        const SelectionRect reach = ShapeReach(c.tool, c.points, after.columns(), after.rows());
        EXPECT_EQ(ChangedOutside(before, after, reach), 0) << c.name;
        // The reach must also be clipped to the 43 by 33 mask, even for drags past its edges.
        EXPECT_GE(reach.left, 0) << c.name;
        EXPECT_GE(reach.top, 0) << c.name;
        EXPECT_LT(reach.right, 43) << c.name;
        EXPECT_LT(reach.bottom, 33) << c.name;
    }
    // A shape wholly outside the mask can change nothing.
    const SelectionRect none = ShapeReach(kRectangleTool, {60, 50, 90, 70}, 43, 33);
    // A reach past the whole mask comes back empty, with left greater than right.
    EXPECT_GT(none.left, none.right);
}

TEST(MaskPatch, TheErasedReachHoldsEverySelectedPixel)
{
    Magick::Image mask = WindowMask(37, 29);
    // The last pixel is neither selected yellow nor black, yet erasing changes it. The reach must
    // therefore stretch to (36, 28).
    mask.pixelColor(36, 28, Magick::Color("red")); // neither selected nor black
    const Magick::Image before = mask;
    const SelectionRect reach = ErasedReach(mask);
    EXPECT_EQ(reach.right, 36);
    EXPECT_EQ(reach.bottom, 28);
    mask.erase();
    EXPECT_EQ(ChangedOutside(before, mask, reach), 0);

    Magick::Image blank;
    ResetMask(blank, Magick::Image(Magick::Geometry(9, 5), Magick::Color("white")));
    const SelectionRect nothing = ErasedReach(blank);
    // A freshly reset mask has nothing to erase, so its reach is empty.
    EXPECT_GT(nothing.left, nothing.right);
}

TEST(MaskPatch, ThePatchPutBackGivesTheMaskAsItWas)
{
    for (const ShapeCase& c : kShapes) {
        const Magick::Image before = WindowMask(43, 33);
        Magick::Image mask = before;
        // The mask gets its own pixels, not shared with before, so the address taken below belongs
        // to this mask alone.
        mask.modifyImage();
        ASSERT_TRUE(PatchableMask(mask));
        // The patch is taken before the shape is drawn, to hold the pixels as they were.
        const MaskPatch patch = TakePatch(mask, ShapeReach(c.tool, c.points, mask.columns(), mask.rows()));
        const MagickLib::Image* own = mask.constImage();
        CommitShape(mask, c.tool, c.points, c.subtract);
        ASSERT_TRUE(PutPatchBack(mask, patch)) << c.name;
        EXPECT_EQ(AllPixels(mask), AllPixels(before)) << c.name;
        // The same image address shows the patch was written into the existing pixels, not swapped
        // in as a new image.
        EXPECT_EQ(mask.constImage(), own) << c.name << ": put back into the mask's own pixels";
    }
}

TEST(MaskPatch, AWidenedPatchKeepsItsPixelsAndGainsTheMasks)
{
    // A clear, then a shape beyond what the clear touched: the entry put
    // back after both gives the mask before the clear.
    const Magick::Image before = WindowMask(40, 30);
    Magick::Image mask = before;
    mask.modifyImage();
    MaskPatch patch = TakePatch(mask, ErasedReach(mask));
    mask.erase();
    const DragPoints far_off{28, 2, 39, 29};
    const SelectionRect reach = ShapeReach(kRectangleTool, far_off, 40, 30);
    // The ellipse here spans columns 8 to 24, so the clear's patch cannot hold the rectangle's
    // columns 28 to 39.
    EXPECT_FALSE(PatchCovers(patch, reach));
    // Widening adds the mask's current, cleared pixels for the new area and keeps those taken
    // before the clear.
    patch = WidenPatch(mask, patch, reach);
    EXPECT_TRUE(PatchCovers(patch, reach));
    EXPECT_TRUE(PatchCovers(patch, ErasedReach(before)));
    CommitShape(mask, kRectangleTool, far_off, false);
    ASSERT_TRUE(PutPatchBack(mask, patch));
    EXPECT_EQ(AllPixels(mask), AllPixels(before));

    // An entry that had nothing to keep widens to the shape's box alone.
    Magick::Image blank;
    ResetMask(blank, Magick::Image(Magick::Geometry(40, 30), Magick::Color("white")));
    const Magick::Image clean = blank;
    MaskPatch none = TakePatch(blank, ErasedReach(blank));
    EXPECT_TRUE(none.empty);
    none = WidenPatch(blank, none, reach);
    EXPECT_FALSE(none.empty);
    // The rectangle's reach runs from column 28 to 39, so the widened patch is 12 columns wide.
    EXPECT_EQ(none.pixels.columns(), static_cast<std::size_t>(reach.right - reach.left + 1));
    CommitShape(blank, kRectangleTool, far_off, false);
    ASSERT_TRUE(PutPatchBack(blank, none));
    EXPECT_EQ(AllPixels(blank), AllPixels(clean));
}

TEST(MaskPatch, APatchCountsSelectedPixelsAndFitsOnlyItsOwnSize)
{
    const Magick::Image mask = WindowMask(40, 30);
    const MaskPatch patch = TakePatch(mask, ErasedReach(mask));
    // The erased reach holds every selected pixel, so the patch counts as many as the whole mask.
    EXPECT_EQ(CountSelected(patch.pixels), CountSelected(mask));
    EXPECT_TRUE(patch.Holds(patch.pixels));
    // The whole 40 by 30 mask is a different size from the patch, so the patch does not fit it.
    EXPECT_FALSE(patch.Holds(mask));

    Magick::Image other = WindowMask(41, 30);
    const std::vector<Rgb> untouched = AllPixels(other);
    // A mask one column wider is refused and left untouched.
    EXPECT_FALSE(PutPatchBack(other, patch));
    EXPECT_EQ(AllPixels(other), untouched);

    Magick::Image palette = mask;
    palette.classType(Magick::PseudoClass);
    // A palette mask cannot be patched, nor can one with an alpha channel.
    EXPECT_FALSE(PatchableMask(palette));
    Magick::Image transparent = mask;
    transparent.matte(true);
    EXPECT_FALSE(PatchableMask(transparent));
}

TEST(MaskPatch, AnInversionUndoneGivesBackTheBlendedRimToo)
{
    // An ellipse's rim is neither black nor yellow: inverting twice would
    // make it yellow, so the entry keeps those pixels.
    const Magick::Image before = WindowMask(47, 35);
    std::vector<OddPixel> odd;
    // A limit of every pixel in the mask means the search cannot run out of room.
    ASSERT_TRUE(FindOddPixels(before, 47 * 35, odd));
    ASSERT_FALSE(odd.empty());
    Magick::Image mask = before;
    mask.modifyImage();
    const MagickLib::Image* own = mask.constImage();
    // The entry is taken before inverting and keeps the rim pixels that inverting cannot restore.
    const MaskPatch entry = InvertedEntry(mask, odd);
    InvertMaskInPlace(mask, *entry.odd);
    Magick::Image inverted = before;
    InvertMask(inverted);
    // The in-place inversion must match what the InvertMask command gives.
    EXPECT_EQ(AllPixels(mask), AllPixels(inverted)) << "as the command inverts";
    ASSERT_TRUE(PutPatchBack(mask, entry));
    EXPECT_EQ(AllPixels(mask), AllPixels(before));
    EXPECT_EQ(mask.constImage(), own) << "in the mask's own pixels";

    // No more than asked for are listed.
    std::vector<OddPixel> few;
    // A limit one short of the true count fails, and exactly the count succeeds.
    EXPECT_FALSE(FindOddPixels(before, odd.size() - 1, few));
    EXPECT_TRUE(FindOddPixels(before, odd.size(), few));
}
