/*
 * Tests the stereo height-map command end to end through the main form. Each test builds a
 * synthetic pair, a random texture and the same texture shifted right, and shows both as titled
 * pictures. It queues a script for the parameter dialog and, when a scan should start, one for the
 * progress window, in the order those dialogs are expected to open, then triggers the StereoHM
 * action. It then inspects the recorded message boxes and dialog names, the height-map window and
 * its 3-D view, the grid of heights and the statistics report. The fixture helpers share that
 * recorded UI state, so tests clear it before triggering again.
 */
#include "support/AppFixture.h"
#include "support/FakeHeightMapView.h"
#include "support/ScopedResourcePolicy.h"
#include "support/WaitFor.h"

#include "stereo/ProgressDlg.h"
#include "stereo/StereoHMDlg.h"
#include "stereo/core/CorrelationScan.h"
#include "stereo/core/StereoPlanes.h"
#include "viewer/HMForm.h"
#include "viewer/OGLHMForm.h"
#include "workspace/ImageForm.h"
#include "workspace/core/MemoryBudget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QProgressBar>
#include <QTimer>

#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

using testing_support::AppFixture;
using testing_support::FakeViewFactory;

namespace {

// A grey picture whose pixel (x, y) is value(x, y).
Magick::Image GreyPicture(int width, int height, const std::function<unsigned char(int, int)>& value)
{
    // Row-major, one byte per pixel; the "I" map with CharPixel makes ImageMagick read each byte
    // as an 8-bit grey intensity.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bytes[static_cast<std::size_t>(y) * width + x] = value(x, y);
    return Magick::Image(width, height, "I", Magick::CharPixel, bytes.data());
}

// Random texture, and the same texture shifted `shift` pixels to the right:
// right(x + shift, y) = left(x, y).
struct StereoPair {
    Magick::Image left, right;
};

// With a fixed seed the pair is reproducible. Left reads the texture `shift` columns further on,
// so left(x, y) = texture(x + shift, y) = right(x + shift, y); with shift 3, left(0, y) equals
// right(3, y).
StereoPair ShiftedPair(int width, int height, int shift, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grey(0, 255);
    // The texture is `shift` columns wider than the pictures so left, which reads columns shift to
    // width + shift - 1, stays inside it.
    std::vector<unsigned char> texture(static_cast<std::size_t>(width + shift) * height);
    for (unsigned char& v : texture) v = static_cast<unsigned char>(grey(random));
    const int stride = width + shift;
    auto at = [&](int x, int y) { return texture[static_cast<std::size_t>(y) * stride + x]; };
    return {GreyPicture(width, height, [&](int x, int y) { return at(x + shift, y); }),
            GreyPicture(width, height, [&](int x, int y) { return at(x, y); })};
}

// The text typed into the dialog. The defaults, a window of 8 x 8, offsets 2 and 5 and tilt 90
// with LOESS off, pass every check on the 48 x 24 pair, so a test changes only what it probes.
struct Fields {
    QString width = "8", height = "8", left = "2", right = "5", tilt = "90", loess_n;
    // `discards` ticks both edge boxes unless discard_right or discard_left overrides one (see
    // value_or in AnswerDialog).
    bool loess = false, discards = false;
    QString result = "Result";
    // When set, the two "Discard Peaks in the Edge" boxes one by one.
    std::optional<bool> discard_right, discard_left;
};

class HeightMapCommand : public AppFixture {
protected:

    // The 48 x 24 pair titled "left" and "right", and a 40 x 24 picture
    // "narrow" for the size check.
    void OpenCheckPictures()
    {
        const StereoPair pair = ShiftedPair(48, 24, 3, 1);
        ShowPicture(pair.right, "right");
        ShowPicture(pair.left, "left");
        // Same height as the pair but 8 columns narrower, so only the size check can tell it
        // apart; its pixel value is its column.
        ShowPicture(GreyPicture(40, 24, [](int x, int) { return static_cast<unsigned char>(x); }), "narrow");
    }

