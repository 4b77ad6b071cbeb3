// The image commands driven from their actions: checks and messages, the
// filters on the picture or on its selection alone, rotate, flip, resize,
// undo, and the anaglyph window.
#include "support/Deadline.h"
#include "support/ImageCommandFixture.h"
#include "support/ScopedResourcePolicy.h"

#include "viewer/HMForm.h"
#include "viewer/OGLHMForm.h"
#include "workspace/ImageForm.h"
#include "workspace/core/MemoryBudget.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace testing_support;

namespace {

using ImageCommands = ImageCommandFixture;

using Call = std::function<void(Magick::Image&)>;

// A filter command, its answers, its undo description, the library call it
// must make on the whole picture with the typed values, and the calls a
// faulty command might make instead (a default or swapped value, an unscaled
// sample value). The fixtures tell each decoy from the reference.
struct FilterCase {
    // Pointer to one of TMainForm's action members, so a case names a command without a live
    // window; the tests reach the action with main_form->*action.
    QAction* TMainForm::*action;
    // Answers typed into the command's dialog, keyed by the field's object name; a field left out
    // keeps whatever the dialog holds.
    Texts texts;
    // False for commands that run with no dialog, so AnswersOf hands them no answers at all rather
    // than an empty set.
    bool has_dialog;
    // Both the trace label and the expected undo text, which must read "Undo " followed by this
    // description exactly.
    const char* description;
    // Applied to an unwindowed copy of the original picture to give the samples the command must
    // produce when nothing is selected.
    Call reference;
    // Each decoy carries a label and a call; the tests require every decoy to differ from the
    // reference on the test picture, then the command's result to differ from every decoy.
    std::vector<std::pair<const char*, Call>> decoys;
};

// Values that no default matches and that tell their fields apart.
const std::vector<FilterCase>& FilterCases()
{
    // Built once on first call. Contrast appears twice, at 0 and at 7, because zero lowers
    // contrast while other values raise it. The ring test splits this order into its first nine
    // and last nine cases, so reordering changes which filters share a run.
    static const std::vector<FilterCase> cases = {
        {&TMainForm::FindEdges, {{"Edit1", "3"}}, true, "Find edges", [](Magick::Image& p) { p.edge(3); },
         {{"radius 1", [](Magick::Image& p) { p.edge(1); }}, {"radius 2", [](Magick::Image& p) { p.edge(2); }}}},
        {&TMainForm::Median, {{"Edit1", "2"}}, true, "Median", [](Magick::Image& p) { p.medianFilter(2); },
         {{"radius 1", [](Magick::Image& p) { p.medianFilter(1); }}}},
        {&TMainForm::AdaptiveThresold, {{"Edit1", "5"}, {"Edit2", "3"}, {"Edit3", "10"}}, true, "Adaptive threshold",
         [](Magick::Image& p) { p.adaptiveThreshold(5u, 3u, 10 * 257.0); },
         {{"width and height swapped", [](Magick::Image& p) { p.adaptiveThreshold(3u, 5u, 10 * 257.0); }},
          {"offset unscaled", [](Magick::Image& p) { p.adaptiveThreshold(5u, 3u, 10.0); }}}},
        {&TMainForm::Blur, {{"Edit1", "1.5"}}, true, "Blur", [](Magick::Image& p) { p.blur(1.5, 1.0); },
         {{"radius and sigma swapped", [](Magick::Image& p) { p.blur(1.0, 1.5); }}}},
        {&TMainForm::Contrast, {{"Edit1", "0"}}, true, "Contrast", [](Magick::Image& p) { p.contrast(0); },
         {{"sharpened", [](Magick::Image& p) { p.contrast(1); }}}},
        {&TMainForm::Contrast, {{"Edit1", "7"}}, true, "Contrast", [](Magick::Image& p) { p.contrast(7); },
         {{"lowered", [](Magick::Image& p) { p.contrast(0); }}}},
        {&TMainForm::Despeckle, {}, false, "Despeckle", [](Magick::Image& p) { p.despeckle(); }, {}},
        {&TMainForm::Enhance, {}, false, "Enhance", [](Magick::Image& p) { p.enhance(); }, {}},
        {&TMainForm::Equalize, {}, false, "Equalize", [](Magick::Image& p) { p.equalize(); }, {}},
        {&TMainForm::Normalize, {}, false, "Normalize", [](Magick::Image& p) { p.normalize(); }, {}},
        {&TMainForm::ReduceNoise, {}, false, "Reduce noise", [](Magick::Image& p) { p.reduceNoise(3.0); },
         {{"radius 1", [](Magick::Image& p) { p.reduceNoise(1.0); }}}},
        {&TMainForm::Sharpen, {{"Edit1", "2"}, {"Edit2", "1.5"}}, true, "Sharpen",
         [](Magick::Image& p) { p.sharpen(2, 1.5); },
         {{"radius and sigma swapped", [](Magick::Image& p) { p.sharpen(1.5, 2); }},
          {"default sigma", [](Magick::Image& p) { p.sharpen(2, 0.5); }}}},
        {&TMainForm::Thresold, {{"Edit1", "117"}}, true, "Threshold", [](Magick::Image& p) { p.threshold(117 * 257.0); },
         {{"unscaled", [](Magick::Image& p) { p.threshold(117); }}}},
    };
    return cases;
}

// Only commands with a dialog get their texts; the rest get nullopt even if their texts are empty.
std::optional<Texts> AnswersOf(const FilterCase& c) { return c.has_dialog ? std::optional<Texts>(c.texts) : std::nullopt; }

// Applies the call to a local image built from the original, leaving the caller's picture as it
// was, and returns that image's samples for comparison.
Samples Filtered(const Magick::Image& original, const Call& call)
{
    Magick::Image copy = original;
    call(copy);
    return SamplesOf(copy);
}

} // namespace

