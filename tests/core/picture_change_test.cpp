// Changes through the imaging library on copies: what the library refuses,
// breaks silently or returns at another size leaves picture and mask as they
// were; what succeeds replaces both.
#include "operations/core/PictureChange.h"

#include "SelectionMaskFixture.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

using namespace operations;

namespace {

using Samples = std::vector<std::array<std::uint16_t, 3>>;

// Red, green and blue of every pixel; empty when the pixels cannot be read.
Samples SamplesOf(const Magick::Image& picture)
{
    // Collects one sample triple per pixel; the tests compare these vectors to see whether a
    // picture changed or became unreadable.
    Samples out;
    // A picture with no columns or no rows has no pixels to ask for, so it yields the same empty
    // vector as one whose pixels cannot be read.
    if (picture.columns() == 0 || picture.rows() == 0) return out;
    // Magick::Pixels needs a non-const image, so a non-const handle is made from the const
    // argument.
    Magick::Image shared = picture;
    Magick::Pixels view(shared);
    const Magick::PixelPacket* p = view.getConst(0, 0, picture.columns(), picture.rows());
    // A null view is how a silently broken picture shows here: the result stays empty, so it can
    // never equal the non-empty samples taken before a change.
    if (!p) return out;
    // The view covers the whole picture, so it holds columns * rows packets in row order, with
    // index i at (i % columns, i / columns).
    for (std::size_t i = 0; i < picture.columns() * picture.rows(); ++i) out.push_back({p[i].red, p[i].green, p[i].blue});
    return out;
}

// Every pixel different: red from x, green from y.
Magick::Image Ramp(int columns, int rows)
{
    // Builds a picture in which any move, flip or rotation changes the samples, so a change
    // leaking into the original cannot go unseen.
    Magick::Image picture(Magick::Geometry(columns, rows), Magick::Color("white"));
    // Direct class keeps one colour per pixel, with no palette of shared entries.
    picture.classType(Magick::DirectClass);
    // For example, pixel (2, 1) gets red 1000 + 2000 * 2 = 5000, green 500 + 3000 * 1 = 3500 and
    // blue 7.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            picture.pixelColor(x, y, Magick::Color(static_cast<Magick::Quantum>(1000 + 2000 * x),
                                                   static_cast<Magick::Quantum>(500 + 3000 * y), 7));
    return picture;
}

// Sets the library's pixel limit for one scope.
class PixelLimit {
public:
    // Saves the limit in force before setting the new one, so the destructor can put it back.
    explicit PixelLimit(MagickLib::magick_int64_t pixels)
        : previous_(MagickLib::GetMagickResourceLimit(MagickLib::PixelsResource))
    {
        MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, pixels);
    }
    // Restoring on destruction keeps the lowered limit to the lambda that declares it, even when
    // the library throws inside it.
    ~PixelLimit() { MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, previous_); }

private:
    MagickLib::magick_int64_t previous_;
};

} // namespace