    // Fields that the command refuses: the message, and nothing started.
    struct Refusal { const char* what; std::function<void(Fields&)> change; QString right_title; QString message; };
    void ExpectRefused(const std::vector<Refusal>& cases)
    {
        // Counted once before the loop: a refused case must leave the window count where it was,
        // so a leak in any case shows.
        const int before = Children();
        for (const Refusal& c : cases) {
            Fields fields;
            // Each case starts from fresh valid defaults and changes only its own fields.
            c.change(fields);
            AnswerDialog(fields, "left", c.right_title);
            // Cleared before each trigger so the box and dialog counts below belong to this case
            // alone.
            ui->boxes.clear();
            ui->dialogs.clear();
            // Enabled explicitly so each case triggers the command whatever state an earlier case
            // left the action in.
            main_form->StereoHM->setEnabled(true);
            main_form->StereoHM->trigger();
            // Exactly one box, the refusal, and only the parameter dialog in the log: no progress
            // window opened, no grid is held and no window was added.
            ASSERT_EQ(ui->boxes.size(), 1u) << c.what;
            EXPECT_EQ(ui->boxes[0].text, c.message) << c.what;
            EXPECT_EQ(ui->dialogs, std::vector<QString>{"TStereoHMDlg"}) << c.what << ": no progress window";
            EXPECT_EQ(main_form->heightmap_result, nullptr) << c.what;
            EXPECT_EQ(Children(), before) << c.what;
        }
    }

    // Opens a 400 x 300 pair and answers the dialog for a scan long enough
    // to be cancelled while it runs; the number of children before it.
    int AnswerLongScan(unsigned seed)
    {
        // A 400 x 300 pair with a 32 x 32 window and offsets of 20 each gives enough windows that
        // the scan is still running when the test cancels it.
        const StereoPair pair = ShiftedPair(400, 300, 3, seed);
        ShowPicture(pair.right, "right");
        ShowPicture(pair.left, "left");
        // Counted after the pair is shown, so only windows the scan opens would change it.
        const int before = Children();
        Fields fields;
        fields.width = "32";
        fields.height = "32";
        fields.left = "20";
        fields.right = "20";
        AnswerDialog(fields);
        return before;
    }

    // Answers the parameters dialog with these fields; the choosers pick the
    // windows titled `left` and `right`.
    void AnswerDialog(const Fields& f, const QString& left = "left", const QString& right = "right")
    {
        // Captures the fields and titles by value: the script runs later, when the dialog opens,
        // after the caller's Fields may be gone.
        ui->dialog_scripts.push_back([=](QDialog& d) {
            auto& dialog = dynamic_cast<TStereoHMDlg&>(d);
            // The choosers are set by title through findText; returning mrOk below accepts the
            // dialog as if OK were pressed.
            dialog.ComboImageLeft->setCurrentIndex(dialog.ComboImageLeft->findText(left));
            dialog.ComboImageRight->setCurrentIndex(dialog.ComboImageRight->findText(right));
            dialog.Edit1->setText(f.width);
            dialog.Edit2->setText(f.height);
            dialog.Edit3->setText(f.left);
            dialog.Edit4->setText(f.right);
            dialog.Edit5->setText(f.tilt);
            // The LOESS button is clicked only when asked; otherwise the dialog's own choice
            // stays. N is typed either way, which the refusal cases rely on.
            if (f.loess) dialog.RadioButton2->click();
            dialog.Edit7->setText(f.loess_n);
            dialog.CheckBox1->setChecked(f.discard_right.value_or(f.discards));
            dialog.CheckBox2->setChecked(f.discard_left.value_or(f.discards));
            dialog.EditResult->setText(f.result);
            return platform::mrOk;
        });
    }

    // The progress window runs its real modal loop; `on_show` may act in it.
    void RunProgress(std::function<void(TProgressDlg&)> on_show = {})
    {
        ui->dialog_scripts.push_back([on_show](QDialog& d) {
            // A zero-delay timer runs `on_show` after the modal loop has started, so the scan is
            // already reporting; tying it to `d` drops it if the window is destroyed first.
            if (on_show) QTimer::singleShot(0, &d, [&d, on_show] { on_show(static_cast<TProgressDlg&>(d)); });
            // The real modal loop lets the scan's progress reports reach the bar and its buttons
            // work as in use.
            return testing_support::RunRealModal(d);
        });
    }

    int Children() const { return static_cast<int>(main_form->MdiArea()->subWindowList().size()); }

