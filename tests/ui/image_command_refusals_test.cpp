// Image commands the imaging library refuses, breaks silently or would keep
// busy without bound, driven from their actions: the window keeps its
// picture, mask, modified mark, caption and undo ring, and says once what
// failed; a long pasted angle turns at once.
#include "support/Deadline.h"
#include "support/ImageCommandFixture.h"

#include "operations/WindowChange.h"
#include "workspace/ImageForm.h"
#include "workspace/core/UndoRing.h"

#include <QAction>
#include <QImage>

#include <magick/gem.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// Sets the library's pixel limit for one scope: below a picture's size every
// call that makes pixels for it fails.
class PixelLimit {
public:
    explicit PixelLimit(MagickLib::magick_int64_t pixels)
        : previous_(MagickLib::GetMagickResourceLimit(MagickLib::PixelsResource))
    {
        if (pixels > 0) MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, pixels);
    }
    ~PixelLimit() { MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, previous_); }
    PixelLimit(const PixelLimit&) = delete;
    PixelLimit& operator=(const PixelLimit&) = delete;

private:
    MagickLib::magick_int64_t previous_;
};

struct Refusal {
    const char* what;
    QAction* TMainForm::*action;
    std::optional<Texts> texts;
    int columns;
    int rows;
    const char* description;
    // The whole reason, or null when it is the library's own message, which
    // then holds `library_part`.
    const char* reason;
    const char* library_part;
    MagickLib::magick_int64_t pixel_limit; // 0: the machine's
    bool only_with_selection;
};

const char* const kSmallerThanRadius = "image smaller than radius";
const char* const kEnhanceTooSmall = "the picture is smaller than 5 x 5 pixels.";
const char* const kNotEnoughMemory = "not enough memory.";