// The selection rectangle is inclusive, so 8 columns by 7 rows, 56 of the 384 pixels, must change
// to the filtered values and every other pixel must keep its old one.
TEST_F(ImageCommands, EachFilterChangesOnlyTheSelectedPixelsOfAMixedMask)
{
    // The picture is larger than the selection on every side, so unselected pixels surround the
    // selected ones for neighbourhood filters to read.
    const int columns = 24, rows = 16;
    const Magick::Image original = Noise(columns, rows);
    const Samples before = SamplesOf(original);
    for (const FilterCase& c : FilterCases()) {
        SCOPED_TRACE(c.description);
        // A fresh window for each case, so every filter starts from the same picture, mask and
        // empty undo history.
        TImageForm* form = Window(original);
        Select(form, 4, 3, 11, 9);
        // A blended row, as an ellipse's or line's edge leaves it: unselected.
        for (int x = 0; x < columns; ++x) form->mask.pixelColor(x, 12, Magick::Color(40000, 40000, 0));
        // Taken after the blended row is painted, so the later check also proves the filter leaves
        // that row of the mask untouched.
        const Samples mask_before = SamplesOf(form->mask);
        // The expected value of a selected pixel is the whole-picture filter's value at the same
        // place, so neighbours outside the selection must feed into it.
        Magick::Image whole = original;
        c.reference(whole);
        const Samples filtered = SamplesOf(whole);

        // Triggers the case's action and answers its dialog, if there is one, with the case's
        // texts.
        Run(main_form->*c.action, AnswersOf(c));

        // The streamed message is built only on failure, so front() is read only when at least one
        // message box was shown.
        ASSERT_TRUE(ui->boxes.empty()) << ui->boxes.front().text.toStdString();
        const Samples after = SamplesOf(form->image);
        ASSERT_EQ(after.size(), before.size());
        int changed = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                // Samples are row-major: pixel (5, 4) sits at 4 * 24 + 5 = 101.
                const std::size_t i = static_cast<std::size_t>(y * columns + x);
                // Inclusive on both ends, matching the corners given to Select, so x = 11 and y =
                // 9 are still inside.
                const bool selected = x >= 4 && x <= 11 && y >= 3 && y <= 9;
                EXPECT_EQ(after[i], selected ? filtered[i] : before[i]) << x << "," << y;
                // The bool adds 0 or 1, counting pixels that differ from the original.
                changed += after[i] != before[i];
            }
        // Without this, a filter that happened to leave the selected pixels as they were would
        // pass the equality checks while doing nothing.
        EXPECT_GT(changed, 0) << "the filter changed nothing to look at";
        EXPECT_EQ(SamplesOf(form->mask), mask_before) << "the selection stays as it was";
        EXPECT_TRUE(form->IsModified());
        // The description doubles as the expected undo caption for this case.
        EXPECT_EQ(UndoCaption(), QStringLiteral("Undo ") + c.description);
        // A single undo must restore the picture, so each filter must record the whole picture
        // before changing it.
        main_form->Undo->trigger();
        EXPECT_EQ(SamplesOf(form->image), before) << "undo brings the picture back";
        // The window is deleted, and pending events are processed, before the next case opens its
        // own window.
        delete form;
        ProcessEvents();
    }
    // Counted across all cases: no case may have opened a dialog the script did not expect.
    EXPECT_EQ(ui->unexpected_dialogs, 0);
}

TEST_F(ImageCommands, WithoutASelectionTheWholePictureIsFilteredByItsOwnCallWithTheTypedValues)
{
    // A small picture is enough here; it only has to tell apart the filters' outputs.
    const Magick::Image original = Noise(12, 10);
    const std::vector<FilterCase>& cases = FilterCases();
    // The fixture tells every filter from every other and from no change,
    // so a command that made another call could not pass.
    std::vector<Samples> references;
    // References come straight from the library, with no window involved, so they depend only on
    // the case's call.
    for (const FilterCase& c : cases) references.push_back(Filtered(original, c.reference));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A filter that changed nothing here could not be told from a command that skipped its
        // call.
        EXPECT_NE(references[i], SamplesOf(original)) << cases[i].description << " changes nothing here";
        // All pairs of the 13 cases, 78 in all, must differ, so matching one reference rules out
        // every other filter.
        for (std::size_t j = i + 1; j < cases.size(); ++j)
            EXPECT_NE(references[i], references[j]) << cases[i].description << " / " << cases[j].description;
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const FilterCase& c = cases[i];
        SCOPED_TRACE(c.description);
        TImageForm* form = Window(original);
        const Samples mask_before = SamplesOf(form->mask);
        Run(main_form->*c.action, AnswersOf(c));
        ASSERT_TRUE(ui->boxes.empty()) << ui->boxes.front().text.toStdString();
        const Samples after = SamplesOf(form->image);
        // With no selection, the whole picture must equal the library's call with the typed
        // values, sample for sample.
        EXPECT_EQ(after, references[i]);
        for (const auto& [decoy, call] : c.decoys) {
            const Samples other = Filtered(original, call);
            // Checks first that the picture can tell this decoy from the reference; otherwise the
            // next check would prove nothing.
            EXPECT_NE(other, references[i]) << "the fixture cannot tell " << decoy;
            EXPECT_NE(after, other) << decoy;
        }
        // Filtering must not create a selection where there was none.
        EXPECT_EQ(SamplesOf(form->mask), mask_before);
        delete form;
        ProcessEvents();
    }
}

TEST_F(ImageCommands, EachFilterTakesOneSlotOfTheRing)
{
    // A filter records the picture alone, in one of the ring's ten slots: an
    // earlier entry and nine filters fill it, and after the nine are undone
    // the earlier entry is still there. A filter that took two slots would
    // push it out. Every filter is among the nine of one of the two runs.
    const std::vector<FilterCase>& cases = FilterCases();
    // With 13 cases the runs are [0, 9) and [4, 13); they share cases 4 to 8, and together they
    // cover every case.
    const std::size_t runs[][2] = {{0, 9}, {cases.size() - 9, cases.size()}};
    for (const auto& run : runs) {
        TImageForm* form = Window(Noise(12, 10));
        // Records the earlier entry under its own caption before the selection exists, so undoing
        // it later must clear the selection.
        form->UndoStep(0, QStringLiteral("rectangle selection"));
        Select(form, 2, 2, 9, 7);
        // found[k] is the picture just before the k-th filter of the run, that is, the state
        // undoing it must bring back.
        std::vector<Samples> found; // what each filter found
        for (std::size_t i = run[0]; i < run[1]; ++i) {
            found.push_back(SamplesOf(form->image));
            Run(main_form->*cases[i].action, AnswersOf(cases[i]));
        }
        ASSERT_TRUE(ui->boxes.empty());
        // Counts down from run[1] - 1 to run[0]; testing i-- > run[0] keeps the unsigned index
        // from wrapping below zero.
        for (std::size_t i = run[1]; i-- > run[0];) {
            SCOPED_TRACE(std::string("undoing ") + cases[i].description);
            EXPECT_EQ(UndoCaption(), QStringLiteral("Undo ") + cases[i].description);
            main_form->Undo->trigger();
            // Each undo must restore exactly what its filter found, in reverse order.
            EXPECT_EQ(SamplesOf(form->image), found[i - run[0]]);
            // Undoing a filter restores only the picture, so the selection made before the run
            // survives every step.
            EXPECT_TRUE(form->HasSelection());
        }
        // After nine filter undos the earlier entry is still on top, so none of the nine took a
        // second slot.
        EXPECT_EQ(UndoCaption(), "Undo rectangle selection");
        main_form->Undo->trigger();
        EXPECT_FALSE(form->HasSelection());
        // A bare "Undo" caption means the history is empty.
        EXPECT_EQ(UndoCaption(), "Undo");
        delete form;
        ProcessEvents();
    }
}