    // After a run that must leave nothing behind: no new window, no grid
    // still held, no progress window left over.
    void ExpectNothingOpened(int children_before)
    {
        // A clean run leaves the same number of MDI children, neither result form, no grid handed
        // over and no progress window among the top-level widgets.
        EXPECT_EQ(Children(), children_before);
        EXPECT_EQ(main_form->findChild<THMForm*>(), nullptr);
        EXPECT_EQ(main_form->findChild<TOGLHMForm*>(), nullptr);
        EXPECT_EQ(main_form->heightmap_result, nullptr);
        for (QWidget* top : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TProgressDlg*>(top), nullptr);
    }

    // Records the 3-D views the command creates; Last() gives the newest, whose heights pointer
    // the tests compare with the grid's.
    FakeViewFactory views;
};

} // namespace

TEST_F(HeightMapCommand, RefusesItsFieldsInOrderAndStartsNothing)
{
    OpenCheckPictures();
    const QString empty = "Values must not be empty.", zero = "Values must not be zero.";
    // Each case breaks one field of otherwise valid defaults. Worked values: tilt 360 and 359.9999
    // count as zero, "00" for the LOESS N counts as empty, and N 8 is one above 7, the sum of the
    // default offsets 2 and 5. A window is refused when it is as wide or as high as the 48 x 24
    // picture. Parse errors quote the text as typed.
    const std::vector<Refusal> cases = {
        {"window width empty", [](Fields& f) { f.width = ""; }, "right", empty},
        {"tilt empty", [](Fields& f) { f.tilt = ""; }, "right", empty},
        {"LOESS without N", [](Fields& f) { f.loess = true; }, "right", empty},
        {"LOESS with N 00", [](Fields& f) { f.loess = true; f.loess_n = "00"; }, "right", empty},
        {"different sizes", [](Fields&) {}, "narrow", "Images must have the same size."},
        {"window height 0", [](Fields& f) { f.height = "0"; }, "right", zero},
        {"tilt 0", [](Fields& f) { f.tilt = "0"; }, "right", zero},
        {"tilt 360", [](Fields& f) { f.tilt = "360"; }, "right", zero},
        {"tilt just below 360", [](Fields& f) { f.tilt = "359.9999"; }, "right", zero},
        {"pasted tilt too small for the heights", [](Fields& f) { f.tilt = "0.00000000000000000000000000000000000001"; }, "right", zero},
        {"window as wide as the picture", [](Fields& f) { f.width = "48"; }, "right", "Scanning window too large."},
        {"window as high as the picture", [](Fields& f) { f.height = "24"; }, "right", "Scanning window too large."},
        {"LOESS N above the range", [](Fields& f) { f.loess = true; f.loess_n = "8"; }, "right",
         "Number of points for LOESS regression too high."},
        {"tilt not a number", [](Fields& f) { f.tilt = "."; }, "right", "'.' is not a valid floating point value"},
        {"pasted width too long", [](Fields& f) { f.width = "99999999999"; }, "right",
         "'99999999999' is not a valid integer value"},
    };
    ExpectRefused(cases);
}