const std::vector<Refusal>& Refusals()
{
    static const std::vector<Refusal> cases = {
        {"reduce noise, a side under 7", &TMainForm::ReduceNoise, std::nullopt, 640, 6, "Reduce noise", nullptr,
         kSmallerThanRadius, 0, false},
        {"find edges on 1 x 1", &TMainForm::FindEdges, Texts{{"Edit1", "1"}}, 1, 1, "Find edges", nullptr,
         kSmallerThanRadius, 0, false},
        {"find edges on 2 x 2", &TMainForm::FindEdges, Texts{{"Edit1", "1"}}, 2, 2, "Find edges", nullptr,
         kSmallerThanRadius, 0, false},
        {"find edges 99 on 640 x 150", &TMainForm::FindEdges, Texts{{"Edit1", "99"}}, 640, 150, "Find edges", nullptr,
         kSmallerThanRadius, 0, false},
        {"median on 1 x 1", &TMainForm::Median, Texts{{"Edit1", "1"}}, 1, 1, "Median", nullptr, kSmallerThanRadius, 0,
         false},
        {"median on 2 x 2", &TMainForm::Median, Texts{{"Edit1", "1"}}, 2, 2, "Median", nullptr, kSmallerThanRadius, 0,
         false},
        {"sharpen on 2 x 2", &TMainForm::Sharpen, Texts{{"Edit1", "1"}, {"Edit2", "0.5"}}, 2, 2, "Sharpen", nullptr,
         kSmallerThanRadius, 0, false},
        {"sharpen 2, 1 on 4 x 4", &TMainForm::Sharpen, Texts{{"Edit1", "2"}, {"Edit2", "1"}}, 4, 4, "Sharpen", nullptr,
         kSmallerThanRadius, 0, false},
        {"enhance on 1 x 1", &TMainForm::Enhance, std::nullopt, 1, 1, "Enhance", kEnhanceTooSmall, nullptr, 0, false},
        {"enhance on 2 x 2", &TMainForm::Enhance, std::nullopt, 2, 2, "Enhance", kEnhanceTooSmall, nullptr, 0, false},
        {"enhance on 3 x 3", &TMainForm::Enhance, std::nullopt, 3, 3, "Enhance", kEnhanceTooSmall, nullptr, 0, false},
        {"enhance on 4 x 4", &TMainForm::Enhance, std::nullopt, 4, 4, "Enhance", kEnhanceTooSmall, nullptr, 0, false},
        {"enhance on 4 x 5", &TMainForm::Enhance, std::nullopt, 4, 5, "Enhance", kEnhanceTooSmall, nullptr, 0, false},
        {"enhance on 5 x 4", &TMainForm::Enhance, std::nullopt, 5, 4, "Enhance", kEnhanceTooSmall, nullptr, 0, false},
        {"resize whose result cannot be read", &TMainForm::ResizeImage, Texts{{"Edit1", "100"}, {"Edit2", "100"}}, 20,
         20, "Resize image", "the library returned no readable pixels.", nullptr, 2000, false},
        {"threshold at the pixel limit", &TMainForm::Thresold, Texts{{"Edit1", "100"}}, 20, 20, "Threshold",
         kNotEnoughMemory, nullptr, 100, false},
        {"rotate at the pixel limit", &TMainForm::Rotate, Texts{{"Edit1", "30"}}, 20, 20, "Rotate", kNotEnoughMemory,
         nullptr, 100, false},
        {"flip vertical at the pixel limit", &TMainForm::FlipVertical, std::nullopt, 20, 20, "Flip vertical",
         kNotEnoughMemory, nullptr, 100, false},
        {"flip horizontal at the pixel limit", &TMainForm::FlipHorizontal, std::nullopt, 20, 20, "Flip horizontal",
         kNotEnoughMemory, nullptr, 100, false},
        {"invert at the pixel limit", &TMainForm::InvertSelection, std::nullopt, 20, 20, "Invert selection",
         kNotEnoughMemory, nullptr, 100, false},
        {"load selection at the pixel limit", &TMainForm::LoadSelection, Texts{}, 20, 20, "Load selection",
         kNotEnoughMemory, nullptr, 100, false},
        {"crop at the pixel limit", &TMainForm::Crop, std::nullopt, 20, 20, "Crop image", kNotEnoughMemory, nullptr, 100,
         true},
    };
    return cases;
}

class ImageCommandRefusals : public ImageCommandFixture {};

} // namespace