namespace {

// The spread of the red samples around their mean.
double RedSpread(const Magick::Image& picture)
{
    // Population standard deviation of channel 0, dividing by the count rather than count minus
    // one; the picture must not be empty.
    const Samples samples = SamplesOf(picture);
    double sum = 0, squares = 0;
    for (const auto& s : samples) sum += s[0];
    // For instance, red samples 0 and 2 give mean 1, squares 1 + 1 = 2, and spread sqrt(2 / 2) =
    // 1.
    const double mean = sum / static_cast<double>(samples.size());
    for (const auto& s : samples) squares += (s[0] - mean) * (s[0] - mean);
    return std::sqrt(squares / static_cast<double>(samples.size()));
}

} // namespace

TEST_F(ImageCommands, ContrastZeroLowersTheContrastAndAnyOtherValueRaisesIt)
{
    const Magick::Image original = Noise(16, 12);
    const double spread = RedSpread(original);
    struct Case { const char* value; bool raises; };
    // "000" is still zero after parsing, so it must lower contrast like "0"; "999" stands for any
    // large value.
    for (const Case& c : {Case{"0", false}, Case{"000", false}, Case{"1", true}, Case{"7", true}, Case{"999", true}}) {
        SCOPED_TRACE(c.value);
        TImageForm* form = Window(original);
        Run(main_form->Contrast, Texts{{"Edit1", c.value}});
        ASSERT_TRUE(ui->boxes.empty());
        // The 5% margins ignore small changes, so a contrast step has to move the spread clearly
        // in its direction.
        if (c.raises) EXPECT_GT(RedSpread(form->image), spread * 1.05);
        else EXPECT_LT(RedSpread(form->image), spread * 0.95);
        delete form;
        ProcessEvents();
    }
}

// Every refusal here happens before anything is recorded: one "Error" box, no undo entry, picture
// and mask unchanged.
TEST_F(ImageCommands, FailedChecksShowTheirMessageAndChangeNothing)
{
    struct Case { QAction* TMainForm::*action; Texts texts; const char* message; };
    // The picture is 24 by 16, so a width of 25 or a height of 17 fails the size match. Resize
    // refuses "0000" as empty, refuses 1 or 2 as too low, and rejects 999999 by 999999 as too
    // large.
    const Case cases[] = {
        {&TMainForm::FindEdges, {{"Edit1", ""}}, "Value must not be empty."},
        {&TMainForm::Median, {{"Edit1", ""}}, "Value must not be empty."},
        {&TMainForm::AdaptiveThresold, {{"Edit2", ""}}, "Values must not be empty."},
        {&TMainForm::AdaptiveThresold, {{"Edit3", ""}}, "Values must not be empty."},
        {&TMainForm::AdaptiveThresold, {}, "Values must not be zero."}, // the defaults would kill the process
        {&TMainForm::AdaptiveThresold, {{"Edit1", "3"}}, "Values must not be zero."},
        {&TMainForm::AdaptiveThresold, {{"Edit1", "25"}, {"Edit2", "3"}}, "Values must match the width and height of the image."},
        {&TMainForm::AdaptiveThresold, {{"Edit1", "3"}, {"Edit2", "17"}}, "Values must match the width and height of the image."},
        {&TMainForm::Blur, {{"Edit1", ""}}, "Values must not be empty."},
        {&TMainForm::Contrast, {{"Edit1", ""}}, "Values must not be empty."},
        {&TMainForm::Sharpen, {{"Edit1", ""}}, "Values must not be empty."},
        {&TMainForm::Sharpen, {{"Edit2", ""}}, "Values must not be empty."},
        {&TMainForm::Thresold, {{"Edit1", ""}}, "Values must not be empty."},
        {&TMainForm::Rotate, {{"Edit1", ""}}, "Value must not be empty."},
        {&TMainForm::ResizeImage, {{"Edit1", ""}, {"Edit2", "5"}}, "Values must not be empty."},
        {&TMainForm::ResizeImage, {}, "Values must not be empty."},
        {&TMainForm::ResizeImage, {{"Edit1", "5"}, {"Edit2", "0000"}}, "Values must not be empty."},
        {&TMainForm::ResizeImage, {{"Edit1", "1"}, {"Edit2", "5"}}, "Values too low."},
        {&TMainForm::ResizeImage, {{"Edit1", "5"}, {"Edit2", "2"}}, "Values too low."},
        {&TMainForm::ResizeImage, {{"Edit1", "999999"}, {"Edit2", "999999"}}, "Image size too large."},
    };
    // One window serves all cases, since each case must leave it exactly as it was.
    TImageForm* form = Window(Noise(24, 16));
    Select(form, 1, 1, 5, 5);
    const Samples picture = SamplesOf(form->image), mask = SamplesOf(form->mask);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Cleared before each case so the single-box check counts only this command's messages.
        ui->boxes.clear();
        Run(main_form->*c.action, c.texts);
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_EQ(ui->boxes[0].caption, "Error");
        EXPECT_EQ(ui->boxes[0].text, c.message);
        // No undo entry may be left by a refused command.
        EXPECT_EQ(UndoCaption(), "Undo");
        EXPECT_FALSE(form->IsModified());
        EXPECT_EQ(SamplesOf(form->image), picture);
        EXPECT_EQ(SamplesOf(form->mask), mask);
    }
}

TEST_F(ImageCommands, SharpenThatWouldNeverReturnIsRefusedAsZero)
{
    // Radius "0" with each of these sigmas must be refused as zero, whether the sigma is zero, not
    // finite, or of tiny magnitude.
    TImageForm* form = Window(Noise(8, 8));
    const Samples picture = SamplesOf(form->image);
    // "1e999" overflows to infinity when parsed as a double, and "1e-200" is nonzero yet refused,
    // whereas 1e-100 is accepted in the next test.
    for (const char* sigma : {"0", "-0", "0.0", "nan", "inf", "-inf", "1e-200", "-1e-200", "1e999"}) {
        SCOPED_TRACE(sigma);
        ui->boxes.clear();
        // The Deadline is scoped to this iteration and labelled with the sigma, with a 20-second
        // limit.
        testing_support::Deadline deadline(std::chrono::seconds(20), std::string("Sharpen with sigma ") + sigma);
        Run(main_form->Sharpen, Texts{{"Edit1", "0"}, {"Edit2", sigma}});
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_EQ(ui->boxes[0].text, "Values must not be zero.");
        EXPECT_EQ(UndoCaption(), "Undo");
        EXPECT_EQ(SamplesOf(form->image), picture);
    }
    {
        // The adaptive threshold's defaults: the library would divide by zero.
        testing_support::Deadline deadline(std::chrono::seconds(20), "Adaptive threshold 0 x 0");
        ui->boxes.clear();
        // Empty texts keep all three fields at their defaults, which must be refused before the
        // library is called.
        Run(main_form->AdaptiveThresold, Texts{});
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_EQ(ui->boxes[0].text, "Values must not be zero.");
    }
}