TEST_F(HeightMapCommand, ScansAKnownShiftIntoAHeightMapWithItsViewAndReport)
{
    const int width = 48, height = 24, shift = 3;
    const StereoPair pair = ShiftedPair(width, height, shift, 7);
    ShowPicture(pair.right, "right");
    ShowPicture(pair.left, "left");
    AnswerDialog(Fields{});
    RunProgress();
    main_form->StereoHM->trigger();
    // Lets the completion handler and window creation queued by the finished scan run before the
    // checks.
    ProcessEvents();

    EXPECT_TRUE(ui->boxes.empty()) << (ui->boxes.empty() ? "" : ui->boxes[0].text.toStdString());
    // Both dialogs in this order: parameters, then progress.
    EXPECT_EQ(ui->dialogs, (std::vector<QString>{"TStereoHMDlg", "TProgressDlg"}));
    THMForm* map = main_form->findChild<THMForm*>();
    TOGLHMForm* view_window = main_form->findChild<TOGLHMForm*>();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(view_window, nullptr);
    EXPECT_EQ(map->GetTitle(), "Result");
    EXPECT_EQ(map->windowTitle(), "Result 8BPP Zoom: 100% Selected: 0%");
    // Null after success: the grid has been handed to the result windows, not kept by the main
    // form.
    EXPECT_EQ(main_form->heightmap_result, nullptr);

    // Every window whose match lies inside the row has the expected height.
    const int columns = width - 8, rows = height - 8;
    ASSERT_EQ(map->GetImage()->columns(), static_cast<std::size_t>(columns));
    ASSERT_EQ(map->GetImage()->rows(), static_cast<std::size_t>(rows));
    const float* heights = map->Heights();
    ASSERT_NE(heights, nullptr);
    // The height is measured from the left offset: (2 + 3) divided by the height factor for a tilt
    // of 90.
    const float expected = static_cast<float>((2 + shift) / static_cast<double>(stereo::HeightFactor(90.0f)));
    int checked = 0;
    // Only windows whose match at x + shift lies inside the row are checked: with 40 columns, x
    // runs to 36, giving 37 x 16 = 592 windows.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x + shift < columns; ++x, ++checked)
            ASSERT_FLOAT_EQ(heights[y * columns + x], expected) << "at " << x << ", " << y;
    EXPECT_GT(checked, 0);

    const QString report = view_window->statistics;
    // Report lines end in CRLF; so small a scan finishes inside the first minute.
    EXPECT_TRUE(report.startsWith("Result:\r\n\r\nDone in: 0 minutes and ")) << report.left(60).toStdString();
    EXPECT_TRUE(report.contains(" seconds.\r\n\r\nScanning window width: 8\r\nScanning window height: 8\r\n"
                                "Scanning zone left: 2\r\nScanning zone right: 5\r\n\r\n****"));
    EXPECT_FALSE(report.contains("Discarding"));
    // The total counts every window, including those whose match falls outside the row: 40 x 16 =
    // 640.
    EXPECT_TRUE(report.contains(QString("Total reference windows:\t%1\r\n").arg(columns * rows)));
    EXPECT_TRUE(report.endsWith("%)\r\n"));
    EXPECT_TRUE(view_window->windowTitle().startsWith("Height Map - Result - Area: "));
    ASSERT_NE(views.Last(), nullptr);
    // The view receives the grid's own height array, the same pointer, not another buffer.
    EXPECT_EQ(views.Last()->heights, heights);
}

TEST_F(HeightMapCommand, AFinishedScanWhoseProgressWindowIsGoneIsNoCancel)
{
    // With an 8-high window on a 10-high pair there are 2 rows, so the bar's reports are 50 and
    // then the end.
    const StereoPair pair = ShiftedPair(24, 10, 2, 5);
    ShowPicture(pair.right, "right");
    ShowPicture(pair.left, "left");
    AnswerDialog(Fields{});
    ui->dialog_scripts.push_back([](QDialog& d) {
        auto& progress = static_cast<TProgressDlg&>(d);
        // Two rows: the bar's 50 is the last report before the scan's end,
        // and the window goes before the completion handler can run.
        QObject::connect(progress.ProgressBar, &QProgressBar::valueChanged, &progress, [&progress](int value) {
            // deleteLater removes the progress window while the scan still finishes its last row,
            // so completion arrives with no window to close.
            if (value == 50) progress.deleteLater();
        });
        return testing_support::RunRealModal(d);
    });
    main_form->StereoHM->trigger();
    // The modal loop ends when the window is deleted, before the result exists, so the test waits
    // for the 3-D view to appear.
    ASSERT_TRUE(testing_support::WaitFor([&] { return main_form->findChild<TOGLHMForm*>() != nullptr; }));
    ProcessEvents();
    // No box and a titled result: a vanished progress window after the last report does not count
    // as a cancel.
    EXPECT_TRUE(ui->boxes.empty());
    THMForm* map = main_form->findChild<THMForm*>();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetTitle(), "Result");
    EXPECT_EQ(main_form->heightmap_result, nullptr);
}

TEST_F(HeightMapCommand, CancelOpensNothing)
{
    const int before = AnswerLongScan(11);
    bool shown = false;
    RunProgress([&shown](TProgressDlg& progress) {
        shown = true;
        // Button1 cancels the moment the window is up, before any row is reported.
        progress.Button1->click();
    });
    main_form->StereoHM->trigger();
    ProcessEvents();
    // Proves the cancel script ran, so the empty result comes from cancelling and not from a
    // skipped dialog.
    EXPECT_TRUE(shown);
    EXPECT_TRUE(ui->boxes.empty());
    ExpectNothingOpened(before);
}

