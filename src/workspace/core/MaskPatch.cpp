#include "workspace/core/MaskPatch.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace workspace {
namespace {

// The inclusive box clipped to columns x rows.
SelectionRect Clipped(long left, long top, long right, long bottom, std::size_t columns, std::size_t rows)
{
    const long last_column = static_cast<long>(columns) - 1, last_row = static_cast<long>(rows) - 1;
    return {static_cast<int>(std::clamp(left, 0L, std::max(last_column, 0L))),
            static_cast<int>(std::clamp(top, 0L, std::max(last_row, 0L))),
            static_cast<int>(std::clamp(right, -1L, last_column)), static_cast<int>(std::clamp(bottom, -1L, last_row))};
}

bool Empty(const SelectionRect& box) { return box.left > box.right || box.top > box.bottom; }

} // namespace

bool PatchableMask(const Magick::Image& mask)
{
    return mask.isValid() && mask.columns() > 0 && mask.rows() > 0 && mask.classType() == Magick::DirectClass &&
           !mask.matte();
}

SelectionRect ShapeReach(int tool, const DragPoints& p, std::size_t columns, std::size_t rows)
{
    // Two pixels beyond what the shape covers: the library's anti-aliased
    // edges reach into the pixels next to it.
    constexpr long kMargin = 2;
    long left = std::min(p.anchor_x, p.end_x), right = std::max(p.anchor_x, p.end_x);
    long top = std::min(p.anchor_y, p.end_y), bottom = std::max(p.anchor_y, p.end_y);
    if (tool == kEllipseTool && !(p.end_x == p.anchor_x && p.end_y == p.anchor_y)) {
        const EllipseShape e = EllipseOf(p);
        left = e.centre_x - e.radius_x;
        right = e.centre_x + e.radius_x;
        top = e.centre_y - e.radius_y;
        bottom = e.centre_y + e.radius_y;
    }
    return Clipped(left - kMargin, top - kMargin, right + kMargin, bottom + kMargin, columns, rows);
}

SelectionRect ErasedReach(const Magick::Image& mask)
{
    const std::size_t columns = mask.columns(), rows = mask.rows();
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
    target.modifyImage();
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
        into.sync();
    }
}

SelectionRect BoxOf(const MaskPatch& patch)
{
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
    if (Empty(box)) return true;
    if (patch.empty) return false;
    const SelectionRect kept = BoxOf(patch);
    return box.left >= kept.left && box.top >= kept.top && box.right <= kept.right && box.bottom <= kept.bottom;
}

MaskPatch WidenPatch(const Magick::Image& mask, const MaskPatch& patch, const SelectionRect& box)
{
    if (PatchCovers(patch, box)) return patch;
    if (patch.empty) return TakePatch(mask, box);
    const SelectionRect kept = BoxOf(patch);
    const SelectionRect both{std::min(kept.left, box.left), std::min(kept.top, box.top),
                             std::max(kept.right, box.right), std::max(kept.bottom, box.bottom)};
    MaskPatch wider = TakePatch(mask, both);
    WritePixels(wider.pixels, patch.pixels, kept.left - both.left, kept.top - both.top);
    return wider;
}

bool PutPatchBack(Magick::Image& mask, const MaskPatch& patch)
{
    if (mask.columns() != patch.mask_columns || mask.rows() != patch.mask_rows) return false;
    if (patch.empty) return true;
    // The patch came from a mask without transparency.
    if (mask.matte()) {
        mask.modifyImage();
        mask.matte(false);
    }
    WritePixels(mask, patch.pixels, patch.left, patch.top);
    return true;
}

} // namespace workspace
