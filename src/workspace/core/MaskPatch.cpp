/*
 * Keeps undo entries for the selection mask: either a cropped box of the mask's old pixels, or,
 * for an inversion, a one-pixel placeholder plus the list of pixels that inverting twice would not
 * restore. A caller sizes the box with ShapeReach or ErasedReach and takes it with TakePatch
 * before changing the mask. WidenPatch grows the box when a later change reaches further, and
 * PutPatchBack undoes the change by writing the box back or, for an inversion, calling
 * UndoInversion. Pixels are read and written row by row through Magick::Pixels views, and a row
 * that cannot be read or written throws std::runtime_error.
 */
#include "workspace/core/MaskPatch.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace workspace {
namespace {

// The inclusive box clipped to columns x rows.
SelectionRect Clipped(long left, long top, long right, long bottom, std::size_t columns, std::size_t rows)
{
    // A box wholly outside stays empty: its left beyond its right.
    const long width = static_cast<long>(columns), height = static_cast<long>(rows);
    // Left and top clamp to 0..size, and right and bottom to -1..size-1, so the box stays
    // inclusive and inside the mask. In a mask 100 wide, a box from -10 to -5 becomes 0 to -1, and
    // one from 150 to 160 becomes 100 to 99; both are empty.
    return {static_cast<int>(std::clamp(left, 0L, width)), static_cast<int>(std::clamp(top, 0L, height)),
            static_cast<int>(std::clamp(right, -1L, width - 1)), static_cast<int>(std::clamp(bottom, -1L, height - 1))};
}

// An inclusive box with left equal to right holds one column, so only left > right or top > bottom
// means no pixel.
bool Empty(const SelectionRect& box) { return box.left > box.right || box.top > box.bottom; }

} // namespace

bool PatchableMask(const Magick::Image& mask)
{
    // A mask without columns or rows is refused because TakePatch crops at least one pixel, even
    // for an empty box.
    return mask.isValid() && mask.columns() > 0 && mask.rows() > 0 && mask.classType() == Magick::DirectClass &&
           !mask.matte();
}

SelectionRect ShapeReach(int tool, const DragPoints& p, std::size_t columns, std::size_t rows)
{
    // Two pixels beyond the shape's own box: room for the library's
    // rounding at the shape's edges (it stays inside the box today).
    constexpr long kMargin = 2;
    long left = std::min(p.anchor_x, p.end_x), right = std::max(p.anchor_x, p.end_x);
    long top = std::min(p.anchor_y, p.end_y), bottom = std::max(p.anchor_y, p.end_y);
    // A drag that ends where it starts keeps the one-pixel box of its points. Otherwise the reach
    // is the ellipse's centre plus or minus its radius on each axis, not the box of the drag
    // points.
    if (tool == kEllipseTool && !(p.end_x == p.anchor_x && p.end_y == p.anchor_y)) {
        const EllipseShape e = EllipseOf(p);
        left = e.centre_x - e.radius_x;
        right = e.centre_x + e.radius_x;
        top = e.centre_y - e.radius_y;
        bottom = e.centre_y + e.radius_y;
    }
    // Example: with another tool, anchor (10, 10) and end (20, 15) give 8..22 by 8..17 before
    // clipping.
    return Clipped(left - kMargin, top - kMargin, right + kMargin, bottom + kMargin, columns, rows);
}

SelectionRect ErasedReach(const Magick::Image& mask)
{
    const std::size_t columns = mask.columns(), rows = mask.rows();
    // The box starts empty (left at columns, right at -1), so the first row with a differing pixel
    // sets every bound; a mask with no such pixel returns it as it is.
    SelectionRect box{static_cast<int>(columns), static_cast<int>(rows), -1, -1};
    if (columns == 0 || rows == 0) return box;
    const Magick::Color background = mask.backgroundColor();
    const Magick::Quantum r = background.redQuantum(), g = background.greenQuantum(), b = background.blueQuantum();
    Magick::Image shared = mask; // shares the pixels; the view only reads
    Magick::Pixels view(shared);
    for (std::size_t y = 0; y < rows; ++y) {
        const Magick::PixelPacket* row = view.getConst(0, static_cast<long>(y), columns, 1);
        if (!row) throw std::runtime_error("Cannot read the selection mask");
        std::size_t first = columns, last = 0;
        for (std::size_t x = 0; x < columns; ++x)
            if (row[x].red != r || row[x].green != g || row[x].blue != b) {
                first = std::min(first, x);
                last = x;
            }
        if (first == columns) continue;
        box.left = std::min(box.left, static_cast<int>(first));
        box.right = std::max(box.right, static_cast<int>(last));
        box.top = std::min(box.top, static_cast<int>(y));
        // Rows are scanned top down, so the last differing row seen is the bottom, with no max
        // needed.
        box.bottom = static_cast<int>(y);
    }
    return box;
}

