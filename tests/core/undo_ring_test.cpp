/*
 * Tests the undo ring through a small Window that holds texts for its mask and picture and records
 * a command's kind before changing what that kind covers. Ring() builds a fresh UndoRingRef over
 * the Window's own arrays and counters on each call, and the tests read those fields directly
 * after it records or steps back. Because Window keeps everything by value, copying a Window takes
 * a whole snapshot of the ring to compare against. The checks cover wrapping past ten slots,
 * both-snapshots taking two slots, a both-snapshot whose mask half was overwritten, unknown kinds,
 * and recordings taken back.
 */
#include "workspace/core/UndoRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <string>
#include <vector>

using workspace::UndoOutcome;
using workspace::UndoRingRef;

namespace {

// The expected tops below assume ten slots: slot 9 wraps to slot 0.
constexpr int kCapacity = 10;

std::string Numbered(const char* prefix, int n) { return std::string(prefix).append(std::to_string(n)); }

// A window's document and ring, with texts standing in for pictures. A
// command records its kind, then changes what that kind covers.
struct Window {
    // "m0" and "p0" are what undoing back to an empty ring must give again.
    std::string mask = "m0";
    std::string picture = "p0";
    std::array<std::string, kCapacity> images;
    std::array<int, kCapacity> kinds{};
    std::array<std::string, kCapacity> captions;
    int count = 0;
    // -1 until the first recording, which lands in slot 0; undoing back to empty leaves top one
    // slot behind the first entry, for example 9, not -1.
    int top = -1;

    // Each call binds to these fields, so a command's changes show in count, top and the arrays
    // right away.
    UndoRingRef<std::string, std::string, kCapacity> Ring()
    {
        return {images, kinds, captions, count, top, kCapacity};
    }
    void Command(int kind, const std::string& name)
    {
        // Recorded before the change, so the entry holds the state the command found, which is
        // what undoing it brings back.
        Ring().Record(kind, name, mask, picture);
        // Kind 0 changes the mask, 1 the picture, 2 both.
        if (kind == 0 || kind == 2) mask = "M:" + name;
        if (kind == 1 || kind == 2) picture = "P:" + name;
    }
    UndoOutcome Undo() { return Ring().StepBack(mask, picture); }
    std::string Caption() { return Ring().ActionCaption(); }
};

// The state expected after the step; result is checked for undos only, and the other fields are
// checked after every step.
struct Step {
    char op;        // 'C' command, 'U' undo
    int kind;       // for a command
    const char* name;
    bool result;    // an undo's result
    int count, top;
    const char* caption;
    const char* mask;
    const char* picture;
};

struct Scenario {
    const char* title;
    int filler_commands;  // picture commands "f1", "f2", ... run first
    std::vector<Step> steps;
};

void RunScenario(const Scenario& scenario)
{
    Window w;
    // Fillers are picture commands, so the mask stays "m0" and each filler takes one slot.
    for (int i = 1; i <= scenario.filler_commands; ++i) w.Command(1, Numbered("f", i));
    int index = 0;
    for (const Step& step : scenario.steps) {
        // Names the scenario and step index in any failure below.
        SCOPED_TRACE(std::string(scenario.title) + ", step " + std::to_string(index++));
        if (step.op == 'C') {
            w.Command(step.kind, step.name);
        } else {
            EXPECT_EQ(w.Undo().undone, step.result);
        }
        EXPECT_EQ(w.count, step.count);
        EXPECT_EQ(w.top, step.top);
        EXPECT_EQ(w.Caption(), step.caption);
        EXPECT_EQ(w.mask, step.mask);
        EXPECT_EQ(w.picture, step.picture);
    }
}

} // namespace