TEST_F(ImageCommands, SharpenTakesARadiusOfZeroWithASigmaOfUsableMagnitudeEitherSign)
{
    // Only a sigma of tiny magnitude or none at all would never return; its
    // sign does not matter.
    const Magick::Image original = Noise(30, 20);
    struct Case { const char* sigma; bool changes; };
    // A sigma of 1e-100 still returns (it changes nothing, though).
    for (const auto& [sigma, changes] : {Case{"-0.5", true}, Case{"0.5", true}, Case{"-1", true}, Case{"1e-100", false}}) {
        SCOPED_TRACE(sigma);
        TImageForm* form = Window(original);
        Magick::Image reference = original;
        // The same text parsed with strtod gives the value the library receives, and so the
        // expected picture.
        reference.sharpen(0, std::strtod(sigma, nullptr));
        {
            const testing_support::Deadline deadline(std::chrono::seconds(20), std::string("Sharpen with sigma ") + sigma);
            Run(main_form->Sharpen, Texts{{"Edit1", "0"}, {"Edit2", sigma}});
        }
        ASSERT_TRUE(ui->boxes.empty()) << ui->boxes.front().text.toStdString();
        EXPECT_EQ(SamplesOf(form->image), SamplesOf(reference));
        // Confirms the first three sigmas change the picture and 1e-100 does not, so the equality
        // check above means something for each.
        EXPECT_EQ(SamplesOf(form->image) != SamplesOf(original), changes);
        EXPECT_EQ(UndoCaption(), "Undo Sharpen");
        delete form;
        ProcessEvents();
    }
}