TEST_F(HeightMapCommand, CancelWhileTheHelpersComputeRowsOpensNothing)
{
    const int before = AnswerLongScan(12);
    int cancelled_at = -1;
    RunProgress([&cancelled_at](TProgressDlg& progress) {
        // Cancels at the first report of 30% or more, while the helpers are mid-scan; the guard
        // stops a second click on later reports.
        QObject::connect(progress.ProgressBar, &QProgressBar::valueChanged, &progress, [&cancelled_at, &progress](int value) {
            if (value >= 30 && cancelled_at < 0) {
                cancelled_at = value;
                progress.Button1->click();
            }
        });
    });
    main_form->StereoHM->trigger();
    ProcessEvents();
    EXPECT_GE(cancelled_at, 30);
    // Below 99 shows the click landed before the scan finished, so the clean state below comes
    // from cancelling.
    EXPECT_LT(cancelled_at, 99);
    EXPECT_TRUE(ui->boxes.empty());
    ExpectNothingOpened(before);
}

TEST_F(HeightMapCommand, AScanThatCannotBeMadeShowsAnErrorBeforeAnythingIsAllocated)
{
    // A row of 46500 windows of 46500 x 1 pixels: the spectra of one row
    // exceed what FFTW can address.
    auto* form = new TImageForm();
    main_form->AddChild(form);
    // The unsigned char conversion wraps x * 7 + y modulo 256, so the strip is textured rather
    // than flat.
    form->image = GreyPicture(93000, 2, [](int x, int y) { return static_cast<unsigned char>(x * 7 + y); });
    // An all-black mask, made directly: quantizing one this wide is slow.
    form->mask = Magick::Image(Magick::Geometry(93000, 2), Magick::Color("black"));
    form->SetTitle("strip");
    ProcessEvents();
    // Counted after the strip's window is added, so only windows the scan would open count.
    const int before = Children();
    Fields fields;
    fields.width = "46500";
    fields.height = "1";
    fields.left = "1";
    fields.right = "1";
    AnswerDialog(fields, "strip", "strip");
    main_form->StereoHM->trigger();
    ProcessEvents();

    // The geometry is checked before the progress window opens.
    EXPECT_EQ(ui->dialogs, (std::vector<QString>{"TStereoHMDlg"}));
    ASSERT_EQ(ui->boxes.size(), 1u);
    // A refusal for size comes in a box captioned "Error", unlike the plain field checks.
    EXPECT_EQ(ui->boxes[0].caption, "Error");
    EXPECT_EQ(ui->boxes[0].text, "Not enough memory for this scan.");
    ExpectNothingOpened(before);
}

TEST_F(HeightMapCommand, WhenTwoChecksFailTheEarlierOneSpeaks)
{
    OpenCheckPictures();
    const QString empty = "Values must not be empty.", zero = "Values must not be zero.",
                  size = "Images must have the same size.", large = "Scanning window too large.";
    // The pairs fix the checks' order: empty fields speak before a tilt that fails to parse and
    // before a size mismatch; the tilt parse error before the size check; size before zero values
    // and window size; zero values before window size and the LOESS range; window size before the
    // LOESS range.
    const std::vector<Refusal> cases = {
        {"height empty and different sizes", [](Fields& f) { f.height = ""; }, "narrow", empty},
        {"LOESS N 0 and different sizes", [](Fields& f) { f.loess = true; f.loess_n = "0"; }, "narrow", empty},
        {"offset empty and tilt no number", [](Fields& f) { f.right = ""; f.tilt = "."; }, "right", empty},
        {"tilt no number and different sizes", [](Fields& f) { f.tilt = "."; }, "narrow",
         "'.' is not a valid floating point value"},
        {"different sizes and width 0", [](Fields& f) { f.width = "0"; }, "narrow", size},
        {"different sizes and tilt 0", [](Fields& f) { f.tilt = "0"; }, "narrow", size},
        {"different sizes and window too large", [](Fields& f) { f.width = "40"; }, "narrow", size},
        {"height 0 and width too large", [](Fields& f) { f.height = "0"; f.width = "48"; }, "right", zero},
        {"tilt 0 and window too large", [](Fields& f) { f.tilt = "0"; f.height = "24"; }, "right", zero},
        {"tilt 360 and LOESS N too high", [](Fields& f) { f.tilt = "360"; f.loess = true; f.loess_n = "8"; },
         "right", zero},
        {"window too large and LOESS N too high",
         [](Fields& f) { f.width = "48"; f.loess = true; f.loess_n = "8"; }, "right", large},
    };
    ExpectRefused(cases);
}

