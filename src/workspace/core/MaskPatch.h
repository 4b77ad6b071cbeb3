#pragma once
// Undo entries of a box of the selection mask. A change that can touch only
// a box of the mask (a shape drawn into it, a clear of a selection that
// covers part of it) keeps the box as it was, not the whole mask: the mask
// is then changed in its own pixels, without the copy of every pixel that an
// entry sharing them would force first.
#include "workspace/core/ImageDocument.h"
#include "workspace/core/MemoryBudget.h"
#include "workspace/core/SelectionShapes.h"

#include <Magick++.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace workspace {

// A mask pixel that is neither "black" nor "yellow" (the blended rim of an
// ellipse, say), by its place in the mask, row by row.
struct OddPixel {
    std::uint64_t index = 0;
    Magick::PixelPacket value{};
};

struct MaskPatch {
    Magick::Image pixels;       // the box as it was; its own pixels
    long left = 0, top = 0;     // where the box lies in the mask
    std::size_t mask_columns = 0, mask_rows = 0; // the mask's size then
    bool empty = false;         // no box: the change could touch nothing
    bool inverted = false;      // no box: the change inverted the whole mask
    // For an inversion: the pixels that inverting twice does not give back.
    std::shared_ptr<const std::vector<OddPixel>> odd;

    // Whether an undo slot holds this patch (the slot's image is its pixels).
    bool Holds(const Magick::Image& slot) const
    {
        return pixels.isValid() && mask_columns > 0 && slot.constImage() == pixels.constImage();
    }
    std::uint64_t Bytes() const
    {
        return (pixels.isValid() ? PictureBytes(pixels.columns(), pixels.rows()) : 0) + OddBytes();
    }
    // What the list of odd pixels holds.
    std::uint64_t OddBytes() const
    {
        return odd ? static_cast<std::uint64_t>(odd->capacity()) * sizeof(OddPixel) : 0;
    }
};

// Whether a box of the mask can stand for it in an undo entry: a mask of
// colours of its own (no palette) without transparency, so that its pixels'
// red, green and blue are all there is to put back.
bool PatchableMask(const Magick::Image& mask);

// The box a shape drawn with `tool` between the points (as CommitShape draws
// it) can change, widened by two pixels for the library's anti-aliasing and
// clipped to a mask of columns x rows; left > right when nothing can change.
SelectionRect ShapeReach(int tool, const DragPoints& points, std::size_t columns, std::size_t rows);

// The box of the pixels an erase to the mask's background colour changes:
// every pixel that differs from it; left > right when none does.
SelectionRect ErasedReach(const Magick::Image& mask);

// The box's pixels copied out of the mask, with the mask's fill colour (what
// "selected" means in it). Throws std::bad_alloc when they cannot be copied.
MaskPatch TakePatch(const Magick::Image& mask, const SelectionRect& box);

// Whether the patch keeps every pixel of the box.
bool PatchCovers(const MaskPatch& patch, const SelectionRect& box);

// The patch widened to hold `box` too: the pixels it keeps stay, those it
// gains are the mask's (as they are until the change that needs them).
MaskPatch WidenPatch(const Magick::Image& mask, const MaskPatch& patch, const SelectionRect& box);

// The mask's pixels that are neither "black" nor "yellow", in `odd`; false
// when there are more than `most` (they are then not all listed). Every
// other pixel comes back when the mask is inverted twice.
bool FindOddPixels(const Magick::Image& mask, std::size_t most, std::vector<OddPixel>& odd);

// Inverts the mask as InvertMask does, in its own pixels when nothing else
// holds them. A row it cannot write leaves the mask as it was (the rows done
// are inverted back and the odd pixels, those of FindOddPixels, put back)
// and throws.
void InvertMaskInPlace(Magick::Image& mask, const std::vector<OddPixel>& odd);

// The entry of an inversion of the mask whose odd pixels are `odd`: undone
// by inverting again and putting them back.
MaskPatch InvertedEntry(const Magick::Image& mask, std::vector<OddPixel> odd);

// What undoing an inversion's entry gives: the mask inverted again, its odd
// pixels put back, in its own pixels when nothing else holds them.
void UndoInversion(Magick::Image& mask, const MaskPatch& inversion);

// Writes the patch's pixels back into the mask (inverts it again for an
// inversion's entry) at their place, in the
// mask's own pixels when nothing else holds them. False, and the mask as it
// was, when the mask's size is not the one the patch was taken from.
bool PutPatchBack(Magick::Image& mask, const MaskPatch& patch);

} // namespace workspace
