#pragma once
// The undo ring of an image window: a cycle of slots holding snapshots of
// the selection mask and of the picture, newest at `top`, `count` of them
// valid. A both-snapshot takes two consecutive slots, mask first, picture
// second. The ring works on storage that the window owns (its arrays and
// counters), so the window keeps its members and the arithmetic lives here
// once, testable with any snapshot and text type.
#include <array>
#include <cstddef>

namespace workspace {

// What a slot holds.
enum UndoKind : int { kUndoMask = 0, kUndoPicture = 1, kUndoBoth = 2, kUndoStepBack = 3 };

// What an undo did.
struct UndoOutcome {
    bool undone = false;           // false: the ring was empty, nothing changed
    bool picture_restored = false;
    bool mask_restored = false;
    // The picture half of a both-snapshot whose mask half had been
    // overwritten: only the picture came back.
    bool mask_half_lost = false;
};

// What a recording replaced: the counters and each slot it wrote, with what
// that slot held before. Once the ring is full those are its oldest entries,
// so taking a recording back must put them back, not only the counters.
template <class Snapshot, class Text>
struct UndoTrace {
    int count = 0;
    int top = -1;
    int written = 0; // slots the recording wrote: 0, 1 or 2, in this order
    std::array<int, 2> positions{};
    std::array<Snapshot, 2> images{};
    std::array<int, 2> kinds{};
    std::array<Text, 2> captions{};
};

template <class Snapshot, class Text, std::size_t N>
class UndoRingRef {
public:
    UndoRingRef(std::array<Snapshot, N>& images, std::array<int, N>& kinds, std::array<Text, N>& captions,
                int& count, int& top, int capacity)
        : images_(images), kinds_(kinds), captions_(captions), count_(count), top_(top),
          capacity_(capacity >= 1 && capacity <= static_cast<int>(N) ? capacity : static_cast<int>(N))
    {
    }

    using Trace = UndoTrace<Snapshot, Text>;

    // Records before a change: kind 0 the mask, 1 the picture, 2 both (two
    // entries, mask then picture, with the same description); any other kind
    // records nothing. Snapshots are assignments: the library shares pixels
    // until the live image changes. The trace is what TakeBack needs.
    Trace Record(int kind, const Text& description, const Snapshot& mask, const Snapshot& picture)
    {
        Trace trace;
        trace.count = count_;
        trace.top = top_;
        if (kind == kUndoBoth) {
            images_[Advance(kind, description, trace)] = mask;
            images_[Advance(kind, description, trace)] = picture;
        } else if (kind == kUndoMask) {
            images_[Advance(kind, description, trace)] = mask;
        } else if (kind == kUndoPicture) {
            images_[Advance(kind, description, trace)] = picture;
        }
        return trace;
    }

    // Puts the ring back as it was before the recording that gave `trace`,
    // for a change that never happened. Only valid while nothing else has
    // been recorded or undone since.
    void TakeBack(const Trace& trace)
    {
        for (int i = trace.written - 1; i >= 0; --i) {
            const int slot = trace.positions[static_cast<std::size_t>(i)];
            images_[static_cast<std::size_t>(slot)] = trace.images[static_cast<std::size_t>(i)];
            kinds_[static_cast<std::size_t>(slot)] = trace.kinds[static_cast<std::size_t>(i)];
            captions_[static_cast<std::size_t>(slot)] = trace.captions[static_cast<std::size_t>(i)];
        }
        count_ = trace.count;
        top_ = trace.top;
    }

    // Undoes the newest entry (both halves of a both-snapshot).
    UndoOutcome StepBack(Snapshot& mask, Snapshot& picture)
    {
        UndoOutcome outcome;
        if (count_ <= 0) return outcome;
        outcome.undone = true;
        --count_;
        switch (kinds_[top_]) {
        case kUndoMask:
            mask = images_[top_];
            outcome.mask_restored = true;
            --top_;
            break;
        case kUndoBoth:
            picture = images_[top_];
            outcome.picture_restored = true;
            --top_;
            if (count_ == 0) {
                // The mask half was the oldest slot and a newer recording
                // took it: the slot before now belongs to a newer entry.
                outcome.mask_half_lost = true;
                break;
            }
            --count_;
            if (top_ < 0) top_ = capacity_ - 1;
            mask = images_[top_];
            outcome.mask_restored = true;
            --top_;
            break;
        default:
            picture = images_[top_];
            outcome.picture_restored = true;
            --top_;
            break;
        }
        if (top_ < 0) top_ = capacity_ - 1;
        return outcome;
    }

    bool Empty() const { return count_ == 0; }
    // The Undo command's caption: names the entry the next undo reverts.
    Text ActionCaption() const
    {
        if (count_ == 0) return Text("Undo");
        return Text("Undo ") + captions_[top_];
    }

private:
    int Advance(int kind, const Text& description, Trace& trace)
    {
        ++top_;
        ++count_;
        if (top_ >= capacity_) top_ = 0;
        if (count_ > capacity_) count_ = capacity_;
        const auto saved = static_cast<std::size_t>(trace.written++);
        trace.positions[saved] = top_;
        trace.images[saved] = images_[top_];
        trace.kinds[saved] = kinds_[top_];
        trace.captions[saved] = captions_[top_];
        kinds_[top_] = kind;
        captions_[top_] = description;
        return top_;
    }

    std::array<Snapshot, N>& images_;
    std::array<int, N>& kinds_;
    std::array<Text, N>& captions_;
    int& count_;
    int& top_;
    int capacity_;
};

} // namespace workspace