TEST_F(HeightMapCommand, EveryDialogSettingReachesTheScanAndTheReport)
{
    // Window 9 x 7, offsets 2 to the left and 4 to the right, tilt 60: no two
    // settings share a value, so a swap shows in the grid's size, its
    // heights or the report.
    const int width = 48, height = 24, window_width = 9, window_height = 7, left = 2, right = 4;
    struct Case {
        const char* what;
        // With shift equal to the right offset 4, each window's true match lies at the last
        // position the right offset allows.
        int shift; // of the right picture; `right` puts every match at the profile's right end
        bool discard_right, discard_left, loess;
        QString loess_n, result;
        QString head_end; // the report's head after the offsets
        // How many windows whose match lies in the row get its height: all
        // of them, most (the smoothing moves a few peaks) or few (an interior
        // candidate wins wherever the profile has one).
        enum { All, Most, Few } heights;
        // The first block counts the unsmoothed profiles: with every match
        // at the right end, that end loses some exactly when it is discarded.
        enum { None, Some, Unknown } right_discards;
    };
    const QString offsets = "\r\nScanning zone left: 2\r\nScanning zone right: 4";
    // Each case sets both edge boxes, the LOESS choice and N, and the result title to its own
    // values, so a setting read from the wrong field changes the report head, the heights or the
    // title.
    const Case cases[] = {
        {"Right discarded: the matches at the right end give way", right, true, false, false, "3", "dome 1",
         offsets + "\r\nDiscarding peaks in the right edges.\r\n\r\n****", Case::Few, Case::Some},
        {"Left discarded: the right end is kept", right, false, true, false, "3", "dome 2",
         offsets + "\r\nDiscarding peaks in the left edges.\r\n\r\n****", Case::All, Case::None},
        {"Neither discarded, LOESS with 5 points", 1, false, false, true, "5", "",
         offsets + "\r\nUsing LOESS local regression smoothing with 5 points for the moving average.\r\n\r\n****",
         Case::Most, Case::Unknown},
        {"Both discarded, LOESS with all 6 points", 1, true, true, true, "6", "Result",
         offsets + "\r\nDiscarding peaks in the right edges.\r\nDiscarding peaks in the left edges."
                   "\r\nUsing LOESS local regression smoothing with 6 points for the moving average.\r\n\r\n****",
         Case::Most, Case::Unknown},
    };
    // A new seed per case gives each scan its own texture.
    unsigned seed = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Closing every child before each case makes findChild below find this case's results
        // only; ProcessEvents lets the deletions settle.
        for (QMdiSubWindow* child : main_form->MdiArea()->subWindowList()) delete child;
        ProcessEvents();
        const StereoPair pair = ShiftedPair(width, height, c.shift, seed++);
        ShowPicture(pair.right, "right");
        ShowPicture(pair.left, "left");
        Fields fields;
        fields.width = QString::number(window_width);
        fields.height = QString::number(window_height);
        fields.left = QString::number(left);
        fields.right = QString::number(right);
        fields.tilt = "60";
        fields.discard_right = c.discard_right;
        fields.discard_left = c.discard_left;
        fields.loess = c.loess;
        fields.loess_n = c.loess_n;
        fields.result = c.result;
        AnswerDialog(fields);
        RunProgress();
        main_form->StereoHM->trigger();
        ProcessEvents();

        // Google Test streams the message only on failure, so boxes[0] is read only when a box
        // exists.
        ASSERT_TRUE(ui->boxes.empty()) << ui->boxes[0].text.toStdString();
        THMForm* map = main_form->findChild<THMForm*>();
        TOGLHMForm* view_window = main_form->findChild<TOGLHMForm*>();
        ASSERT_NE(map, nullptr);
        ASSERT_NE(view_window, nullptr);
        // The title is taken as typed, even the empty one of the third case, whose report then
        // starts with ":".
        EXPECT_EQ(map->GetTitle(), c.result);
        // 48 - 9 = 39 columns and 24 - 7 = 17 rows.
        const int columns = width - window_width, rows = height - window_height;
        ASSERT_EQ(map->GetImage()->columns(), static_cast<std::size_t>(columns));
        ASSERT_EQ(map->GetImage()->rows(), static_cast<std::size_t>(rows));

        const float* heights = map->Heights();
        ASSERT_NE(heights, nullptr);
        // Counted from the left offset 2, then divided by the height factor for a tilt of 60.
        const float expected = static_cast<float>((left + c.shift) / static_cast<double>(stereo::HeightFactor(60.0f)));
        int matched = 0, windows = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x + c.shift < columns; ++x, ++windows)
                if (heights[y * columns + x] == expected) ++matched;
        // All means every checked window; Most means more than half; Few means under a quarter.
        switch (c.heights) {
        case Case::All: EXPECT_EQ(matched, windows); break;
        case Case::Most: EXPECT_GT(matched, windows / 2); break;
        case Case::Few: EXPECT_LT(matched, windows / 4); break;
        }

        const QString report = view_window->statistics;
        EXPECT_TRUE(report.startsWith(c.result + ":\r\n\r\nDone in: 0 minutes and ")) << report.left(60).toStdString();
        EXPECT_TRUE(report.contains(" seconds.\r\n\r\nScanning window width: 9\r\nScanning window height: 7" + c.head_end))
            << report.left(400).toStdString();
        // The smoothed block appears exactly when LOESS was chosen.
        EXPECT_EQ(report.contains("After Loess smoothing:"), c.loess);
        EXPECT_TRUE(report.contains(QString("Total reference windows:\t%1\r\n").arg(columns * rows)));
        const qsizetype line = report.indexOf("Peaks in the right edge:\t");
        ASSERT_GE(line, 0);
        // The right-edge line alone, cut at its CRLF, so a "Discarded: 0" elsewhere cannot match.
        const QString right_line = report.mid(line, report.indexOf("\r\n", line) - line);
        // Only where the first block is predictable: None expects a zero count, Some a nonzero
        // one.
        if (c.right_discards != Case::Unknown) {
            EXPECT_EQ(right_line.contains("Discarded: 0\t"), c.right_discards == Case::None) << right_line.toStdString();
        }
    }
}

