#pragma once
// The undo history of an image window: its ring of ten slots (UndoRing's
// arithmetic) and the mask entries that keep less than the whole mask. An
// entry recorded before a change of the selection first shares the mask's
// pixels; before a change that can touch only a box of the mask it keeps that
// box alone (a MaskPatch), and an Invert done in the mask's own pixels keeps
// nothing but the inversion, so the change writes into the mask instead of
// copying all of it first. Which slot still shares the mask, widening the
// newest box, putting a box back and taking a recording back all live here.
#include "workspace/core/MaskPatch.h"
#include "workspace/core/SelectionShapes.h"
#include "workspace/core/UndoRing.h"

#include <Magick++.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace workspace {

inline constexpr int kUndoSlots = 10;

// Bytes a list of odd pixels may take per entry while it grows (a vector's
// capacity reaches twice its size).
inline constexpr std::uint64_t kOddPixelGrowthBytes = 2 * sizeof(OddPixel);

// The part of the history that does not depend on the descriptions' text.
class MaskUndoSlots {
public:
    std::array<Magick::Image, kUndoSlots> images;
    std::array<int, kUndoSlots> kinds{};
    int count = 0;
    int top = -1;
    int capacity = kUndoSlots;
    // Mask entries that keep only a box (or an inversion); each stands for its
    // slot while the slot holds its pixels. A box of a slot written since
    // stays until the next recording, so that taking that recording back
    // finds it.
    std::array<MaskPatch, kUndoSlots> patches;

    // Before a change of the mask that can touch only the box `reach` gives:
    // every mask entry still sharing the mask's pixels keeps that box alone,
    // and the newest entry, when it keeps a box already, widens it to hold
    // that one too (an inversion's entry becomes the whole mask as it was).
    // `reach` is asked at most once. True when an entry changed.
    bool NarrowMaskEntries(const Magick::Image& mask, const std::function<SelectionRect()>& reach);

    // Calls visit(slot, newest) for each valid mask entry still sharing the
    // mask's pixels, newest first.
    void ForEachEntrySharing(const Magick::Image& mask, const std::function<void(std::size_t, bool)>& visit) const;

    // What the history holds in memory: every snapshot, valid or not yet
    // overwritten, and the boxes kept for slots written since.
    std::uint64_t Bytes() const;

protected:
    // Boxes whose slots were written since need no keeping any more.
    void ForgetStaleBoxes();
    // When the newest entry keeps a box: puts it back into the mask's own
    // pixels and lets its slot stand for the whole mask as undone (no
    // selection when the mask is not of the box's size). The slot, else -1.
    int PutNewestBoxBack(Magick::Image& mask);
    // The entries an inversion of the mask leaves: the newest entry (just
    // recorded) undoes it, the older ones sharing the mask have nothing to
    // put back. Both are made before anything changes; false, nothing
    // recorded, when the mask cannot be inverted in place or the odd pixels
    // would take more than `bytes_left`.
    static bool PrepareInversion(const Magick::Image& mask, std::uint64_t bytes_left, MaskPatch& inversion,
                                 MaskPatch& nothing);
    void UseInversionEntries(const Magick::Image& mask, const MaskPatch& inversion, const MaskPatch& nothing);
};

template <class Text>
class UndoHistory : public MaskUndoSlots {
public:
    std::array<Text, kUndoSlots> captions;

    // What a recording replaced: the ring's trace and the boxes of the slots
    // it wrote, so that taking it back brings those entries back whole.
    struct Trace {
        UndoTrace<Magick::Image, Text> ring;
        std::array<MaskPatch, 2> patches;
    };

    // Records before a change: kind 0 the mask, 1 the picture, 2 both.
    Trace Record(int kind, const Text& description, const Magick::Image& mask, const Magick::Image& picture)
    {
        ForgetStaleBoxes();
        Trace trace;
        trace.ring = Ring().Record(kind, description, mask, picture);
        for (int i = 0; i < trace.ring.written; ++i)
            trace.patches[static_cast<std::size_t>(i)] = patches[Slot(trace.ring.positions[static_cast<std::size_t>(i)])];
        return trace;
    }

    // Takes back the recording of `trace` for a change that never happened:
    // the ring, its oldest entries and their boxes included, is as it was
    // before it. Nothing may be recorded or undone in between.
    void TakeBack(const Trace& trace)
    {
        Ring().TakeBack(trace.ring);
        for (int i = trace.ring.written - 1; i >= 0; --i)
            patches[Slot(trace.ring.positions[static_cast<std::size_t>(i)])] = trace.patches[static_cast<std::size_t>(i)];
    }

    // Undoes the newest entry (both halves of a both-snapshot); a box or an
    // inversion goes back into the mask's own pixels.
    UndoOutcome StepBack(Magick::Image& mask, Magick::Image& picture)
    {
        const int patched = PutNewestBoxBack(mask);
        const UndoOutcome outcome = Ring().StepBack(mask, picture);
        // Undone, the slot would only share the mask's pixels and make the
        // next change copy them.
        if (outcome.undone && patched >= 0) images[Slot(patched)] = Magick::Image();
        return outcome;
    }

    using Inverter = std::function<void(Magick::Image&, const std::vector<OddPixel>&)>;

    // Invert selection in the mask's own pixels: the entry recorded
    // (`description`) undoes it by inverting again, the odd pixels kept
    // beside it. False, with the history and the mask as they were, for a
    // mask that cannot be inverted in place, for odd pixels of more than a
    // quarter of the mask or than `bytes_left` can hold, or when `invert`
    // fails (it leaves the mask as it was when it throws).
    bool InvertInPlace(Magick::Image& mask, const Text& description, std::uint64_t bytes_left,
                       const Inverter& invert = InvertMaskInPlace)
    {
        MaskPatch inversion, nothing;
        if (!PrepareInversion(mask, bytes_left, inversion, nothing)) return false;
        const Trace trace = Record(kUndoMask, description, mask, mask);
        UseInversionEntries(mask, inversion, nothing);
        try {
            invert(mask, *inversion.odd);
        } catch (const std::exception&) {
            // The older entries hold nothing to put back for a mask that is
            // as it was.
            TakeBack(trace);
            return false;
        }
        return true;
    }

    bool Empty() const { return count == 0; }
    // The Undo command's caption: names the entry the next undo reverts.
    Text ActionCaption() const
    {
        if (count == 0) return Text("Undo");
        return Text("Undo ") + captions[Slot(top)];
    }

private:
    static std::size_t Slot(int position) { return static_cast<std::size_t>(position); }
    UndoRingRef<Magick::Image, Text, kUndoSlots> Ring() { return {images, kinds, captions, count, top, capacity}; }
};

} // namespace workspace