// Texts that fail to parse are reported after the undo entry is recorded: the caption names the
// command and the window is modified, yet its pixels and mask are unchanged.
TEST_F(ImageCommands, TextsThatAreNoNumberFailAfterTheSnapshot)
{
    struct Case { QAction* TMainForm::*action; Texts texts; const char* message; const char* undo; };
    // 99999999999 is past the 32-bit int range of 2147483647, so integer fields reject it. These
    // messages come in a "Tessarine" box, not the "Error" box of the checks.
    const Case cases[] = {
        {&TMainForm::Blur, {{"Edit1", "1.2.3"}}, "'1.2.3' is not a valid floating point value", "Undo Blur"},
        {&TMainForm::Thresold, {{"Edit1", "."}}, "'.' is not a valid floating point value", "Undo Threshold"},
        {&TMainForm::Sharpen, {{"Edit2", "abc"}}, "'abc' is not a valid floating point value", "Undo Sharpen"},
        {&TMainForm::Sharpen, {{"Edit1", "0"}, {"Edit2", "abc"}}, "'abc' is not a valid floating point value", "Undo Sharpen"},
        {&TMainForm::AdaptiveThresold, {{"Edit1", "2"}, {"Edit2", "2"}, {"Edit3", "99999999999"}},
         "'99999999999' is not a valid integer value", "Undo Adaptive threshold"},
        {&TMainForm::Contrast, {{"Edit1", "99999999999"}}, "'99999999999' is not a valid integer value", "Undo Contrast"},
        {&TMainForm::Rotate, {{"Edit1", "-"}}, "'-' is not a valid floating point value", "Undo Rotate"},
        {&TMainForm::Rotate, {{"Edit1", "1-"}}, "'1-' is not a valid floating point value", "Undo Rotate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TImageForm* form = Window(Noise(10, 8));
        Select(form, 2, 2, 4, 4);
        const Samples picture = SamplesOf(form->image), mask = SamplesOf(form->mask);
        ui->boxes.clear();
        Run(main_form->*c.action, c.texts);
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_EQ(ui->boxes[0].caption, "Tessarine");
        EXPECT_EQ(ui->boxes[0].text, c.message);
        EXPECT_EQ(UndoCaption(), c.undo);
        EXPECT_TRUE(form->IsModified());
        EXPECT_EQ(SamplesOf(form->image), picture);
        EXPECT_EQ(SamplesOf(form->mask), mask);
        delete form;
        ProcessEvents();
    }
}

// Here the same out-of-range integer is reported before anything is recorded, so no undo entry is
// made and the window stays unmodified, unlike the adaptive threshold's third field or Contrast
// above.
TEST_F(ImageCommands, NumbersTooLongForAnIntegerFailBeforeTheSnapshot)
{
    struct Case { QAction* TMainForm::*action; Texts texts; };
    const Case cases[] = {
        {&TMainForm::FindEdges, {{"Edit1", "99999999999"}}},
        {&TMainForm::Median, {{"Edit1", "99999999999"}}},
        {&TMainForm::AdaptiveThresold, {{"Edit1", "99999999999"}}},
        {&TMainForm::ResizeImage, {{"Edit1", "5"}, {"Edit2", "99999999999"}}},
    };
    // One window for all cases, since none of them may touch it.
    TImageForm* form = Window(Noise(6, 6));
    const Samples picture = SamplesOf(form->image);
    for (const Case& c : cases) {
        ui->boxes.clear();
        Run(main_form->*c.action, c.texts);
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_EQ(ui->boxes[0].caption, "Tessarine");
        EXPECT_EQ(ui->boxes[0].text, "'99999999999' is not a valid integer value");
        EXPECT_EQ(UndoCaption(), "Undo");
        EXPECT_FALSE(form->IsModified());
    }
    EXPECT_EQ(SamplesOf(form->image), picture);
}

TEST_F(ImageCommands, CancelAndNoWindowDoNothing)
{
    // No image window: no dialog at all.
    for (QAction* action : {main_form->Blur, main_form->Despeckle, main_form->Rotate, main_form->FlipVertical}) {
        action->setEnabled(true);
        action->trigger();
    }
    EXPECT_TRUE(ui->dialogs.empty());
    TImageForm* form = Window(Noise(6, 6));
    const Samples picture = SamplesOf(form->image);
    // Each command is cancelled from its own dialog; the scripts are queued in trigger order, one
    // per dialog.
    for (QAction* action : {main_form->FindEdges, main_form->Median, main_form->AdaptiveThresold, main_form->Blur,
                            main_form->Contrast, main_form->Sharpen, main_form->Thresold, main_form->Rotate,
                            main_form->ResizeImage}) {
        ui->dialog_scripts.push_back([](QDialog&) { return platform::mrCancel; });
        action->trigger();
    }
    // The dialog class names, listed in trigger order, show that each action opened its own
    // dialog.
    EXPECT_EQ(ui->dialogs, (std::vector<QString>{"TFindEdgesDlg", "TMedianDlg", "TAdaptThresDlg", "TBlurDlg", "TContrastDlg",
                                                 "TSharpenDlg", "TThresholdDlg", "TRotateDlg", "TResizeDlg"}));
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(UndoCaption(), "Undo");
    EXPECT_FALSE(form->IsModified());
    EXPECT_EQ(SamplesOf(form->image), picture);
}

TEST_F(ImageCommands, RotateByNinetySwapsTheSidesOfPictureAndMask)
{
    // The picture is 6 by 4, and only pixel (1, 0) is selected.
    const Magick::Image original = Noise(6, 4);
    TImageForm* form = Window(original);
    Select(form, 1, 0, 1, 0);
    Run(main_form->Rotate, Texts{{"Edit1", "90"}});
    ASSERT_TRUE(ui->boxes.empty());
    ASSERT_EQ(form->image.columns(), 4u);
    ASSERT_EQ(form->image.rows(), 6u);
    ASSERT_EQ(form->mask.columns(), 4u);
    ASSERT_EQ(form->mask.rows(), 6u);
    // Clockwise: (x, y) goes to (rows - 1 - y, x); the selection turns along.
    EXPECT_TRUE(form->image.pixelColor(3, 1) == original.pixelColor(1, 0));
    EXPECT_TRUE(Yellow(form->mask, 3, 1));
    // One selected pixel out of 24, before and after the turn.
    EXPECT_EQ(form->SelectedFraction(), 1.0 / 24);
    EXPECT_EQ(UndoCaption(), "Undo Rotate");
    EXPECT_TRUE(form->IsModified());
    main_form->Undo->trigger();
    EXPECT_EQ(form->image.columns(), 6u);
    // Undo restores both the 6 by 4 size and the exact samples.
    EXPECT_EQ(SamplesOf(form->image), SamplesOf(original));
    EXPECT_TRUE(Yellow(form->mask, 1, 0));
    EXPECT_EQ(form->SelectedFraction(), 1.0 / 24);
}

TEST_F(ImageCommands, RotateByThirtyGrowsBothAndLeavesTheCornersUnselected)
{
    // Fully selected, so after the turn only the newly added corners can be unselected.
    TImageForm* form = Window(Noise(40, 20));
    Select(form, 0, 0, 39, 19);
    Run(main_form->Rotate, Texts{{"Edit1", "30"}});
    EXPECT_GT(form->image.columns(), 40u);
    EXPECT_GT(form->image.rows(), 20u);
    EXPECT_EQ(form->mask.columns(), form->image.columns());
    EXPECT_EQ(form->mask.rows(), form->image.rows());
    // A corner lies outside the turned picture, so its mask pixel must not be yellow, while the
    // centre stays selected.
    EXPECT_FALSE(Yellow(form->mask, 0, 0));
    EXPECT_TRUE(Yellow(form->mask, static_cast<int>(form->mask.columns() / 2), static_cast<int>(form->mask.rows() / 2)));
    EXPECT_TRUE(form->HasSelection());
}

TEST_F(ImageCommands, RotateFillsTheNewCornersWithThePicturesOwnBackgroundAndTheMasksWithBlack)
{
    // The picture's background colour is neither black nor the library's
    // default nor the mask's colours.
    Magick::Image original = Noise(40, 20);
    // Each channel is given as an 8-bit value times 257, the library's 16-bit sample scale (255 *
    // 257 = 65535).
    const Magick::Color background(12 * 257, 200 * 257, 34 * 257);
    original.backgroundColor(background);
    for (const bool with_selection : {false, true}) {
        SCOPED_TRACE(with_selection ? "with a selection" : "nothing selected");
        TImageForm* form = Window(original);
        if (with_selection) Select(form, 0, 0, 39, 19);
        Magick::Image reference = original;
        // The library's own rotate of a picture with that background is the expected result,
        // selection or not.
        reference.rotate(30);
        Run(main_form->Rotate, Texts{{"Edit1", "30"}});
        ASSERT_TRUE(ui->boxes.empty());
        EXPECT_EQ(SamplesOf(form->image), SamplesOf(reference));
        const int right = static_cast<int>(form->image.columns()) - 1, bottom = static_cast<int>(form->image.rows()) - 1;
        // All four corners of the grown picture are newly added area.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{right, 0}, std::pair{0, bottom}, std::pair{right, bottom}}) {
            EXPECT_TRUE(form->image.pixelColor(x, y) == background) << x << "," << y;
            EXPECT_TRUE(form->mask.pixelColor(x, y) == Magick::Color("black")) << x << "," << y;
        }
        delete form;
        ProcessEvents();
    }
}

TEST_F(ImageCommands, RotateByZeroStillRecordsItsStep)
{
    const Magick::Image original = Noise(5, 5);
    TImageForm* form = Window(original);
    // Empty answers keep the dialog's default angle; the picture stays the same, but an undo entry
    // and the modified flag are still expected.
    Run(main_form->Rotate, Texts{});
    EXPECT_EQ(SamplesOf(form->image), SamplesOf(original));
    EXPECT_EQ(UndoCaption(), "Undo Rotate");
    EXPECT_TRUE(form->IsModified());
}

TEST_F(ImageCommands, RotateRefusesATurnBeyondTheMemoryBudget)
{
    // A line of four million pixels turned by 45 degrees asks for a square of
    // 2.8 million pixels a side.
    auto* form = new TImageForm();
    // The form is filled by hand rather than through Window, with its image set directly.
    main_form->AddChild(form);
    // 4,000,000 by 1 white pixels; at 45 degrees each side becomes about 4,000,000 * 0.707,
    // roughly 2.83 million, so near 8e12 pixels.
    form->image = Magick::Image(Magick::Geometry(4000000, 1), Magick::Color("white"));
    form->SetModified(false);
    main_form->MdiArea()->setActiveSubWindow(form);
    ProcessEvents();
    Run(main_form->Rotate, Texts{{"Edit1", "45"}});
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Image size too large.");
    EXPECT_EQ(UndoCaption(), "Undo");
    // The refused turn leaves the original width in place and no undo entry.
    EXPECT_EQ(form->image.columns(), 4000000u);
}