TEST_F(HeightMapCommand, AScanBeyondTheSharedMemoryBudgetIsRefusedBeforeTheProgressWindow)
{
    const StereoPair pair = ShiftedPair(48, 24, 3, 7);
    ShowPicture(pair.right, "right");
    ShowPicture(pair.left, "left");
    const int before = Children();
    // Only what the two windows already hold, and a few bytes more.
    const testing_support::ScopedResourcePolicy policy(
        testing_support::BudgetOf(workspace::SharedMemoryBudget().Held() + 1000));
    AnswerDialog(Fields{});
    main_form->StereoHM->trigger();
    ProcessEvents();
    // Refused before the progress window opens, with nothing opened.
    EXPECT_EQ(ui->dialogs, (std::vector<QString>{"TStereoHMDlg"}));
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Not enough memory for this scan.");
    ExpectNothingOpened(before);
}

// The check counts the two planes, the height grid and one helper's buffers,
// its three spectra arrays among them: a budget half a spectra array short of
// that is refused, one that holds it lets the scan start.
TEST_F(HeightMapCommand, TheMemoryCheckCountsThePlanesTheGridAndAHelpersThreeSpectra)
{
    const StereoPair pair = ShiftedPair(48, 24, 3, 7);
    ShowPicture(pair.right, "right");
    ShowPicture(pair.left, "left");
    // Mirrors the dialog's default fields on the 48 x 24 pair.
    stereo::ScanSettings settings; // the default fields on the 48 x 24 pair
    settings.image_width = 48;
    settings.image_height = 24;
    settings.window_width = 8;
    settings.window_height = 8;
    settings.zone_left = 2;
    settings.zone_right = 5;
    settings.tilt_angle = 90.0f;
    // Built only to read the geometry and per-helper size the command's check uses; it is never
    // run.
    const stereo::CorrelationScan scan(settings);
    ASSERT_TRUE(scan.Geometry().has_value());
    const stereo::ScanGeometry& g = *scan.Geometry();
    // Two float planes, a float per window for the grid, and one helper's buffers.
    const std::uint64_t needed = 2 * g.plane_elements * sizeof(float) +
                                 std::uint64_t(g.columns) * g.rows * sizeof(float) + scan.BytesPerHelper();
    // Each spectrum element takes two floats.
    const std::uint64_t spectra_array = g.spectrum_elements * 2 * sizeof(float);
    // Half a spectra array must exceed two profile-length arrays of doubles, so the first case's
    // gap is larger than those buffers.
    ASSERT_GT(spectra_array / 2, 2 * std::uint64_t(g.profile_length) * sizeof(double));
    // Read after the pictures are shown, so the budgets include what their windows hold.
    const std::uint64_t held = workspace::SharedMemoryBudget().Held();
    struct Case { const char* what; std::uint64_t budget; bool starts; };
    for (const Case& c : {Case{"half a spectra array short", held + needed - spectra_array / 2, false},
                          Case{"room for the scan and its windows", held + needed + (8u << 20), true}}) {
        SCOPED_TRACE(c.what);
        ui->boxes.clear();
        ui->dialogs.clear();
        // Scoped to one iteration, so the second case runs under its own budget alone.
        const testing_support::ScopedResourcePolicy policy(testing_support::BudgetOf(c.budget));
        AnswerDialog(Fields{});
        // The progress script is queued only when the scan should start; a refused case opens no
        // progress window.
        if (c.starts) RunProgress();
        main_form->StereoHM->setEnabled(true);
        main_form->StereoHM->trigger();
        ProcessEvents();
        if (c.starts) {
            EXPECT_EQ(ui->dialogs, (std::vector<QString>{"TStereoHMDlg", "TProgressDlg"}));
            EXPECT_TRUE(ui->boxes.empty()) << ui->boxes[0].text.toStdString();
        } else {
            EXPECT_EQ(ui->dialogs, (std::vector<QString>{"TStereoHMDlg"}));
            ASSERT_EQ(ui->boxes.size(), 1u);
            EXPECT_EQ(ui->boxes[0].text, "Not enough memory for this scan.");
        }
    }
}

