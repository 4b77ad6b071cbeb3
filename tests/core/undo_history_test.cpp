// The undo history of a window with its box and inversion entries, driven as
// the window's commands drive it, against a ring of whole snapshots driven by
// the same commands: after every step the two documents, counters, kinds and
// descriptions agree, whatever the history kept in place of whole masks.
#include "support/RandomPicture.h"
#include "workspace/core/ImageDocument.h"
#include "workspace/core/MaskPatch.h"
#include "workspace/core/PictureChange.h"
#include "workspace/core/SelectionShapes.h"
#include "workspace/core/UndoHistory.h"
#include "workspace/core/UndoRing.h"

#include <gtest/gtest.h>

#include <Magick++.h>

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace workspace;

namespace {

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// Every sample of a picture, its size first; empty for an empty picture.
std::vector<std::uint32_t> Samples(const Magick::Image& picture)
{
    std::vector<std::uint32_t> out;
    if (!picture.isValid() || picture.columns() == 0 || picture.rows() == 0) return out;
    out.push_back(static_cast<std::uint32_t>(picture.columns()));
    out.push_back(static_cast<std::uint32_t>(picture.rows()));
    Magick::Image shared = picture;
    Magick::Pixels view(shared);
    const Magick::PixelPacket* p = view.getConst(0, 0, picture.columns(), picture.rows());
    if (!p) throw std::runtime_error("unreadable picture");
    for (std::size_t i = 0; i < picture.columns() * picture.rows(); ++i)
        out.insert(out.end(), {p[i].red, p[i].green, p[i].blue, p[i].opacity});
    return out;
}

void FailingInvert(Magick::Image&, const std::vector<OddPixel>&) { throw std::runtime_error("no row"); }

// A window's document and its undo, as the window's commands run. With
// `plain` the ring keeps whole snapshots and every change works on the mask
// as it is (the reference); otherwise the history keeps boxes and
// inversions and the mask changes in its own pixels where it can.
class Document {
    bool plain_;

public:
    Document(bool plain, const Magick::Image& start_picture, const Magick::Image& start_mask)
        : plain_(plain), picture(start_picture), mask(start_mask)
    {
        // Their own pixels, as a window's are once it shows them.
        picture.modifyImage();
        mask.modifyImage();
    }

    void Record(int kind, const std::string& description)
    {
        if (plain_) Ring().Record(kind, description, mask, picture);
        else history.Record(kind, description, mask, picture);
    }

    // A press that starts a shape and its release: the entries, the cleared
    // selection of a replace, the shape.
    void Shape(int tool, char mode, DragPoints drag)
    {
        switch (mode) {
        case 'r':
            Record(kUndoMask, tool == kLineTool ? "line selection" : "rectangle selection");
            Clear();
            break;
        case 'a': Record(kUndoMask, "add to selection"); break;
        case 's': Record(kUndoMask, "subtract selection"); break;
        default:
            Record(kUndoMask, "subtract selection");
            Record(kUndoMask, "add to selection");
            break;
        }
        if (drag.anchor_x == drag.end_x && drag.anchor_y == drag.end_y) return; // a click draws nothing
        const DragPoints points = AdjustDrag(drag);
        Narrow([&] { return ShapeReach(tool, points, mask.columns(), mask.rows()); });
        CommitShape(mask, tool, points, mode == 's' || mode == 'b');
    }

    void Move(int dx, int dy)
    {
        Record(kUndoMask, "move selection");
        ShiftMask(mask, work_, dx, dy);
    }

    // Invert selection: in place where it can, else on a copy. `fails`: both
    // ways fail, so nothing may change.
    void Invert(bool fails)
    {
        if (!plain_) {
            if (history.InvertInPlace(mask, "Invert selection", kNoLimit,
                                      fails ? HistoryOf::Inverter(FailingInvert) : HistoryOf::Inverter(InvertMaskInPlace))) {
                ++inverted_in_place;
                return;
            }
        }
        OnCopies(kUndoMask, "Invert selection", fails, [](Magick::Image&, Magick::Image& m) { InvertMask(m); });
    }

    void Filter(bool fails)
    {
        OnCopies(kUndoPicture, "Blur", fails, [](Magick::Image& p, Magick::Image&) { p.negate(); });
    }

    void Crop(bool fails)
    {
        if (!MaskHasSelection(mask)) return;
        const SelectionRect bounds = MaskBounds(mask);
        OnCopies(kUndoBoth, "Crop image", fails,
                 [&](Magick::Image& p, Magick::Image& m) { CropToBounds(p, m, bounds); });
    }