namespace {

// Copies `source` into `target` with its top left at (left, top), in the
// target's own pixels.
void WritePixels(Magick::Image& target, const Magick::Image& source, long left, long top)
{
    const std::size_t columns = source.columns(), rows = source.rows();
    // modifyImage gives the target pixels of its own before they are written, so an image that
    // shared them, such as an undo slot, keeps its content.
    target.modifyImage();
    // Pixel packets are written directly, so a palette image is turned into DirectClass first.
    if (target.classType() != Magick::DirectClass) target.classType(Magick::DirectClass);
    Magick::Image shared = source; // shares the pixels; the view only reads
    Magick::Pixels from(shared);
    Magick::Pixels into(target);
    for (std::size_t y = 0; y < rows; ++y) {
        const Magick::PixelPacket* row = from.getConst(0, static_cast<long>(y), columns, 1);
        if (!row) throw std::runtime_error("Cannot read the selection mask");
        Magick::PixelPacket* to = into.get(left, top + static_cast<long>(y), columns, 1);
        if (!to) throw std::runtime_error("Cannot write the selection mask");
        std::copy(row, row + columns, to);
        // Each row is synced before the next one is fetched; a failure throws with the earlier
        // rows already written.
        into.sync();
    }
}

SelectionRect BoxOf(const MaskPatch& patch)
{
    // Example: a 4 x 3 patch at (5, 5) covers 5..8 by 5..7.
    return {static_cast<int>(patch.left), static_cast<int>(patch.top),
            static_cast<int>(patch.left + static_cast<long>(patch.pixels.columns()) - 1),
            static_cast<int>(patch.top + static_cast<long>(patch.pixels.rows()) - 1)};
}

} // namespace

MaskPatch TakePatch(const Magick::Image& mask, const SelectionRect& wanted)
{
    const bool empty = Empty(wanted);
    // A box with nothing in it keeps one pixel, which it never puts back.
    const SelectionRect box = empty ? SelectionRect{0, 0, 0, 0} : wanted;
    MagickLib::RectangleInfo area{static_cast<unsigned long>(box.right - box.left + 1),
                                  static_cast<unsigned long>(box.bottom - box.top + 1), box.left, box.top};
    MagickLib::ExceptionInfo exception;
    MagickLib::GetExceptionInfo(&exception);
    MagickLib::Image* cropped = MagickLib::CropImage(mask.constImage(), &area, &exception);
    MagickLib::DestroyExceptionInfo(&exception);
    if (!cropped) throw std::bad_alloc();
    MaskPatch patch;
    patch.pixels = Magick::Image(cropped);
    RequireReadablePixels(patch.pixels);
    // Any crop that is not of the asked size throws here, like a failed allocation.
    if (patch.pixels.columns() != area.width || patch.pixels.rows() != area.height) throw std::bad_alloc();
    patch.pixels.fillColor(mask.fillColor());
    patch.left = box.left;
    patch.top = box.top;
    patch.mask_columns = mask.columns();
    patch.mask_rows = mask.rows();
    patch.empty = empty;
    return patch;
}

bool PatchCovers(const MaskPatch& patch, const SelectionRect& box)
{
    // An inversion's entry holds no box, so it covers nothing. An empty box is covered by any
    // other patch, even an empty one, and an empty patch covers no non-empty box.
    if (patch.inverted) return false;
    if (Empty(box)) return true;
    if (patch.empty) return false;
    const SelectionRect kept = BoxOf(patch);
    return box.left >= kept.left && box.top >= kept.top && box.right <= kept.right && box.bottom <= kept.bottom;
}

MaskPatch WidenPatch(const Magick::Image& mask, const MaskPatch& patch, const SelectionRect& box)
{
    if (patch.inverted) throw std::invalid_argument("An inversion's entry keeps no box.");
    if (PatchCovers(patch, box)) return patch;
    if (patch.empty) return TakePatch(mask, box);
    const SelectionRect kept = BoxOf(patch);
    // Example: kept (5, 5)-(9, 9) and box (8, 2)-(12, 6) give (5, 2)-(12, 9).
    const SelectionRect both{std::min(kept.left, box.left), std::min(kept.top, box.top),
                             std::max(kept.right, box.right), std::max(kept.bottom, box.bottom)};
    // The whole union is read from the mask first and the old pixels are then written over their
    // part (at offset (0, 3) in the example), because the mask may already have changed there and
    // only the patch still holds how it was.
    MaskPatch wider = TakePatch(mask, both);
    WritePixels(wider.pixels, patch.pixels, kept.left - both.left, kept.top - both.top);
    return wider;
}