TEST_F(HeightMapCommand, OffsetsWhoseSumOverflowsSearchTheWholeRowLikeAnyOffsetBeyondThePicture)
{
    const int width = 48, height = 24, shift = 3;
    const StereoPair pair = ShiftedPair(width, height, shift, 7);
    ShowPicture(pair.right, "right");
    ShowPicture(pair.left, "left");
    const int columns = width - 8, rows = height - 8;
    // 99999 lies far beyond the picture; 2147483647 is the largest int, so adding the two offsets
    // overflows.
    for (const char* offset : {"99999", "2147483647"}) {
        ui->boxes.clear();
        ui->dialogs.clear();
        Fields fields;
        fields.left = offset;
        fields.right = offset;
        AnswerDialog(fields);
        RunProgress();
        main_form->StereoHM->setEnabled(true);
        main_form->StereoHM->trigger();
        ProcessEvents();
        EXPECT_TRUE(ui->boxes.empty()) << offset << ": " << (ui->boxes.empty() ? "" : ui->boxes[0].text.toStdString());
        EXPECT_EQ(ui->dialogs, (std::vector<QString>{"TStereoHMDlg", "TProgressDlg"})) << offset;
        THMForm* map = main_form->findChild<THMForm*>();
        ASSERT_NE(map, nullptr) << offset;
        ASSERT_EQ(map->GetImage()->columns(), static_cast<std::size_t>(columns));
        // The whole row is searched: the true shift is found, counted from
        // the left offset.
        const long long zone_left = std::stoll(offset);
        const float expected =
            static_cast<float>(static_cast<double>(zone_left + shift) / static_cast<double>(stereo::HeightFactor(90.0f)));
        const float* heights = map->Heights();
        ASSERT_NE(heights, nullptr);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x + shift < columns; ++x)
                ASSERT_FLOAT_EQ(heights[y * columns + x], expected) << offset << " at " << x << ", " << y;
        // Close the results so the next run's are the only ones.
        for (QMdiSubWindow* child : main_form->MdiArea()->subWindowList())
            if (qobject_cast<THMForm*>(child) || qobject_cast<TOGLHMForm*>(child)) delete child;
        ProcessEvents();
    }
}