// Resize asks the budget for the new width times the new height: a narrow,
// tall result needs as much as a wide, flat one of the same pixels.
TEST_F(ImageCommands, ResizeAsksTheBudgetForTheNewWidthTimesTheNewHeight)
{
    // 10 by 100000 and 100000 by 10 are each a million pixels and must be refused alike; 100 by
    // 1000 and 1000 by 100 are 100 000 and must succeed.
    struct Case { const char* width; const char* height; bool made; };
    for (const Case& c : {Case{"10", "100000", false}, Case{"100000", "10", false}, Case{"100", "1000", true},
                          Case{"1000", "100", true}}) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        ui->boxes.clear();
        TImageForm* form = Window(Noise(20, 20));
        // Room for a window of 100 000 pixels (and the undo entry), not for one of a million.
        const ScopedResourcePolicy policy(BudgetOf(workspace::SharedMemoryBudget().Held() +
                                                   workspace::WindowBytes(100, 1000, 100, 1000) +
                                                   workspace::WindowBytes(20, 20, 20, 20)));
        Run(main_form->ResizeImage, Texts{{"Edit1", c.width}, {"Edit2", c.height}});
        if (c.made) {
            EXPECT_TRUE(ui->boxes.empty()) << ui->boxes[0].text.toStdString();
            // stoul turns the case's text into the expected side length.
            EXPECT_EQ(form->image.columns(), std::stoul(c.width));
            EXPECT_EQ(form->image.rows(), std::stoul(c.height));
        } else {
            ASSERT_EQ(ui->boxes.size(), 1u);
            EXPECT_EQ(ui->boxes[0].text, "Image size too large.");
            EXPECT_EQ(UndoCaption(), "Undo");
            EXPECT_EQ(form->image.columns(), 20u);
            EXPECT_EQ(form->image.rows(), 20u);
        }
        delete form;
        ProcessEvents();
    }
}

TEST_F(ImageCommands, FlipsMirrorThePictureAndClearTheSelection)
{
    // rows_reversed picks the expected mapping: vertical flip reads (x, 2 - y), horizontal reads
    // (4 - x, y) on the 5 by 3 picture.
    struct Case { QAction* TMainForm::*action; const char* undo; bool rows_reversed; };
    for (const Case& c : {Case{&TMainForm::FlipVertical, "Undo Flip vertical", true},
                          Case{&TMainForm::FlipHorizontal, "Undo Flip horizontal", false}}) {
        SCOPED_TRACE(c.undo);
        const Magick::Image original = Noise(5, 3);
        TImageForm* form = Window(original);
        Select(form, 0, 0, 1, 0);
        // The two-pixel selection is kept so undo can be checked against it.
        const Samples mask = SamplesOf(form->mask);
        Run(main_form->*c.action, std::nullopt);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const Magick::Color from = c.rows_reversed ? original.pixelColor(x, 2 - y) : original.pixelColor(4 - x, y);
                EXPECT_TRUE(form->image.pixelColor(x, y) == from) << x << "," << y;
            }
        // A flip drops the selection rather than mirroring it.
        EXPECT_FALSE(form->HasSelection());
        EXPECT_EQ(UndoCaption(), c.undo);
        EXPECT_TRUE(form->IsModified());
        main_form->Undo->trigger();
        EXPECT_EQ(SamplesOf(form->image), SamplesOf(original));
        // Undo restores the selection along with the picture, so the flip records both.
        EXPECT_EQ(SamplesOf(form->mask), mask) << "undo brings the selection back";
        // Twice the same way: the picture as it was, without its selection.
        Run(main_form->*c.action, std::nullopt);
        Run(main_form->*c.action, std::nullopt);
        EXPECT_EQ(SamplesOf(form->image), SamplesOf(original));
        EXPECT_FALSE(form->HasSelection());
        delete form;
        ProcessEvents();
    }
}

TEST_F(ImageCommands, ResizeGivesExactlyTheAskedSizeToPictureAndMask)
{
    const Magick::Image original = Noise(640, 480);
    TImageForm* form = Window(original);
    // Columns 0 to 319 inclusive: the left half of 640.
    Select(form, 0, 0, 319, 479); // the left half
    // "0100" parses to 100, so leading zeros are accepted.
    Run(main_form->ResizeImage, Texts{{"Edit1", "100"}, {"Edit2", "0100"}});
    ASSERT_TRUE(ui->boxes.empty());
    EXPECT_EQ(form->image.columns(), 100u);
    EXPECT_EQ(form->image.rows(), 100u);
    EXPECT_EQ(form->mask.columns(), 100u);
    EXPECT_EQ(form->mask.rows(), 100u);
    // At width 100 the selection edge falls near x = 50, so x = 10 is inside and x = 90 outside.
    EXPECT_TRUE(Yellow(form->mask, 10, 50));
    EXPECT_FALSE(Yellow(form->mask, 90, 50));
    EXPECT_EQ(UndoCaption(), "Undo Resize image");
    EXPECT_TRUE(form->IsModified());
    main_form->Undo->trigger();
    EXPECT_EQ(form->image.columns(), 640u);
    EXPECT_EQ(form->mask.columns(), 640u);
    EXPECT_EQ(SamplesOf(form->image), SamplesOf(original));
    // Undo brings back a mask that is exactly half selected.
    EXPECT_DOUBLE_EQ(form->SelectedFraction(), 0.5);

    // 3 by 3 is accepted, while 1 or 2 on either side is refused as too low in the checks above.
    Run(main_form->ResizeImage, Texts{{"Edit1", "3"}, {"Edit2", "3"}});
    EXPECT_EQ(form->image.columns(), 3u);
    EXPECT_EQ(form->mask.rows(), 3u);
}

TEST_F(ImageCommands, ResizePicksPixelsForPictureAndMaskWithoutBlending)
{
    // Seven of ten columns selected, resized to seven: the selection's edge
    // falls between two source columns, where blending would mix yellow
    // and black.
    const Magick::Image original = Noise(10, 10);
    TImageForm* form = Window(original);
    Select(form, 0, 0, 6, 9);
    // The "!" makes the geometry exact, ignoring the aspect ratio, so the result is precisely 7 by
    // 7.
    const Magick::Geometry size("7x7!");
    Magick::Image picture = original, mask = form->mask, blended_picture = original, blended_mask = form->mask;
    // sample picks source pixels without mixing them, while scale averages them; the two differ on
    // this picture.
    picture.sample(size);
    mask.sample(size);
    blended_picture.scale(size);
    blended_mask.scale(size);
    ASSERT_NE(SamplesOf(blended_picture), SamplesOf(picture)) << "the fixture cannot tell blending";
    ASSERT_NE(SamplesOf(blended_mask), SamplesOf(mask)) << "the fixture cannot tell blending";

    Run(main_form->ResizeImage, Texts{{"Edit1", "7"}, {"Edit2", "7"}});

    ASSERT_TRUE(ui->boxes.empty());
    EXPECT_EQ(SamplesOf(form->image), SamplesOf(picture));
    EXPECT_EQ(SamplesOf(form->mask), SamplesOf(mask));
    // Every mask pixel must be pure yellow or pure black, with no mixed edge colour.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_TRUE(Yellow(form->mask, x, y) || form->mask.pixelColor(x, y) == Magick::Color("black")) << x << "," << y;
    EXPECT_TRUE(form->HasSelection());
}