bool FindOddPixels(const Magick::Image& mask, std::size_t most, std::vector<OddPixel>& odd)
{
    odd.clear();
    const std::size_t columns = mask.columns(), rows = mask.rows();
    const Magick::PixelPacket yellow = Magick::Color("yellow"), black = Magick::Color("black");
    const auto same = [](const Magick::PixelPacket& a, const Magick::PixelPacket& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    };
    Magick::Image shared = mask; // shares the pixels; the view only reads
    Magick::Pixels view(shared);
    for (std::size_t y = 0; y < rows; ++y) {
        const Magick::PixelPacket* row = view.getConst(0, static_cast<long>(y), columns, 1);
        if (!row) throw std::runtime_error("Cannot read the selection mask");
        for (std::size_t x = 0; x < columns; ++x) {
            if (same(row[x], black) || same(row[x], yellow)) continue;
            // The scan stops at the first pixel beyond `most`, so false means at least most + 1
            // odd pixels; with most 0, any odd pixel gives false.
            if (odd.size() == most) return false;
            // The index is y x columns + x, so the list comes out in ascending order, grouped by
            // row.
            odd.push_back({static_cast<std::uint64_t>(y) * columns + x, row[x]});
        }
    }
    return true;
}

namespace {

// Writes the odd pixels back into the mask's view, row by row.
void PutOddPixelsBack(Magick::Pixels& view, std::size_t columns, const std::vector<OddPixel>& odd)
{
    std::size_t i = 0;
    while (i < odd.size()) {
        const std::uint64_t y = odd[i].index / columns;
        Magick::PixelPacket* row = view.get(0, static_cast<long>(y), columns, 1);
        if (!row) throw std::runtime_error("Cannot write the selection mask");
        // Consecutive entries of one row share a single fetch and sync; with the ordering of
        // FindOddPixels, each row is fetched once.
        for (; i < odd.size() && odd[i].index / columns == y; ++i) row[odd[i].index % columns] = odd[i].value;
        view.sync();
    }
}

} // namespace

void InvertMaskInPlace(Magick::Image& mask, const std::vector<OddPixel>& odd)
{
    const std::size_t columns = mask.columns(), rows = mask.rows();
    if (columns == 0 || rows == 0) return;
    mask.modifyImage();
    if (mask.classType() != Magick::DirectClass) mask.classType(Magick::DirectClass);
    const Magick::PixelPacket yellow = Magick::Color("yellow"), black = Magick::Color("black");
    Magick::Pixels view(mask);
    const auto invert_row = [&](std::size_t y) {
        Magick::PixelPacket* row = view.get(0, static_cast<long>(y), columns, 1);
        if (!row) return false;
        for (std::size_t x = 0; x < columns; ++x) {
            const bool was_black = row[x].red == black.red && row[x].green == black.green && row[x].blue == black.blue;
            // Black becomes yellow and every other colour becomes black, odd pixels included.
            // Inverting twice therefore turns an odd pixel yellow, and only the odd list can
            // restore it.
            row[x] = was_black ? yellow : black;
        }
        view.sync();
        return true;
    };
    for (std::size_t y = 0; y < rows; ++y) {
        if (invert_row(y)) continue;
        // Inverting rows 0..y-1 again restores their black and yellow pixels; the odd list
        // restores the rest.
        for (std::size_t done = 0; done < y; ++done) invert_row(done);
        // Odd pixels in row y and below were never changed, so writing them again leaves them as
        // they are.
        PutOddPixelsBack(view, columns, odd);
        throw std::runtime_error("Cannot write the selection mask");
    }
}

MaskPatch InvertedEntry(const Magick::Image& mask, std::vector<OddPixel> odd)
{
    // {1, 1, 0, 0} is empty, so TakePatch crops the one-pixel placeholder. The entry then has
    // valid pixels for Holds and records the mask's size for PutPatchBack's check.
    MaskPatch entry = TakePatch(mask, SelectionRect{1, 1, 0, 0});
    entry.empty = false;
    entry.inverted = true;
    // Copies of the entry share this one list, and its bytes count in Bytes through OddBytes.
    entry.odd = std::make_shared<const std::vector<OddPixel>>(std::move(odd));
    return entry;
}

void UndoInversion(Magick::Image& mask, const MaskPatch& inversion)
{
    static const std::vector<OddPixel> none;
    // An entry without a list puts nothing back.
    const std::vector<OddPixel>& odd = inversion.odd ? *inversion.odd : none;
    // Inverted, the odd pixels are black: inverted again they are yellow
    // until they are put back.
    InvertMaskInPlace(mask, {});
    Magick::Pixels view(mask);
    PutOddPixelsBack(view, mask.columns(), odd);
}

bool PutPatchBack(Magick::Image& mask, const MaskPatch& patch)
{
    // A mask resized since the patch was taken would put the box in the wrong place, so nothing is
    // written.
    if (mask.columns() != patch.mask_columns || mask.rows() != patch.mask_rows) return false;
    if (patch.inverted) {
        UndoInversion(mask, patch);
        return true;
    }
    // An empty patch stands for a change that touched nothing, so there is nothing to write.
    if (patch.empty) return true;
    // The patch came from a mask without transparency.
    if (mask.matte()) {
        // modifyImage comes first so that dropping transparency does not reach other images
        // sharing these pixels.
        mask.modifyImage();
        mask.matte(false);
    }
    WritePixels(mask, patch.pixels, patch.left, patch.top);
    return true;
}

} // namespace workspace