TEST_F(ImageCommandRefusals, TheWindowKeepsEverythingAndSaysOnceWhatFailed)
{
    for (const Refusal& c : Refusals()) {
        for (const bool with_selection : {false, true}) {
            if (c.only_with_selection && !with_selection) continue;
            SCOPED_TRACE(std::string(c.what) + (with_selection ? ", with a selection" : ", nothing selected"));
            const Magick::Image original = Noise(c.columns, c.rows);
            TImageForm* form = Window(original);
            // An earlier entry, as a selection tool leaves it: the ring and
            // the Undo action must still name it afterwards.
            form->UndoStep(0, QStringLiteral("rectangle selection"));
            if (with_selection) Select(form, 0, 0, c.columns / 2, c.rows / 2);
            form->RefreshAll();
            const Samples picture = SamplesOf(form->image), mask = SamplesOf(form->mask);
            const QString caption = form->windowTitle();
            const QImage view = form->ViewBitmap();
            ui->boxes.clear();

            {
                const PixelLimit limit(c.pixel_limit);
                if (c.texts) Answer(*c.texts);
                (main_form->*c.action)->trigger();
            }
            ProcessEvents();

            ASSERT_EQ(ui->boxes.size(), 1u);
            EXPECT_EQ(ui->boxes[0].caption, "Error");
            const QString text = ui->boxes[0].text;
            const QString start = QString::fromLatin1(c.description) + QStringLiteral(" failed: ");
            if (c.reason) {
                EXPECT_EQ(text, start + QString::fromLatin1(c.reason));
            } else {
                EXPECT_TRUE(text.startsWith(start)) << text.toStdString();
                EXPECT_TRUE(text.contains(QString::fromLatin1(c.library_part))) << text.toStdString();
            }
            EXPECT_EQ(form->image.columns(), static_cast<std::size_t>(c.columns));
            EXPECT_EQ(form->image.rows(), static_cast<std::size_t>(c.rows));
            EXPECT_EQ(SamplesOf(form->image), picture);
            EXPECT_EQ(SamplesOf(form->mask), mask);
            EXPECT_FALSE(form->IsModified());
            EXPECT_FALSE(main_form->FileSave->isEnabled());
            EXPECT_EQ(UndoCaption(), "Undo rectangle selection");
            EXPECT_EQ(form->windowTitle(), caption);
            EXPECT_EQ(form->ViewBitmap(), view);

            // The picture is whole: the next command works on it as usual.
            Run(main_form->FlipHorizontal, std::nullopt);
            EXPECT_EQ(ui->boxes.size(), 1u);
            EXPECT_EQ(UndoCaption(), "Undo Flip horizontal");
            Magick::Image mirrored = original;
            mirrored.flop();
            EXPECT_EQ(SamplesOf(form->image), SamplesOf(mirrored));
            // Below the flip lies the entry from before the refusal.
            main_form->Undo->trigger();
            EXPECT_EQ(UndoCaption(), "Undo rectangle selection");
            EXPECT_EQ(SamplesOf(form->image), picture);
            EXPECT_EQ(SamplesOf(form->mask), mask);

            delete form;
            ProcessEvents();
        }
    }
}

TEST_F(ImageCommandRefusals, EnhanceWorksFromFiveByFive)
{
    for (const int side : {5, 6}) {
        SCOPED_TRACE(side);
        const Magick::Image original = Noise(side, side);
        TImageForm* form = Window(original);
        Run(main_form->Enhance, std::nullopt);
        EXPECT_TRUE(ui->boxes.empty());
        Magick::Image reference = original;
        reference.enhance();
        const Samples after = SamplesOf(form->image);
        EXPECT_FALSE(after.empty());
        EXPECT_EQ(after, SamplesOf(reference));
        EXPECT_NE(after, SamplesOf(original));
        EXPECT_EQ(UndoCaption(), "Undo Enhance");
        EXPECT_TRUE(form->IsModified());
        delete form;
        ProcessEvents();
    }
}

TEST_F(ImageCommandRefusals, ALongAngleTurnsAtOnceByItsRemainderOf360)
{
    // Each text is exactly the double it converts to, so the remainder is
    // known exactly: 10^12 = 360 * 2777777777 + 280; 2^64 leaves 16; 2^996
    // (300 digits) leaves 136; a negative angle counts back from 360.
    struct Case { const char* text; double reduced; };
    const Case cases[] = {
        {"1000000000000", 280},
        {"18446744073709551616", 16},
        {"-1000000000000", 80},
        {"-18446744073709551616", 344},
        {"669692879491417075592765655662501131600878007315958504652343992731469406953085076558248986759809911329746670"
         "573470716765741965803557696277249036098418660925245910485926514436588817162816398196367372136384565404686473"
         "871329212422972447846496629816432160699779855408885478776864478289024177325354254336",
         136},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Magick::Image original = Noise(6, 4);
        TImageForm* form = Window(original);
        Select(form, 1, 1, 2, 2);
        Magick::Image picture = original, mask = form->mask;
        mask.backgroundColor(Magick::Color("black"));
        picture.rotate(c.reduced);
        mask.rotate(c.reduced);
        ui->boxes.clear();
        {
            // Reduced, a turn takes milliseconds (about a second at most
            // under the sanitizers on a loaded machine); unreduced, the
            // library needs 12 s and more for the shortest of these texts.
            // The deadline sits between.
            const testing_support::Deadline deadline(std::chrono::seconds(8), std::string("Rotate by ") + c.text);
            Run(main_form->Rotate, Texts{{"Edit1", c.text}});
        }
        ASSERT_TRUE(ui->boxes.empty()) << ui->boxes.front().text.toStdString();
        EXPECT_EQ(form->image.columns(), picture.columns());
        EXPECT_EQ(form->image.rows(), picture.rows());
        EXPECT_EQ(SamplesOf(form->image), SamplesOf(picture));
        EXPECT_EQ(SamplesOf(form->mask), SamplesOf(mask));
        EXPECT_EQ(UndoCaption(), "Undo Rotate");
        delete form;
        ProcessEvents();
    }
}