TEST_F(ImageCommands, ResizeThatTheLibraryCannotHoldFailsBeforeLeavingAnUndoEntry)
{
    TImageForm* form = Window(Noise(20, 20));
    Select(form, 2, 2, 5, 5);
    const Samples picture = SamplesOf(form->image), mask = SamplesOf(form->mask);
    // Past the limit the library's sample returns without an error and
    // without readable pixels.
    const auto previous = MagickLib::GetMagickResourceLimit(MagickLib::PixelsResource);
    MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, 2000);
    Run(main_form->ResizeImage, Texts{{"Edit1", "100"}, {"Edit2", "100"}});
    MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, previous);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].caption, "Error");
    EXPECT_EQ(ui->boxes[0].text, "Resize image failed: the library returned no readable pixels.");
    EXPECT_EQ(UndoCaption(), "Undo");
    // The undo action is disabled as well, so no entry was recorded before the failure.
    EXPECT_FALSE(main_form->Undo->isEnabled());
    EXPECT_FALSE(form->IsModified());
    EXPECT_EQ(form->image.columns(), 20u);
    EXPECT_EQ(SamplesOf(form->image), picture);
    EXPECT_EQ(SamplesOf(form->mask), mask);
}

namespace {

// Answers the anaglyph dialog with the windows of these titles and a result name.
void ChooseAnaglyph(testing_support::ScriptedUi& ui, const char* left, const char* right, const char* result)
{
    // Captures copies of the three pointers; a null one leaves its field as the dialog set it.
    ui.dialog_scripts.push_back([=](QDialog& dialog) {
        const auto choose = [](QComboBox* box, const char* title) {
            // findText gives -1 for an absent title, which leaves the chooser with no current
            // item.
            if (title) box->setCurrentIndex(box->findText(QString::fromLatin1(title)));
        };
        choose(dialog.findChild<QComboBox*>("ComboImageLeft"), left);
        choose(dialog.findChild<QComboBox*>("ComboImageRight"), right);
        if (result) dialog.findChild<QLineEdit*>("EditResult")->setText(QString::fromLatin1(result));
        // Accepts the dialog so the command goes ahead with whatever the choosers now hold.
        return platform::mrOk;
    });
}

} // namespace

TEST_F(ImageCommands, AnaglyphTakesRedFromTheLeftAndGreenAndBlueFromTheRight)
{
    // Both pictures are 8 by 6 and each is a single colour.
    TImageForm* left = Window(Plain(8, 6, 200, 10, 20), "left.png");
    TImageForm* right = Window(Plain(8, 6, 5, 100, 150), "right.png");
    Select(left, 1, 1, 3, 3);
    Select(right, 0, 0, 7, 5);
    const Samples left_before = SamplesOf(left->image), right_before = SamplesOf(right->image);
    ChooseAnaglyph(*ui, "left.png", "right.png", "Anaglyph");
    main_form->StereoAnaglyph->trigger();
    ProcessEvents();
    ASSERT_TRUE(ui->boxes.empty());
    const std::vector<TImageForm*> windows = Windows();
    ASSERT_EQ(windows.size(), 3u);
    // The first of Windows() is taken as the new window, and the checks below confirm it is
    // neither source.
    TImageForm* result = windows.front();
    ASSERT_NE(result, left);
    ASSERT_NE(result, right);
    EXPECT_EQ(result->GetTitle(), "Anaglyph");
    const Magick::Color c = result->image.pixelColor(4, 3);
    // Red comes from the left picture and green and blue from the right, each in the library's
    // 16-bit scale.
    EXPECT_EQ(c.redQuantum(), 200 * 257);
    EXPECT_EQ(c.greenQuantum(), 100 * 257);
    EXPECT_EQ(c.blueQuantum(), 150 * 257);
    // The result starts with no selection and a full-size mask of its own.
    EXPECT_FALSE(result->HasSelection());
    EXPECT_EQ(result->mask.columns(), 8u);
    EXPECT_TRUE(result->IsModified());
    // An unsaved, modified window with no file path; the command leaves no undo entry.
    EXPECT_TRUE(result->GetFilePath().isEmpty());
    EXPECT_EQ(UndoCaption(), "Undo");
    EXPECT_EQ(SamplesOf(left->image), left_before);
    EXPECT_EQ(SamplesOf(right->image), right_before);
    // The sources keep their pixels and their selections.
    EXPECT_TRUE(left->HasSelection());
}

TEST_F(ImageCommands, AnaglyphOfOneWindowWithItselfKeepsItsPixelsAndTakesAnEmptyName)
{
    TImageForm* only = Window(Noise(7, 5), "pair.png");
    // An empty result name must be accepted and become an empty title.
    ChooseAnaglyph(*ui, "pair.png", "pair.png", "");
    main_form->StereoAnaglyph->trigger();
    ProcessEvents();
    const std::vector<TImageForm*> windows = Windows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows.front()->GetTitle(), "");
    // Red, green and blue all come from the same picture, so the result equals it.
    EXPECT_EQ(SamplesOf(windows.front()->image), SamplesOf(only->image));
}

TEST_F(ImageCommands, AnaglyphRefusesMissingAndMismatchedPictures)
{
    // No window open: both choosers are empty (the action is then disabled;
    // the command refuses all the same).
    main_form->StereoAnaglyph->setEnabled(true);
    // All null, so the empty choosers stay as they are.
    ChooseAnaglyph(*ui, nullptr, nullptr, nullptr);
    main_form->StereoAnaglyph->trigger();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].caption, "Error");
    EXPECT_EQ(ui->boxes[0].text, "Values must not be empty.");
    EXPECT_TRUE(Windows().empty());

    // 64 by 48 and 48 by 64 have the same pixel count but different sides, and 64 by 49 differs by
    // one row, so both sides must match, not the area.
    Window(Plain(64, 48, 1, 2, 3), "wide");
    Window(Plain(48, 64, 1, 2, 3), "tall");
    Window(Plain(64, 49, 1, 2, 3), "higher");
    struct Case { const char* left; const char* right; };
    // Each refusal opens no window: the count stays at the three sources.
    for (const Case& c : {Case{"wide", "tall"}, Case{"wide", "higher"}, Case{"tall", "wide"}}) {
        ui->boxes.clear();
        ChooseAnaglyph(*ui, c.left, c.right, "Result");
        main_form->StereoAnaglyph->trigger();
        ASSERT_EQ(ui->boxes.size(), 1u) << c.left << " / " << c.right;
        EXPECT_EQ(ui->boxes[0].text, "Images must have the same size.");
        EXPECT_EQ(Windows().size(), 3u);
    }
    // A chooser whose text was typed over has no chosen window, whichever of
    // the two it is, while the other still holds a window.
    for (const char* typed : {"ComboImageRight", "ComboImageLeft"}) {
        ui->boxes.clear();
        ui->dialog_scripts.push_back([typed](QDialog& dialog) {
            // Typing over the chosen title leaves that side with no window, while the other
            // chooser keeps its current item.
            dialog.findChild<QComboBox*>(QString::fromLatin1(typed))->setEditText("typed");
            return platform::mrOk;
        });
        main_form->StereoAnaglyph->trigger();
        ASSERT_EQ(ui->boxes.size(), 1u) << typed;
        EXPECT_EQ(ui->boxes[0].text, "Values must not be empty.") << typed;
        EXPECT_EQ(Windows().size(), 3u) << typed;
    }
}