TEST(PictureChange, RefusalsLeaveBothOriginalsAsTheyWereAndSayWhy)
{
    struct Case {
        const char* what;
        int columns, rows;
        PictureChange change;
        std::optional<PictureSize> expected;
        std::string reason;   // the reason, or a part of the library's own
        // When true, the reason is only looked for inside the outcome's reason, because the
        // library adds its own words around it; otherwise the two must be equal.
        bool reason_is_part;
    };
    const std::vector<Case> cases = {
        {"a filter the library throws on", 2, 2, [](Magick::Image& p, Magick::Image&) { p.edge(1); }, std::nullopt,
         "image smaller than radius", true},
        {"reduce noise on a side under 7", 40, 6, [](Magick::Image& p, Magick::Image&) { p.reduceNoise(3.0); },
         std::nullopt, "image smaller than radius", true},
        {"enhance breaking a small picture silently", 4, 4, [](Magick::Image& p, Magick::Image&) { p.enhance(); },
         std::nullopt, kNoReadablePixels, false},
        {"the mask broken silently", 4, 3, [](Magick::Image&, Magick::Image& m) { m.enhance(); }, std::nullopt,
         kNoReadablePixels, false},
        {"sample past the pixel limit, silently",
         10, 10,
         [](Magick::Image& p, Magick::Image& m) {
             // Here 40 * 40 = 1600 pixels is over the limit of 1000. The expected size is 40 x 40,
             // so the size check passes and the refusal has to come from the unreadable pixels.
             const PixelLimit limit(1000);
             ResizePictureAndMask(p, m, Magick::Geometry("40x40!"));
         },
         PictureSize{40, 40}, kNoReadablePixels, false},
        {"the library at its pixel limit",
         10, 10,
         [](Magick::Image& p, Magick::Image&) {
             // 50 is under the 10 * 10 = 100 pixels that the flipped picture needs, so the library
             // runs out of room and the outcome reports memory.
             const PixelLimit limit(50);
             p.flip();
         },
         std::nullopt, kNotEnoughMemory, false},
        {"picture and mask of different sizes", 6, 4,
         [](Magick::Image& p, Magick::Image&) { p.crop(Magick::Geometry(3, 3, 0, 0)); }, std::nullopt,
         kWrongResultSize, false},
        {"both of a size other than expected", 6, 4,
         [](Magick::Image& p, Magick::Image& m) {
             // Rotating both 6 x 4 copies makes them 4 x 6. They agree with each other but not
             // with the expected 6 x 4.
             p.rotate(90);
             m.rotate(90);
         },
         PictureSize{6, 4}, kWrongResultSize, false},
        {"an error of the program's own", 5, 5,
         [](Magick::Image& p, Magick::Image&) {
             // The flop before the throw makes the copy differ, so the checks below prove that a
             // partly done change never reaches the original.
             p.flop();
             throw std::invalid_argument("bounds out of the picture");
         },
         std::nullopt, "bounds out of the picture", false},
        {"a refusal before the call", 3, 3, [](Magick::Image& p, Magick::Image&) { EnhancePicture(p); },
         std::nullopt, "the picture is smaller than 5 x 5 pixels.", false},
        {"a failed allocation", 5, 5, [](Magick::Image&, Magick::Image&) { throw std::bad_alloc(); }, std::nullopt,
         kNotEnoughMemory, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Magick::Image picture = Ramp(c.columns, c.rows);
        Magick::Image mask = MakeMask(c.columns, c.rows, {{1, 1}});
        // The snapshot is taken from the same picture. Its samples, checked below, show that work
        // on the copies does not write through into pixels the snapshot holds.
        const Magick::Image snapshot = picture; // as the undo ring holds it
        const Samples picture_before = SamplesOf(picture), mask_before = SamplesOf(mask);

        // Every case must come back unapplied, with the picture, the mask and the snapshot as they
        // were, and the picture still usable.
        const ChangeOutcome outcome = ChangeOnCopies(picture, mask, c.change, c.expected);

        EXPECT_FALSE(outcome.applied);
        if (c.reason_is_part) EXPECT_NE(outcome.reason.find(c.reason), std::string::npos) << outcome.reason;
        else EXPECT_EQ(outcome.reason, c.reason);
        EXPECT_EQ(picture.columns(), static_cast<std::size_t>(c.columns));
        EXPECT_EQ(picture.rows(), static_cast<std::size_t>(c.rows));
        EXPECT_EQ(SamplesOf(picture), picture_before) << "the picture must stay readable and unchanged";
        EXPECT_EQ(SamplesOf(mask), mask_before);
        EXPECT_EQ(SamplesOf(snapshot), picture_before);
        // Still a working picture: the next command finds it whole.
        EXPECT_NO_THROW(picture.blur(1.0, 1.0));
    }
}

TEST(PictureChange, ASuccessReplacesBothAndLeavesCopiesOfTheOriginals)
{
    Magick::Image picture = Ramp(6, 4);
    Magick::Image mask = MakeMask(6, 4, {{1, 0}});
    const Magick::Image snapshot = picture, mask_snapshot = mask;
    const Samples before = SamplesOf(picture), mask_before = SamplesOf(mask);
    const ChangeOutcome outcome = ChangeOnCopies(
        picture, mask,
        [](Magick::Image& p, Magick::Image& m) {
            // A 6 x 4 picture turned by 90 degrees becomes 4 x 6, the size given as expected, so
            // the change is applied.
            p.rotate(90);
            m.rotate(90);
        },
        PictureSize{4, 6});
    ASSERT_TRUE(outcome.applied) << outcome.reason;
    EXPECT_EQ(picture.columns(), 4u);
    EXPECT_EQ(mask.rows(), 6u);
    // Clockwise: (x, y) goes to (rows - 1 - y, x).
    EXPECT_TRUE(mask.pixelColor(3, 1) == Magick::Color("yellow"));
    // The same mapping takes the picture's pixel (1, 0) to (3, 1).
    EXPECT_TRUE(picture.pixelColor(3, 1) == snapshot.pixelColor(1, 0));
    // The snapshots still hold the samples from before, so the success replaced the originals
    // instead of changing the pixels they share.
    EXPECT_EQ(SamplesOf(snapshot), before);
    EXPECT_EQ(SamplesOf(mask_snapshot), mask_before);

    // Without an expected size any size does, as long as the two agree.
    EXPECT_TRUE(ChangeOnCopies(
                    picture, mask,
                    [](Magick::Image& p, Magick::Image& m) {
                        // A 30 degree turn enlarges the bounding box, which is why the width
                        // checked afterwards exceeds 4.
                        p.rotate(30);
                        m.rotate(30);
                    },
                    std::nullopt)
                    .applied);
    EXPECT_GT(picture.columns(), 4u);
}

TEST(PictureChange, AConversionErrorPassesThroughWithBothUntouched)
{
    Magick::Image picture = Ramp(5, 5);
    Magick::Image mask = MakeMask(5, 5, {{2, 2}});
    const Samples before = SamplesOf(picture), mask_before = SamplesOf(mask);
    // A ConversionError is not turned into a refusal. It leaves the call, and the originals must
    // still be untouched afterwards.
    EXPECT_THROW(ChangeOnCopies(
                     picture, mask,
                     [](Magick::Image& p, Magick::Image& m) {
                         // Erasing the mask and flipping the picture before the throw gives the
                         // copies changes that must not survive.
                         m.erase();
                         p.flip();
                         throw platform::ConversionError("'1.2.3' is not a valid floating point value");
                     },
                     std::nullopt),
                 platform::ConversionError);
    EXPECT_EQ(SamplesOf(picture), before);
    EXPECT_EQ(SamplesOf(mask), mask_before);
}

TEST(PictureChange, WithASelectionAFilterTheLibraryBreaksSilentlyIsRefusedBeforeTheMerge)
{
    Magick::Image picture = Ramp(4, 4), scratch;
    const Magick::Image mask = MakeMask(4, 4, {{1, 1}, {2, 2}});
    const Samples before = SamplesOf(picture);
    // An enhance on a 4 x 4 picture breaks it silently. With the flag set, that is caught as a
    // LibraryRefusal, and the picture keeps its samples.
    EXPECT_THROW(FilterPictureOrSelection(picture, scratch, mask, true, [](Magick::Image& p) { p.enhance(); }),
                 LibraryRefusal);
    EXPECT_EQ(SamplesOf(picture), before);
}

TEST(PictureChange, EnhanceRefusesPicturesUnderFiveByFiveAndEnhancesFromThere)
{
    struct Case { int columns; int rows; bool refused; };
    // Refusal needs only one side under 5, so 100 x 4 is refused like 1 x 1.
    for (const Case& c : {Case{1, 1, true}, Case{4, 4, true}, Case{4, 5, true}, Case{5, 4, true}, Case{100, 4, true},
                          Case{5, 5, false}, Case{6, 5, false}}) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        Magick::Image picture = Ramp(c.columns, c.rows);
        if (c.refused) {
            EXPECT_THROW(EnhancePicture(picture), LibraryRefusal);
            // After the refusal, the picture's pixels can still be read.
            EXPECT_TRUE(PixelsReadable(picture));
        } else {
            // From 5 x 5 up, EnhancePicture must give exactly what the library's own enhance gives
            // on a copy.
            Magick::Image reference = picture;
            reference.enhance();
            EnhancePicture(picture);
            EXPECT_EQ(SamplesOf(picture), SamplesOf(reference));
            EXPECT_FALSE(SamplesOf(picture).empty());
        }
    }
}