    bool Undo()
    {
        const UndoOutcome outcome = plain_ ? Ring().StepBack(mask, picture) : history.StepBack(mask, picture);
        if (outcome.undone && (mask.columns() != picture.columns() || mask.rows() != picture.rows()))
            ResetMask(mask, picture);
        return outcome.undone;
    }

    // Entries that keep a box or an inversion for their slot now.
    int KeptBoxes() const
    {
        int kept = 0;
        for (std::size_t i = 0; i < kUndoSlots; ++i) kept += history.patches[i].Holds(history.images[i]);
        return kept;
    }

    using HistoryOf = UndoHistory<std::string>;
    HistoryOf history;
    Magick::Image picture;
    Magick::Image mask;
    int inverted_in_place = 0;

private:
    UndoRingRef<Magick::Image, std::string, kUndoSlots> Ring()
    {
        return {history.images, history.kinds, history.captions, history.count, history.top, history.capacity};
    }

    void Narrow(const std::function<SelectionRect()>& reach)
    {
        if (!plain_) history.NarrowMaskEntries(mask, reach);
    }

    void Clear()
    {
        Narrow([&] { return ErasedReach(mask); });
        mask.erase();
    }

    // A change through the library on copies: recorded first, taken back
    // when it fails.
    void OnCopies(int kind, const std::string& description, bool fails, const PictureChange& change)
    {
        if (plain_) {
            const auto trace = Ring().Record(kind, description, mask, picture);
            if (fails) Ring().TakeBack(trace);
        } else {
            const auto trace = history.Record(kind, description, mask, picture);
            if (fails) history.TakeBack(trace);
        }
        if (fails) return;
        const ChangeOutcome outcome = ChangeOnCopies(picture, mask, change, std::nullopt);
        ASSERT_TRUE(outcome.applied) << outcome.reason;
    }

    Magick::Image work_;
};

void ExpectSame(const Document& kept, const Document& plain, const std::string& where)
{
    EXPECT_EQ(Samples(kept.mask), Samples(plain.mask)) << where << ": the mask";
    EXPECT_EQ(Samples(kept.picture), Samples(plain.picture)) << where << ": the picture";
    EXPECT_EQ(kept.history.count, plain.history.count) << where;
    EXPECT_EQ(kept.history.top, plain.history.top) << where;
    EXPECT_EQ(kept.history.kinds, plain.history.kinds) << where;
    EXPECT_EQ(kept.history.captions, plain.history.captions) << where;
    EXPECT_EQ(kept.history.ActionCaption(), plain.history.ActionCaption()) << where;
}

// The picture a window shows and its mask with a selection of odd shape
// (an ellipse's blended rim) already in it.
void StartingDocument(std::uint32_t seed, Magick::Image& picture, Magick::Image& mask)
{
    picture = testing_support::RandomBytesPicture(31, 23, seed);
    ResetMask(mask, picture);
    CommitShape(mask, kEllipseTool, {4, 3, 20, 17}, false);
}

} // namespace

// Random sequences of every command, each compared step by step, and at
// the end undone to the first entry step by step.
TEST(UndoHistory, RandomCommandsGiveWhatWholeSnapshotsGive)
{
    int boxes_seen = 0, inverted_in_place = 0;
    for (std::uint32_t seed : {1u, 7u, 42u, 1234u, 99991u, 31337u}) {
        Magick::Image picture, mask;
        StartingDocument(seed, picture, mask);
        Document kept(false, picture, mask), plain(true, picture, mask);
        std::mt19937 random(seed);
        const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        for (int step = 0; step < 160; ++step) {
            const int columns = static_cast<int>(kept.mask.columns()), rows = static_cast<int>(kept.mask.rows());
            const int op = pick(0, 13);
            std::string what;
            if (op <= 5) {
                const int tool = pick(0, 2);
                const char mode = "rrasab"[op];
                const DragPoints drag{pick(-2, columns + 1), pick(-2, rows + 1), pick(-2, columns + 1),
                                      pick(-2, rows + 1)};
                // Now and then a click, or a drag of one pixel.
                DragPoints used = drag;
                if (pick(0, 9) == 0) used.end_x = used.anchor_x, used.end_y = used.anchor_y;
                else if (pick(0, 9) == 0) used.end_x = used.anchor_x + 1, used.end_y = used.anchor_y + 1;
                what = std::string("shape ") + mode + " tool " + std::to_string(tool);
                kept.Shape(tool, mode, used);
                plain.Shape(tool, mode, used);
            } else if (op == 6) {
                const int dx = pick(-6, 6), dy = pick(-6, 6);
                what = "move";
                kept.Move(dx, dy);
                plain.Move(dx, dy);
            } else if (op == 7 || op == 8) {
                const bool fails = op == 8 && pick(0, 1) == 0;
                what = fails ? "failed invert" : "invert";
                kept.Invert(fails);
                plain.Invert(fails);
            } else if (op == 9 || op == 10) {
                what = "undo";
                EXPECT_EQ(kept.Undo(), plain.Undo()) << seed << " step " << step;
            } else if (op == 11) {
                const bool fails = pick(0, 1) == 0;
                what = fails ? "failed filter" : "filter";
                kept.Filter(fails);
                plain.Filter(fails);
            } else if (op == 12) {
                // Crops are rare: they shrink the document.
                if (pick(0, 3) != 0) continue;
                const bool fails = pick(0, 2) == 0;
                what = fails ? "failed crop" : "crop";
                kept.Crop(fails);
                plain.Crop(fails);
            } else {
                what = "taken-back recording";
                const int kind = pick(0, 2);
                const auto trace = kept.history.Record(kind, "taken back", kept.mask, kept.picture);
                kept.history.TakeBack(trace);
            }
            boxes_seen += kept.KeptBoxes();
            ExpectSame(kept, plain, "seed " + std::to_string(seed) + " step " + std::to_string(step) + " " + what);
            if (::testing::Test::HasFailure()) return;
        }
        for (int left = kept.history.count; left > 0; --left) {
            EXPECT_EQ(kept.Undo(), plain.Undo());
            ExpectSame(kept, plain, "seed " + std::to_string(seed) + ", undoing, " + std::to_string(left) + " left");
        }
        EXPECT_FALSE(kept.Undo());
        inverted_in_place += kept.inverted_in_place;
    }
    // The entries compared were not all whole snapshots.
    EXPECT_GT(boxes_seen, 100);
    EXPECT_GT(inverted_in_place, 10);
}