// Count stops at 10 while top is (i - 1) % 10, so the eleventh command wraps to slot 0 and
// overwrites the first.
TEST(UndoRing, ElevenRecordingsTenUndosThenTheEleventhFails)
{
    Window w;
    // What each command found: the state that undoing it brings back.
    std::vector<std::pair<std::string, std::string>> found;
    for (int i = 1; i <= 11; ++i) {
        found.emplace_back(w.mask, w.picture);
        // i % 2 alternates picture (kind 1) and mask (kind 0) commands, so undos exercise both.
        w.Command(i % 2, Numbered("c", i));
        EXPECT_EQ(w.count, std::min(i, kCapacity));
        EXPECT_EQ(w.top, (i - 1) % kCapacity);
        EXPECT_EQ(w.Caption(), Numbered("Undo c", i));
    }
    EXPECT_EQ(w.count, 10);
    EXPECT_EQ(w.top, 0);
    for (int undone = 11; undone >= 2; --undone) {
        SCOPED_TRACE(Numbered("undoing c", undone));
        EXPECT_TRUE(w.Undo().undone);
        EXPECT_EQ(w.mask, found[undone - 1].first);
        EXPECT_EQ(w.picture, found[undone - 1].second);
        // Once c2 is undone nothing is left to name, because c1's entry is gone, so the caption is
        // plain "Undo".
        EXPECT_EQ(w.Caption(), undone > 2 ? Numbered("Undo c", undone - 1) : std::string("Undo"));
    }
    // The first command's entry was overwritten by the eleventh.
    const Window before = w;
    // With count 0 the undo fails and must leave top, mask and picture as they were.
    EXPECT_FALSE(w.Undo().undone);
    EXPECT_EQ(w.count, 0);
    EXPECT_EQ(w.top, before.top);
    EXPECT_EQ(w.mask, before.mask);
    EXPECT_EQ(w.picture, before.picture);
    EXPECT_EQ(w.Caption(), "Undo");
}

TEST(UndoRing, Scenarios)
{
    // Expected counts and tops are traced by hand. With nine fillers, Rotate takes slots 9 and 0,
    // so count is 10 and top is 0, and undoing it drops both entries, giving 8. With eight
    // fillers, Resize takes slots 8 and 9, and Normalize then overwrites f1 in slot 0.
    const Scenario scenarios[] = {
        {"move selection is undone on the mask alone", 0,
         {{'C', 0, "rectangle selection", true, 1, 0, "Undo rectangle selection", "M:rectangle selection", "p0"},
          {'C', 0, "move selection", true, 2, 1, "Undo move selection", "M:move selection", "p0"},
          {'U', 0, "", true, 1, 0, "Undo rectangle selection", "M:rectangle selection", "p0"},
          {'U', 0, "", true, 0, 9, "Undo", "m0", "p0"},
          {'U', 0, "", false, 0, 9, "Undo", "m0", "p0"}}},
        {"a both-snapshot restores picture and mask and takes two entries", 0,
         {{'C', 1, "Blur", true, 1, 0, "Undo Blur", "m0", "P:Blur"},
          {'C', 2, "Crop image", true, 3, 2, "Undo Crop image", "M:Crop image", "P:Crop image"},
          {'U', 0, "", true, 1, 0, "Undo Blur", "m0", "P:Blur"},
          {'U', 0, "", true, 0, 9, "Undo", "m0", "p0"}}},
        {"a both-snapshot across the ring's end", 9,
         {{'C', 2, "Rotate", true, 10, 0, "Undo Rotate", "M:Rotate", "P:Rotate"},
          // Picture half in slot 0, mask half in slot 9: top ends on slot 8.
          {'U', 0, "", true, 8, 8, "Undo f9", "m0", "P:f9"},
          {'U', 0, "", true, 7, 7, "Undo f8", "m0", "P:f8"}}},
        {"undo, undo, record: the undone entries are gone", 0,
         {{'C', 1, "Blur", true, 1, 0, "Undo Blur", "m0", "P:Blur"},
          {'C', 1, "Sharpen", true, 2, 1, "Undo Sharpen", "m0", "P:Sharpen"},
          {'C', 1, "Median", true, 3, 2, "Undo Median", "m0", "P:Median"},
          {'U', 0, "", true, 2, 1, "Undo Sharpen", "m0", "P:Sharpen"},
          {'U', 0, "", true, 1, 0, "Undo Blur", "m0", "P:Blur"},
          {'C', 0, "Invert selection", true, 2, 1, "Undo Invert selection", "M:Invert selection", "P:Blur"},
          {'U', 0, "", true, 1, 0, "Undo Blur", "m0", "P:Blur"},
          {'U', 0, "", true, 0, 9, "Undo", "m0", "p0"},
          {'U', 0, "", false, 0, 9, "Undo", "m0", "p0"}}},
        {"a full ring keeps ten entries after a both-snapshot", 8,
         {{'C', 2, "Resize image", true, 10, 9, "Undo Resize image", "M:Resize image", "P:Resize image"},
          {'C', 1, "Normalize", true, 10, 0, "Undo Normalize", "M:Resize image", "P:Normalize"},
          {'U', 0, "", true, 9, 9, "Undo Resize image", "M:Resize image", "P:Resize image"},
          {'U', 0, "", true, 7, 7, "Undo f8", "m0", "P:f8"}}},
    };
    for (const Scenario& scenario : scenarios) RunScenario(scenario);
}