TEST_F(ImageCommandRefusals, SharpenRefusesASigmaWhoseKernelOutgrowsThePictureBeforeTheLibrarySearches)
{
    // With a radius of 0 the library searches the kernel's width from the
    // sigma: 1e6 keeps it 8 s and more, "1.7e308" for ever, and each ends too
    // wide for the picture. The check decides from the picture's size at once.
    const Magick::Image original = Noise(640, 480);
    for (const char* sigma : {"1e6", "1e300", "1.7e308", "-1e6", "70"}) {
        for (const bool with_selection : {false, true}) {
            SCOPED_TRACE(std::string(sigma) + (with_selection ? ", with a selection" : ", nothing selected"));
            TImageForm* form = Window(original);
            form->UndoStep(0, QStringLiteral("rectangle selection"));
            if (with_selection) Select(form, 10, 10, 200, 100);
            form->RefreshAll();
            const Samples picture = SamplesOf(form->image), mask = SamplesOf(form->mask);
            const QString caption = form->windowTitle();
            ui->boxes.clear();
            {
                const testing_support::Deadline deadline(std::chrono::seconds(60), std::string("Sharpen 0, ") + sigma);
                Run(main_form->Sharpen, Texts{{"Edit1", "0"}, {"Edit2", sigma}});
            }
            ASSERT_EQ(ui->boxes.size(), 1u);
            EXPECT_EQ(ui->boxes[0].caption, "Error");
            EXPECT_EQ(ui->boxes[0].text, "Values must match the width and height of the image.");
            EXPECT_EQ(SamplesOf(form->image), picture);
            EXPECT_EQ(SamplesOf(form->mask), mask);
            EXPECT_FALSE(form->IsModified());
            EXPECT_EQ(UndoCaption(), "Undo rectangle selection");
            EXPECT_EQ(form->windowTitle(), caption);
            delete form;
            ProcessEvents();
        }
    }
}

TEST_F(ImageCommandRefusals, SharpenWithASigmaWhoseKernelFitsStillSharpens)
{
    // On 64 x 48 the library's kernel for sigma 5.85 is 47 wide and fits;
    // for 5.86 it is 49 wide, one more than the rows.
    ASSERT_EQ(MagickLib::GetOptimalKernelWidth(0.0, 5.85), 47);
    ASSERT_EQ(MagickLib::GetOptimalKernelWidth(0.0, 5.86), 49);
    const Magick::Image original = Noise(64, 48);
    for (const char* sigma : {"0.5", "2", "5.85"}) {
        SCOPED_TRACE(sigma);
        TImageForm* form = Window(original);
        ui->boxes.clear();
        Run(main_form->Sharpen, Texts{{"Edit1", "0"}, {"Edit2", sigma}});
        ASSERT_TRUE(ui->boxes.empty()) << ui->boxes.front().text.toStdString();
        Magick::Image reference = original;
        reference.sharpen(0.0, std::stod(sigma));
        EXPECT_EQ(SamplesOf(form->image), SamplesOf(reference));
        EXPECT_NE(SamplesOf(form->image), SamplesOf(original));
        EXPECT_TRUE(form->IsModified());
        EXPECT_EQ(UndoCaption(), "Undo Sharpen");
        delete form;
        ProcessEvents();
    }
    TImageForm* form = Window(original);
    Run(main_form->Sharpen, Texts{{"Edit1", "0"}, {"Edit2", "5.86"}});
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Values must match the width and height of the image.");
    EXPECT_EQ(SamplesOf(form->image), SamplesOf(original));
}