TEST_F(ImageCommands, AnaglyphOpacityIsTheMeanOfThePairsOpacitiesRoundedDown)
{
    // Alpha of each picture (-1: a picture without transparency) and the
    // result's alpha: 255 - floor((opacity left + opacity right) / 2). The
    // sums of opacities are odd where rounding shows.
    struct Case { int left_alpha, right_alpha, alpha; };
    const Case cases[] = {
        {255, 100, 178},  // opacities 0 and 155: 77.5 gives 77
        {100, 255, 178},
        {-1, 100, 178},   // an opaque left picture does not hide the right's transparency
        {100, -1, 178},
        {20, 51, 36},     // 235 and 204: 219.5 gives 219
        {128, 128, 128},
        {-1, -1, 255},
    };
    // Builds a 6 by 4 picture of one colour with 8-bit channels; a negative alpha gives an RGB
    // picture without an alpha channel.
    const auto picture = [](int red, int green, int blue, int alpha) {
        std::vector<unsigned char> pixels;
        for (int i = 0; i < 6 * 4; ++i) {
            pixels.insert(pixels.end(), {static_cast<unsigned char>(red), static_cast<unsigned char>(green),
                                         static_cast<unsigned char>(blue)});
            if (alpha >= 0) pixels.push_back(static_cast<unsigned char>(alpha));
        }
        return Magick::Image(6, 4, alpha >= 0 ? "RGBA" : "RGB", Magick::CharPixel, pixels.data());
    };
    // Windows are never closed here, so each case adds two sources and one result: three more per
    // case.
    std::size_t opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alphas " << c.left_alpha << " and " << c.right_alpha);
        // Each pair under titles of its own: the choosers find the windows by title.
        const std::string left_title = "left " + std::to_string(opened), right_title = "right " + std::to_string(opened);
        TImageForm* left = Window(picture(200, 10, 20, c.left_alpha), QString::fromStdString(left_title));
        TImageForm* right = Window(picture(5, 100, 150, c.right_alpha), QString::fromStdString(right_title));
        // Confirms the left picture has an alpha channel only when an alpha was given.
        ASSERT_EQ(left->image.matte(), c.left_alpha >= 0);
        ChooseAnaglyph(*ui, left_title.c_str(), right_title.c_str(), "Anaglyph");
        main_form->StereoAnaglyph->trigger();
        ProcessEvents();
        ASSERT_TRUE(ui->boxes.empty());
        const std::vector<TImageForm*> windows = Windows();
        opened += 3;
        ASSERT_EQ(windows.size(), opened);
        TImageForm* result = windows.front();
        ASSERT_NE(result, left);
        ASSERT_NE(result, right);
        std::vector<unsigned char> rgba(6 * 4 * 4);
        // Exports the result as 8-bit RGBA, so an opaque result reads 255 in its fourth channel.
        result->image.write(0, 0, 6, 4, "RGBA", Magick::CharPixel, rgba.data());
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            ASSERT_EQ((std::vector<int>{rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]}),
                      (std::vector<int>{200, 100, 150, c.alpha}))
                << "pixel " << i / 4;
    }
}

TEST_F(ImageCommands, AnaglyphThatTheLibraryRefusesOpensNoWindow)
{
    // Two 8 by 6 pictures, 48 pixels each, well past the limit set below.
    Window(Plain(8, 6, 200, 10, 20), "left.png");
    Window(Plain(8, 6, 5, 100, 150), "right.png");
    // Below the size of the pair, the library refuses to make the anaglyph.
    const auto previous = MagickLib::GetMagickResourceLimit(MagickLib::PixelsResource);
    // Saved and restored around the trigger only; 10 pixels is below the pair's size.
    MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, 10);
    ChooseAnaglyph(*ui, "left.png", "right.png", "Result");
    main_form->StereoAnaglyph->trigger();
    MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, previous);
    ProcessEvents();
    ASSERT_EQ(ui->boxes.size(), 1u);
    // The refusal comes in a "Tessarine" box, and no result window is added.
    EXPECT_EQ(ui->boxes[0].caption, "Tessarine");
    EXPECT_EQ(Windows().size(), 2u);
}

TEST_F(ImageCommands, OnAHeightMapWindowAFilterChangesTheGreyPictureNotTheHeights)
{
    // Index i is pixel (i % 3, i / 3) of the 3 by 2 map: heights -1, 0, 3 on the first row and 1,
    // 2, 3 on the second.
    const std::vector<float> heights = {-1, 0, 3, 1, 2, 3};
    auto* grid = static_cast<float*>(std::malloc(heights.size() * sizeof(float)));
    std::copy(heights.begin(), heights.end(), grid);
    auto* hm = new THMForm();
    main_form->AddChild(hm);
    ASSERT_TRUE(hm->SetHeightMap(grid, 3, 2));
    ProcessEvents();
    // The grey map is saved to show that filtering the picture leaves it as it was.
    const std::vector<unsigned char> grey = hm->grey_map;
    Run(main_form->Thresold, Texts{{"Edit1", "150"}});
    // Grey 0, 63, 127 fall below 150; 191 and 255 stay white.
    const int expected[] = {0, 0, 65535, 0, 65535, 65535};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(hm->image.pixelColor(i % 3, i / 3).redQuantum(), expected[i]) << i;
    // The height grid, the grey map and the maximum height all stay as they were; only the
    // displayed picture changes.
    EXPECT_EQ(std::vector<float>(grid, grid + 6), heights);
    EXPECT_EQ(hm->grey_map, grey);
    EXPECT_EQ(hm->max_height, 3.0f);
    // The filter still records an undo entry on a height map window.
    EXPECT_EQ(UndoCaption(), "Undo Threshold");
}
