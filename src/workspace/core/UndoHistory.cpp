#include "workspace/core/UndoHistory.h"

#include <optional>

namespace workspace {

bool MaskUndoSlots::NarrowMaskEntries(const Magick::Image& mask, const std::function<SelectionRect()>& reach)
{
    if (!PatchableMask(mask)) return false;
    std::optional<SelectionRect> box;
    const auto wanted = [&] {
        if (!box) box = reach();
        return *box;
    };
    bool changed = false;
    // Until the next entry every change must lie in the box the newest one
    // puts back: a change beyond it widens the box first.
    if (count > 0 && top >= 0) {
        const auto slot = static_cast<std::size_t>(top);
        MaskPatch& newest = patches[slot];
        if (kinds[slot] == kUndoMask && newest.Holds(images[slot]) && newest.inverted) {
            // An inversion's entry keeps no box: it becomes the whole mask as it was.
            Magick::Image before = mask;
            UndoInversion(before, newest);
            images[slot] = before;
            newest = MaskPatch();
            changed = true;
        } else if (kinds[slot] == kUndoMask && newest.Holds(images[slot]) && !PatchCovers(newest, wanted())) {
            MaskPatch wider = WidenPatch(mask, newest, wanted());
            images[slot] = wider.pixels;
            newest = std::move(wider);
            changed = true;
        }
    }
    std::optional<MaskPatch> patch;
    ForEachEntrySharing(mask, [&](std::size_t slot, bool) {
        // One box for all of them: they hold the same pixels.
        if (!patch) patch = TakePatch(mask, wanted());
        images[slot] = patch->pixels;
        patches[slot] = *patch;
        changed = true;
    });
    return changed;
}

void MaskUndoSlots::ForEachEntrySharing(const Magick::Image& mask,
                                        const std::function<void(std::size_t, bool)>& visit) const
{
    for (int i = 0; i < count; ++i) {
        const auto slot = static_cast<std::size_t>((top - i + 2 * capacity) % capacity);
        if (kinds[slot] == kUndoMask && images[slot].constImage() == mask.constImage()) visit(slot, i == 0);
    }
}

std::uint64_t MaskUndoSlots::Bytes() const
{
    std::uint64_t bytes = 0;
    // Once the window's picture or mask has changed, each snapshot holds
    // pixels of its own.
    for (const Magick::Image& snapshot : images) bytes += PictureBytes(snapshot.columns(), snapshot.rows());
    // A box kept for a slot written since, until the next recording; the
    // slot's own box is its snapshot, an inversion's odd pixels beside it.
    for (std::size_t i = 0; i < patches.size(); ++i)
        bytes += patches[i].Holds(images[i]) ? patches[i].OddBytes() : patches[i].Bytes();
    return bytes;
}

void MaskUndoSlots::ForgetStaleBoxes()
{
    for (std::size_t i = 0; i < patches.size(); ++i)
        if (!patches[i].Holds(images[i])) patches[i] = MaskPatch();
}

int MaskUndoSlots::PutNewestBoxBack(Magick::Image& mask)
{
    if (count <= 0 || top < 0) return -1;
    const auto slot = static_cast<std::size_t>(top);
    if (kinds[slot] != kUndoMask || !patches[slot].Holds(images[slot])) return -1;
    // A mask of another size than the box's (never after an entry's own
    // change): the selection goes, as a mismatched one does after an undo.
    const bool fits = PutPatchBack(mask, patches[slot]);
    images[slot] = fits ? mask : Magick::Image();
    patches[slot] = MaskPatch();
    return top;
}

bool MaskUndoSlots::PrepareInversion(const Magick::Image& mask, std::uint64_t bytes_left, MaskPatch& inversion,
                                     MaskPatch& nothing)
{
    if (!PatchableMask(mask)) return false;
    // The pixels inverting twice does not give back (an ellipse's blended
    // rim) are kept beside the entry; with more of them than a quarter of
    // the mask, a copy of the mask is the smaller entry. The list counts in
    // the budget before it is made.
    const std::uint64_t quarter = static_cast<std::uint64_t>(mask.columns()) * mask.rows() / 4;
    const auto most = static_cast<std::size_t>(std::min(quarter, bytes_left / kOddPixelGrowthBytes));
    std::vector<OddPixel> odd;
    // At a limit the command works on a copy and says why it fails.
    try {
        if (!FindOddPixels(mask, most, odd)) return false;
        inversion = InvertedEntry(mask, std::move(odd));
        nothing = TakePatch(mask, SelectionRect{1, 1, 0, 0});
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void MaskUndoSlots::UseInversionEntries(const Magick::Image& mask, const MaskPatch& inversion,
                                        const MaskPatch& nothing)
{
    ForEachEntrySharing(mask, [&](std::size_t slot, bool newest) {
        const MaskPatch& entry = newest ? inversion : nothing;
        images[slot] = entry.pixels;
        patches[slot] = entry;
    });
}

} // namespace workspace