TEST_F(ImageCommandRefusals, ALibraryWarningKeepsTheFinishedChangeAndShowsItsTextOnce)
{
    const Magick::Image original = Noise(20, 10);
    TImageForm* form = Window(original);
    Select(form, 2, 2, 5, 5);
    const Samples mask = SamplesOf(form->mask);
    ui->boxes.clear();
    const bool applied = operations::ChangeWindow(
        *form,
        {workspace::kUndoPicture, QStringLiteral("Blur"), operations::ModifiedMark::BeforeChange,
         operations::SizeOf(form->image)},
        [](Magick::Image& picture, Magick::Image&) {
            picture.flop();
            throw Magick::WarningCorruptImage("tessarine: premature end of data");
        });
    EXPECT_TRUE(applied);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].caption, "Tessarine");
    EXPECT_EQ(ui->boxes[0].text, "tessarine: premature end of data");
    Magick::Image flopped = original;
    flopped.flop();
    EXPECT_EQ(SamplesOf(form->image), SamplesOf(flopped));
    EXPECT_EQ(SamplesOf(form->mask), mask);
    EXPECT_TRUE(form->IsModified());
    EXPECT_EQ(UndoCaption(), "Undo Blur");
    // An error of the library is still refused, with the window as it was.
    ui->boxes.clear();
    EXPECT_FALSE(operations::ChangeWindow(
        *form,
        {workspace::kUndoPicture, QStringLiteral("Blur"), operations::ModifiedMark::BeforeChange,
         operations::SizeOf(form->image)},
        [](Magick::Image& picture, Magick::Image&) {
            picture.flop();
            throw Magick::ErrorCorruptImage("tessarine: broken data");
        }));
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].caption, "Error");
    EXPECT_EQ(ui->boxes[0].text, "Blur failed: tessarine: broken data");
    EXPECT_EQ(SamplesOf(form->image), SamplesOf(flopped));
}