// An Invert that fails in place and again on its copy, with a full ring
// whose oldest entry keeps a box: the two recordings taken back, that entry
// is whole again and undoing to it gives back its selection.
TEST(UndoHistory, AnInvertTakenBackWithAFullRingKeepsTheOldestBox)
{
    Magick::Image picture, mask;
    StartingDocument(5, picture, mask);
    Document kept(false, picture, mask), plain(true, picture, mask);
    for (Document* d : {&kept, &plain}) {
        d->Shape(kRectangleTool, 'a', {2, 2, 9, 7});
        for (int i = 0; i < kUndoSlots - 1; ++i) d->Filter(false);
    }
    ASSERT_EQ(kept.history.count, kUndoSlots);
    const std::size_t oldest = static_cast<std::size_t>((kept.history.top + 1) % kUndoSlots);
    ASSERT_TRUE(kept.history.patches[oldest].Holds(kept.history.images[oldest])) << "the oldest entry keeps a box";
    kept.Invert(true);
    plain.Invert(true);
    EXPECT_TRUE(kept.history.patches[oldest].Holds(kept.history.images[oldest]));
    ExpectSame(kept, plain, "after the failed invert");
    for (int i = 0; i < kUndoSlots; ++i) {
        EXPECT_TRUE(kept.Undo());
        EXPECT_TRUE(plain.Undo());
    }
    ExpectSame(kept, plain, "undone to the oldest entry");
    EXPECT_EQ(Samples(kept.mask), Samples(mask)) << "the selection before the rectangle";
}

// The blended pixels an inversion keeps beside its entry count before they
// are listed: when what is left cannot hold them, nothing is recorded and
// the caller works on a copy.
TEST(UndoHistory, AnInversionsBlendedPixelsMustFitWhatIsLeft)
{
    Magick::Image picture, mask;
    StartingDocument(9, picture, mask);
    std::vector<OddPixel> odd;
    ASSERT_TRUE(FindOddPixels(mask, mask.columns() * mask.rows(), odd));
    ASSERT_GT(odd.size(), 4u) << "the ellipse has a blended rim";
    const std::uint64_t needed = odd.size() * kOddPixelGrowthBytes;
    Document kept(false, picture, mask);
    const std::vector<std::uint32_t> before = Samples(kept.mask);
    EXPECT_FALSE(kept.history.InvertInPlace(kept.mask, "Invert selection", needed - 1));
    EXPECT_EQ(kept.history.count, 0);
    EXPECT_EQ(Samples(kept.mask), before);
    EXPECT_TRUE(kept.history.InvertInPlace(kept.mask, "Invert selection", needed));
    EXPECT_EQ(kept.history.count, 1);
    Magick::Image inverted = mask;
    InvertMask(inverted);
    EXPECT_EQ(Samples(kept.mask), Samples(inverted));
    EXPECT_GE(kept.history.Bytes(), odd.size() * sizeof(OddPixel)) << "the entry counts its blended pixels";
    EXPECT_TRUE(kept.Undo());
    EXPECT_EQ(Samples(kept.mask), before);
}