TEST(PictureChange, AWarningKeepsAWholeChangeAndComesWithIt)
{
    // The library throws its warnings like its errors; only the copies say
    // whether the work is whole.
    struct Case {
        const char* what;
        PictureChange change;
        std::optional<PictureSize> expected;
        bool applied;
        std::string reason;
    };
    const Case cases[] = {
        {"a warning after the work", [](Magick::Image& p, Magick::Image& m) {
             p.flop();
             m.flop();
             // The work is complete and of the expected size, so the warning comes back alongside
             // an applied change.
             throw Magick::WarningCorruptImage("tessarine: premature end of data");
         }, PictureSize{6, 4}, true, {}},
        {"a warning with no readable result", [](Magick::Image& p, Magick::Image&) {
             // An empty image as the result has no readable pixels, so the change is refused even
             // though the library only warned.
             p = Magick::Image();
             throw Magick::WarningCorruptImage("tessarine: premature end of data");
         }, std::nullopt, false, kNoReadablePixels},
        {"a warning with a result of another size", [](Magick::Image& p, Magick::Image& m) {
             // The rotation gives 4 x 6 against the expected 6 x 4, so the size check refuses the
             // change despite the warning.
             p.rotate(90);
             m.rotate(90);
             throw Magick::WarningCorruptImage("tessarine: premature end of data");
         }, PictureSize{6, 4}, false, kWrongResultSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Magick::Image picture = Ramp(6, 4);
        Magick::Image mask = MakeMask(6, 4, {{1, 0}});
        // Applied cases are compared with a flop done directly on copies, the result the change's
        // work should give.
        Magick::Image flopped = picture, flopped_mask = mask;
        flopped.flop();
        flopped_mask.flop();
        const Samples before = SamplesOf(picture), mask_before = SamplesOf(mask);
        const ChangeOutcome outcome = ChangeOnCopies(picture, mask, c.change, c.expected);
        EXPECT_EQ(outcome.applied, c.applied);
        // An applied change has an empty reason; a refused one names it.
        EXPECT_EQ(outcome.reason, c.reason);
        if (c.applied) {
            EXPECT_EQ(outcome.warning, "tessarine: premature end of data");
            EXPECT_EQ(SamplesOf(picture), SamplesOf(flopped));
            EXPECT_EQ(SamplesOf(mask), SamplesOf(flopped_mask));
        } else {
            EXPECT_EQ(SamplesOf(picture), before);
            EXPECT_EQ(SamplesOf(mask), mask_before);
        }
    }
    // An error stays a refusal.
    Magick::Image picture = Ramp(6, 4), mask = MakeMask(6, 4, {{1, 0}});
    const Samples before = SamplesOf(picture);
    const ChangeOutcome outcome = ChangeOnCopies(
        picture, mask,
        [](Magick::Image& p, Magick::Image&) {
            p.flop();
            // An error, unlike a warning, refuses the change even though the flop was done. Its
            // message becomes the reason and no warning is kept.
            throw Magick::ErrorCorruptImage("tessarine: broken data");
        },
        std::nullopt);
    EXPECT_FALSE(outcome.applied);
    EXPECT_EQ(outcome.reason, "tessarine: broken data");
    EXPECT_TRUE(outcome.warning.empty());
    EXPECT_EQ(SamplesOf(picture), before);
}