// The library's blur takes a kernel wider or higher than the picture and
// returns shifted values (a black picture from a radius of about 500 on
// 640 x 480) without an error: the command refuses such a radius as the
// library refuses the other filters', before anything is recorded, and
// takes the largest radius that fits.
TEST_F(ImageCommandRefusals, BlurRefusesARadiusWhoseKernelOutgrowsThePictureAndTakesTheLargestThatFits)
{
    struct Case {
        int columns, rows;
        const char* radius;
        bool refused;
    };
    const Case cases[] = {
        {640, 480, "239.1", true}, {640, 480, "240", true}, {640, 480, "500", true}, {480, 640, "240", true},
        {9, 9, "4.01", true},       {9, 9, "5", true},       {8, 9, "0", true},       {1, 1, "0", true},
        {1, 1, "0.5", true},        {9, 9, "4", false},      {9, 9, "0", false},      {100, 100, "49", false},
        {100, 100, "49.5", true},   {640, 480, "239", false},
    };
    for (const Case& c : cases) {
        for (const bool with_selection : {false, true}) {
            // The largest radius on the large picture once: it takes a while.
            if (!c.refused && c.columns > 100 && with_selection) continue;
            SCOPED_TRACE(std::string("radius ") + c.radius + " on " + std::to_string(c.columns) + " x " +
                         std::to_string(c.rows) + (with_selection ? ", with a selection" : ", nothing selected"));
            const Magick::Image original = Noise(c.columns, c.rows);
            TImageForm* form = Window(original);
            form->UndoStep(0, QStringLiteral("rectangle selection"));
            if (with_selection) Select(form, 0, 0, (c.columns - 1) / 2, (c.rows - 1) / 2);
            form->RefreshAll();
            const Samples picture = SamplesOf(form->image), mask = SamplesOf(form->mask);
            const QString caption = form->windowTitle();
            const QImage view = form->ViewBitmap();
            ui->boxes.clear();

            Run(main_form->Blur, Texts{{"Edit1", c.radius}});

            if (c.refused) {
                ASSERT_EQ(ui->boxes.size(), 1u);
                EXPECT_EQ(ui->boxes[0].caption, "Error");
                EXPECT_EQ(ui->boxes[0].text, "Blur failed: image smaller than radius");
                EXPECT_EQ(SamplesOf(form->image), picture);
                EXPECT_EQ(SamplesOf(form->mask), mask);
                EXPECT_FALSE(form->IsModified());
                EXPECT_FALSE(main_form->FileSave->isEnabled());
                EXPECT_EQ(UndoCaption(), "Undo rectangle selection");
                EXPECT_EQ(form->undo_count, 1);
                EXPECT_EQ(form->windowTitle(), caption);
                EXPECT_EQ(form->ViewBitmap(), view);
            } else {
                ASSERT_TRUE(ui->boxes.empty()) << ui->boxes.front().text.toStdString();
                Magick::Image blurred = original;
                blurred.blur(std::stod(c.radius), 1.0);
                if (!with_selection) {
                    EXPECT_EQ(SamplesOf(form->image), SamplesOf(blurred));
                }
                EXPECT_NE(SamplesOf(form->image), picture);
                EXPECT_TRUE(form->IsModified());
                EXPECT_EQ(UndoCaption(), "Undo Blur");
            }
            delete form;
            ProcessEvents();
        }
    }
}

namespace {

// The mean red sample of a picture.
double MeanRed(const Magick::Image& picture)
{
    const Samples samples = SamplesOf(picture);
    double sum = 0;
    for (const auto& s : samples) sum += s[0];
    return samples.empty() ? 0.0 : sum / static_cast<double>(samples.size());
}

// A gradient in every direction, so that a kernel that outgrows the
// picture shows in the mean, as it does for the library's blur.
Magick::Image Gradient(int columns, int rows)
{
    std::vector<unsigned char> grey(static_cast<std::size_t>(columns) * rows * 3);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            for (int k = 0; k < 3; ++k)
                grey[(static_cast<std::size_t>(y) * columns + x) * 3 + k] = static_cast<unsigned char>((x * 7 + y * 13) % 256);
    return Magick::Image(columns, rows, "RGB", Magick::CharPixel, grey.data());
}

} // namespace