TEST(UndoRing, BothSnapshotThatLostItsMaskHalfRestoresOnlyThePicture)
{
    Window w;
    // Nine mask commands then take slots 2 to 9 and wrap onto slot 0.
    w.Command(2, "Flip vertical");  // mask half in slot 0, picture half in slot 1
    for (int i = 1; i <= 9; ++i) w.Command(0, Numbered("s", i));
    // The ninth selection overwrote slot 0, the flip's mask half.
    ASSERT_EQ(w.count, 10);
    ASSERT_EQ(w.top, 0);
    // Nine undos walk back from slot 0 to slot 1, leaving the flip's picture half alone with count
    // 1.
    for (int i = 9; i >= 1; --i) ASSERT_TRUE(w.Undo().undone);
    EXPECT_EQ(w.count, 1);
    EXPECT_EQ(w.top, 1);
    EXPECT_EQ(w.Caption(), "Undo Flip vertical");
    EXPECT_EQ(w.mask, "M:Flip vertical");

    // The picture comes back and the outcome reports the lost mask half, while the mask keeps its
    // current text.
    const UndoOutcome outcome = w.Undo();
    EXPECT_TRUE(outcome.undone);
    EXPECT_TRUE(outcome.picture_restored);
    EXPECT_TRUE(outcome.mask_half_lost);
    EXPECT_FALSE(outcome.mask_restored);
    EXPECT_EQ(w.picture, "p0");
    // Slot 0 holds the ninth selection's snapshot, not the flip's mask.
    EXPECT_EQ(w.mask, "M:Flip vertical");
    EXPECT_EQ(w.count, 0);
    EXPECT_EQ(w.top, 0);
    EXPECT_EQ(w.Caption(), "Undo");

    EXPECT_FALSE(w.Undo().undone);
    EXPECT_EQ(w.count, 0);
    EXPECT_EQ(w.picture, "p0");

    // Recording goes on from there.
    w.Command(1, "Blur");
    EXPECT_EQ(w.count, 1);
    EXPECT_EQ(w.top, 1);
    EXPECT_EQ(w.Caption(), "Undo Blur");
}

// Kinds outside 0 to 2 change neither counters nor captions.
TEST(UndoRing, UnknownKindsRecordNothing)
{
    Window w;
    w.Ring().Record(7, "odd", w.mask, w.picture);
    w.Ring().Record(-1, "odd", w.mask, w.picture);
    EXPECT_EQ(w.count, 0);
    EXPECT_EQ(w.top, -1);
    EXPECT_EQ(w.Caption(), "Undo");
}

TEST(UndoRing, ATakenBackRecordingLeavesTheRingExactlyAsItWas)
{
    // Each state is built, then one recording of each kind is taken back.
    struct Case {
        const char* title;
        int filler_commands; // picture commands "f1", "f2", ... first
        int both_first;      // then this many both-snapshots "b1", ...
    };
    const Case states[] = {
        {"empty", 0, 0},
        {"three entries", 3, 0},
        {"nine entries: a both-snapshot would fill and overwrite", 9, 0},
        {"full, the next slot wraps to 0", 10, 0},
        {"full, overwriting the middle", 14, 0},
        {"full with a both-snapshot across the end", 9, 1},
    };
    for (const Case& state : states) {
        for (int kind : {0, 1, 2}) {
            SCOPED_TRACE(std::string(state.title) + ", kind " + std::to_string(kind));
            Window w;
            for (int i = 1; i <= state.filler_commands; ++i) w.Command(1, Numbered("f", i));
            for (int i = 1; i <= state.both_first; ++i) w.Command(2, Numbered("b", i));
            // A by-value copy of every array and counter, compared element by element after the
            // take-back.
            const Window before = w;

            const auto trace = w.Ring().Record(kind, "refused", w.mask, w.picture);
            // Confirms the recording really happened before it is taken back.
            ASSERT_EQ(w.Caption(), "Undo refused");
            w.Ring().TakeBack(trace);

            EXPECT_EQ(w.count, before.count);
            EXPECT_EQ(w.top, before.top);
            EXPECT_EQ(w.images, before.images);
            EXPECT_EQ(w.kinds, before.kinds);
            EXPECT_EQ(w.captions, before.captions);
            // Every entry the ring held is still there to undo, oldest included.
            Window reference = before;
            while (reference.count > 0) {
                ASSERT_TRUE(w.Undo().undone);
                reference.Undo();
                EXPECT_EQ(w.Caption(), reference.Caption());
                EXPECT_EQ(w.picture, reference.picture);
                EXPECT_EQ(w.mask, reference.mask);
            }
            EXPECT_FALSE(w.Undo().undone);
        }
    }
}