// Every command that takes a radius or a size, at its largest accepted value
// on 1 x 1, 9 x 9, 100 x 100 and 640 x 480: it runs and gives a sound
// picture (the mean kept by the averaging filters, two colours after a
// threshold); one step more is refused with the window as it was. Filters
// whose kernel is two-dimensional are run at their bound up to 100 x 100
// (on 640 x 480 a 479 x 479 kernel takes minutes); their refusal one step
// more is checked on every size. The fields of find edges and median take
// two digits: on 640 x 480 their largest value, 99, fits the picture.
TEST_F(ImageCommandRefusals, EveryRadiusAndSizeAtItsLargestAcceptedValueIsSoundAndOneMoreIsRefused)
{
    enum class Outcome { KeepsMean, Edges, TwoColours };
    struct Case {
        const char* what;
        QAction* TMainForm::*action;
        int columns, rows;
        std::optional<Texts> largest; // none: no value is accepted on this picture
        Texts one_more;
        const char* description;      // of the refusal, "" for a check's message
        const char* refusal;          // the refusal's text, or the library's part of it
        Outcome outcome;
    };
    const char* const kMatch = "Values must match the width and height of the image.";
    const std::vector<Case> cases = {
        {"blur", &TMainForm::Blur, 1, 1, std::nullopt, {{"Edit1", "0"}}, "Blur", kSmallerThanRadius, Outcome::KeepsMean},
        {"blur", &TMainForm::Blur, 9, 9, Texts{{"Edit1", "4"}}, {{"Edit1", "4.01"}}, "Blur", kSmallerThanRadius, Outcome::KeepsMean},
        {"blur", &TMainForm::Blur, 100, 100, Texts{{"Edit1", "49"}}, {{"Edit1", "49.01"}}, "Blur", kSmallerThanRadius, Outcome::KeepsMean},
        {"blur", &TMainForm::Blur, 640, 480, Texts{{"Edit1", "239"}}, {{"Edit1", "239.1"}}, "Blur", kSmallerThanRadius, Outcome::KeepsMean},
        {"find edges", &TMainForm::FindEdges, 1, 1, std::nullopt, {{"Edit1", "0"}}, "Find edges", kSmallerThanRadius, Outcome::Edges},
        {"find edges", &TMainForm::FindEdges, 9, 9, Texts{{"Edit1", "4"}}, {{"Edit1", "5"}}, "Find edges", kSmallerThanRadius, Outcome::Edges},
        {"find edges", &TMainForm::FindEdges, 100, 100, Texts{{"Edit1", "49"}}, {{"Edit1", "50"}}, "Find edges", kSmallerThanRadius, Outcome::Edges},
        {"median", &TMainForm::Median, 1, 1, std::nullopt, {{"Edit1", "0"}}, "Median", kSmallerThanRadius, Outcome::KeepsMean},
        {"median", &TMainForm::Median, 9, 9, Texts{{"Edit1", "4"}}, {{"Edit1", "5"}}, "Median", kSmallerThanRadius, Outcome::KeepsMean},
        {"median", &TMainForm::Median, 100, 100, Texts{{"Edit1", "49"}}, {{"Edit1", "50"}}, "Median", kSmallerThanRadius, Outcome::KeepsMean},
        {"sharpen radius", &TMainForm::Sharpen, 1, 1, std::nullopt, {{"Edit1", "0.5"}, {"Edit2", "1"}}, "Sharpen", kSmallerThanRadius, Outcome::KeepsMean},
        {"sharpen radius", &TMainForm::Sharpen, 9, 9, Texts{{"Edit1", "4"}, {"Edit2", "1"}}, {{"Edit1", "4.01"}, {"Edit2", "1"}}, "Sharpen", kSmallerThanRadius, Outcome::KeepsMean},
        {"sharpen radius", &TMainForm::Sharpen, 100, 100, Texts{{"Edit1", "49"}, {"Edit2", "1"}}, {{"Edit1", "49.01"}, {"Edit2", "1"}}, "Sharpen", kSmallerThanRadius, Outcome::KeepsMean},
        {"sharpen radius", &TMainForm::Sharpen, 640, 480, std::nullopt, {{"Edit1", "239.1"}, {"Edit2", "1"}}, "Sharpen", kSmallerThanRadius, Outcome::KeepsMean},
        // A radius of 0: the sigma sets the kernel (9 and 99 wide at 1.11 and 12.8,
        // 11 and 101 at 1.12 and 12.81; on 480 rows the bound lies between two doubles).
        {"sharpen sigma", &TMainForm::Sharpen, 1, 1, std::nullopt, {{"Edit1", "0"}, {"Edit2", "0.1"}}, "", kMatch, Outcome::KeepsMean},
        {"sharpen sigma", &TMainForm::Sharpen, 9, 9, Texts{{"Edit1", "0"}, {"Edit2", "1.11"}}, {{"Edit1", "0"}, {"Edit2", "1.12"}}, "", kMatch, Outcome::KeepsMean},
        {"sharpen sigma", &TMainForm::Sharpen, 100, 100, Texts{{"Edit1", "0"}, {"Edit2", "12.8"}}, {{"Edit1", "0"}, {"Edit2", "12.81"}}, "", kMatch, Outcome::KeepsMean},
        {"sharpen sigma", &TMainForm::Sharpen, 640, 480, std::nullopt, {{"Edit1", "0"}, {"Edit2", "69.70317824579719"}}, "", kMatch, Outcome::KeepsMean},
        {"adaptive threshold", &TMainForm::AdaptiveThresold, 1, 1, Texts{{"Edit1", "1"}, {"Edit2", "1"}, {"Edit3", "0"}}, {{"Edit1", "2"}, {"Edit2", "1"}, {"Edit3", "0"}}, "", kMatch, Outcome::TwoColours},
        {"adaptive threshold", &TMainForm::AdaptiveThresold, 9, 9, Texts{{"Edit1", "9"}, {"Edit2", "9"}, {"Edit3", "0"}}, {{"Edit1", "9"}, {"Edit2", "10"}, {"Edit3", "0"}}, "", kMatch, Outcome::TwoColours},
        {"adaptive threshold", &TMainForm::AdaptiveThresold, 100, 100, Texts{{"Edit1", "100"}, {"Edit2", "100"}, {"Edit3", "0"}}, {{"Edit1", "101"}, {"Edit2", "100"}, {"Edit3", "0"}}, "", kMatch, Outcome::TwoColours},
        {"adaptive threshold", &TMainForm::AdaptiveThresold, 640, 480, Texts{{"Edit1", "640"}, {"Edit2", "480"}, {"Edit3", "0"}}, {{"Edit1", "640"}, {"Edit2", "481"}, {"Edit3", "0"}}, "", kMatch, Outcome::TwoColours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " on " + std::to_string(c.columns) + " x " + std::to_string(c.rows));
        const Magick::Image original = Gradient(c.columns, c.rows);
        if (c.largest) {
            TImageForm* form = Window(original);
            ui->boxes.clear();
            Run(main_form->*c.action, *c.largest);
            ASSERT_TRUE(ui->boxes.empty()) << ui->boxes.front().text.toStdString();
            EXPECT_TRUE(form->IsModified());
            const Samples after = SamplesOf(form->image);
            ASSERT_EQ(after.size(), static_cast<std::size_t>(c.columns) * c.rows);
            switch (c.outcome) {
            case Outcome::KeepsMean:
                // A shifted kernel moves the mean by a tenth of the range and more.
                EXPECT_NEAR(MeanRed(form->image), MeanRed(original), 0.01 * MaxRGB);
                break;
            case Outcome::Edges: {
                // The gradient's inside has the same response everywhere.
                const auto& middle = after[static_cast<std::size_t>(c.rows / 2) * c.columns + c.columns / 2];
                EXPECT_EQ(middle[0], middle[1]);
                EXPECT_NE(after, SamplesOf(original));
                break;
            }
            case Outcome::TwoColours:
                for (const auto& s : after) ASSERT_TRUE(s[0] == 0 || s[0] == MaxRGB) << s[0];
                break;
            }
            delete form;
            ProcessEvents();
        }
        TImageForm* form = Window(original);
        const Samples picture = SamplesOf(form->image);
        ui->boxes.clear();
        Run(main_form->*c.action, c.one_more);
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_EQ(ui->boxes[0].caption, "Error");
        if (*c.description) {
            EXPECT_TRUE(ui->boxes[0].text.startsWith(QString::fromLatin1(c.description) + " failed: "))
                << ui->boxes[0].text.toStdString();
            EXPECT_TRUE(ui->boxes[0].text.contains(QString::fromLatin1(c.refusal))) << ui->boxes[0].text.toStdString();
        } else {
            EXPECT_EQ(ui->boxes[0].text, c.refusal);
        }
        EXPECT_EQ(SamplesOf(form->image), picture);
        EXPECT_FALSE(form->IsModified());
        delete form;
        ProcessEvents();
    }
}
