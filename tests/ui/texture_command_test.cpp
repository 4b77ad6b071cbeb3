/*
 * Tests the texture analyzer command from end to end: its options dialog, the order in which it
 * refuses bad fields, the scan behind its progress window, the result windows it opens for each
 * feature, and its failures on memory, pixel and budget limits. A test queues answers for the
 * dialogs the command will open: AnswerDialog for the options dialog first, then RunProgress for
 * the progress window. Trigger then fires the action. Result pictures are compared with
 * ExpectedWindowPictures, which runs the same scan directly in this thread. ExpectNothingHeld
 * checks after every path that the main form holds no feature buffer and that no progress window
 * survives.
 */
#include "support/AppFixture.h"
#include "support/ScopedResourcePolicy.h"
#include "support/WaitFor.h"

#include "stereo/ProgressDlg.h"
#include "texture/GLCMDlg.h"
#include "texture/GLCMScan.h"
#include "texture/core/CooccurrenceScan.h"
#include "texture/core/RedBytes.h"
#include "texture/core/SlidingCooccurrence.h"
#include "texture/core/TextureBuffers.h"
#include "viewer/HMForm.h"
#include "viewer/OGLHMForm.h"
#include "workspace/ImageForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <vector>

using testing_support::AppFixture;

namespace {

// An RGB picture whose red at (x, y) is red(x, y); green and blue vary
// otherwise, so that a scan of any other channel would differ.
Magick::Image ColourPicture(int width, int height, const std::function<unsigned char(int, int)>& red)
{
    // Row-major with three bytes per pixel; the size is widened to size_t before multiplying.
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = red(x, y);
            // Green and blue wrap through the byte cast, so they differ from red in most pixels
            // and a scan of the wrong channel would give different maps.
            p[1] = static_cast<unsigned char>(x * 37 + y * 11);
            p[2] = static_cast<unsigned char>(255 - x * 5);
        }
    }
    return Magick::Image(width, height, "RGB", Magick::CharPixel, rgb.data());
}

// Levels are spread evenly over 0..255 with a step of 255 / (levels - 1) in integer division.
// Eight levels give a step of 36 (0, 36, ... 252), four give 0, 85, 170, 255, and the default 256
// gives every value. The fixed seed makes each picture the same on every run.
std::vector<unsigned char> RandomBytes(int width, int height, unsigned seed, int levels = 256)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(0, levels - 1);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(level(random) * (255 / (levels - 1)));
    return bytes;
}

// The 8-bit grey samples of a picture, row-major.
std::vector<unsigned char> GreyOf(const Magick::Image& picture)
{
    // Map "I" writes a single 8-bit intensity sample per pixel; the write is made from a local
    // copy, leaving the const argument as passed.
    std::vector<unsigned char> bytes(picture.columns() * picture.rows());
    Magick::Image copy = picture;
    copy.write(0, 0, picture.columns(), picture.rows(), "I", Magick::CharPixel, bytes.data());
    return bytes;
}

// The defaults match those the options dialog opens with: a 7 x 7 rectangle, step 1, the first
// direction entry and every box ticked. Feature order follows the boxes: entropy, angular second
// moment, contrast, correlation, inverse difference moment.
struct Fields {
    QString width = "7", height = "7", step = "1";
    int direction = 0;             // entry of the direction box
    QString direction_text;        // typed over the box when not empty
    std::array<bool, 5> features{true, true, true, true, true}; // CheckBox1, 4, 2, 3, 5
    QString image = "source";
};

class TextureCommand : public AppFixture {
protected:

    void AnswerDialog(const Fields& f)
    {
        // The script captures the fields by value, because it runs after this call has returned.
        ui->dialog_scripts.push_back([=](QDialog& d) {
            auto& dialog = dynamic_cast<TGLCMDlg&>(d);
            // A name that matches a chooser entry selects it; any other name is typed over the
            // editable chooser, which the validation test uses to name no window.
            const int index = dialog.ComboImages->findText(f.image);
            if (index >= 0) dialog.ComboImages->setCurrentIndex(index);
            else dialog.ComboImages->setEditText(f.image);
            dialog.Edit4->setText(f.width);
            dialog.Edit5->setText(f.height);
            dialog.Edit2->setText(f.step);
            // The index is set first, so typed direction text, when given, replaces that entry's
            // text.
            dialog.ComboBox2->setCurrentIndex(f.direction);
            if (!f.direction_text.isEmpty()) dialog.ComboBox2->setEditText(f.direction_text);
            QCheckBox* boxes[] = {dialog.CheckBox1, dialog.CheckBox4, dialog.CheckBox2, dialog.CheckBox3, dialog.CheckBox5};
            for (int k = 0; k < 5; ++k) boxes[k]->setChecked(f.features[k]);
            // The dialog is answered as though OK had been pressed, without running its modal
            // loop.
            return platform::mrOk;
        });
    }

    // The progress window runs its real modal loop; `on_show` may act in it.
    // The bar's values are recorded from the start.
    void RunProgress(std::function<void(TProgressDlg&)> on_show = {})
    {
        ui->dialog_scripts.push_back([this, on_show](QDialog& d) {
            // The second queued script is only reached by the progress window, which is why this
            // cast is plain static_cast.
            auto& progress = static_cast<TProgressDlg&>(d);
            // The connection is made before the modal loop starts, so the first value is recorded.
            // Using the dialog as context drops the connection when the dialog is destroyed.
            QObject::connect(progress.ProgressBar, &QProgressBar::valueChanged, &progress,
                             [this](int value) { bar_values.push_back(value); });
            // A zero-delay timer fires once the modal loop is running. With the dialog as context,
            // it is dropped if the dialog is gone first.
            if (on_show) QTimer::singleShot(0, &d, [&progress, on_show] { on_show(progress); });
            return testing_support::RunRealModal(d);
        });
    }

    void Trigger()
    {
        // QAction::trigger does nothing on a disabled action, so the action is enabled first.
        // Pending events are processed afterwards so that deferred window creation and deletion
        // have taken place before the checks.
        main_form->TextureAnalyzer->setEnabled(true);
        main_form->TextureAnalyzer->trigger();
        ProcessEvents();
    }

    std::vector<TImageForm*> NewWindows(const std::vector<TImageForm*>& before) const
    {
        std::vector<TImageForm*> found;
        // Sub-windows that are image forms and not in `before`, in the area's list order, which is
        // the order in which they were created.
        for (QMdiSubWindow* child : main_form->MdiArea()->subWindowList()) {
            auto* form = qobject_cast<TImageForm*>(child);
            if (form && std::find(before.begin(), before.end(), form) == before.end()) found.push_back(form);
        }
        return found;
    }

    // No feature buffer still held, no progress window left over.
    void ExpectNothingHeld()
    {
        // Each path through the command, whether success, cancel or error, must leave all five
        // feature pointers null.
        for (unsigned char* map : {main_form->asm_map, main_form->correlation_map, main_form->contrast_map,
                                   main_form->entropy_map, main_form->idm_map})
            EXPECT_EQ(map, nullptr);
        for (QWidget* top : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TProgressDlg*>(top), nullptr);
    }

    int Children() const { return static_cast<int>(main_form->MdiArea()->subWindowList().size()); }

    // Values the progress bar took, appended by RunProgress's connection for the whole test.
    std::vector<int> bar_values;
};

// What the command must show for `bytes` with these settings: the scan's map
// of each feature, stretched to the picture's size by point sampling. The
// fast scan in this thread stands for the plain one here (the core tests hold
// them equal), as the plain one takes seconds for a 100 x 80 picture.
std::array<std::vector<unsigned char>, texture::kFeatureCount>
ExpectedWindowPictures(const std::vector<unsigned char>& bytes, int width, int height, texture::ScanSettings s)
{
    // The scan needs the picture's size to lay out its grid; geometry->cols x geometry->rows
    // positions give one value per feature each.
    s.image_width = width;
    s.image_height = height;
    const auto geometry = texture::ComputeGeometry(s);
    std::array<std::vector<unsigned char>, texture::kFeatureCount> maps;
    texture::FeatureMaps outputs{};
    for (int f = 0; f < texture::kFeatureCount; ++f) {
        // Zero-filled, so a position the scan leaves untouched still compares equal.
        maps[f].assign(geometry->positions, 0);
        outputs[f] = maps[f].data();
    }
    // Never asks to stop and ignores row reports, so the scan runs to the end; the last argument
    // asks for one thread.
    struct Quiet : texture::ScanControl {
        bool ShouldStop() override { return false; }
        void RowDone(int) override {}
    } control;
    texture::ByteBuffer grey = texture::AllocateBytes(bytes.size());
    // The grey bytes are moved into the scan, which takes the buffer over.
    std::copy(bytes.begin(), bytes.end(), grey.get());
    EXPECT_EQ(texture::FastScanTextures(s, std::move(grey), outputs, control, 1), texture::ScanOutcome::Finished);
    for (auto& map : maps) {
        Magick::Image picture;
        picture.read(static_cast<unsigned>(geometry->cols), static_cast<unsigned>(geometry->rows), "I",
                     Magick::CharPixel, map.data());
        Magick::Geometry size(static_cast<unsigned>(width), static_cast<unsigned>(height));
        // aspect(true) forces the exact width x height. sample() uses point sampling, as the
        // command does when it stretches a map.
        size.aspect(true);
        picture.sample(size);
        map = GreyOf(picture);
    }
    return maps;
}

// Direction is in degrees, as ChosenDirection reports it.
texture::ScanSettings Scan(int w, int h, int step, int direction)
{
    texture::ScanSettings s;
    s.rect_width = w;
    s.rect_height = h;
    s.step = step;
    s.direction = direction;
    return s;
}

} // namespace

TEST_F(TextureCommand, DialogOpensWithItsDefaultsAndFiltersItsFields)
{
    // The window is titled "source" so the options dialog preselects it.
    ShowPicture(ColourPicture(20, 20, [](int x, int) { return static_cast<unsigned char>(x); }), "source");
    TGLCMDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Texture analyzer");
    EXPECT_EQ(dialog.ComboImages->currentText(), "source");
    EXPECT_EQ(dialog.Edit2->text(), "1");
    EXPECT_EQ(dialog.Edit4->text(), "7");
    EXPECT_EQ(dialog.Edit5->text(), "7");
    ASSERT_EQ(dialog.ComboBox2->count(), 4);
    EXPECT_EQ(dialog.ComboBox2->currentText(), "0 Degrees");
    EXPECT_EQ(dialog.ComboBox2->itemText(1), "90 Degrees");
    EXPECT_EQ(dialog.ComboBox2->itemText(2), "180 Degrees");
    EXPECT_EQ(dialog.ComboBox2->itemText(3), "270 Degrees");
    EXPECT_TRUE(dialog.ComboBox2->isEditable());
    for (QCheckBox* box : {dialog.CheckBox1, dialog.CheckBox4, dialog.CheckBox2, dialog.CheckBox3, dialog.CheckBox5})
        EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
    EXPECT_EQ(dialog.CheckBox1->text(), "Entropy");
    EXPECT_EQ(dialog.CheckBox4->text(), "Angular second moment");
    EXPECT_EQ(dialog.CheckBox5->text(), "Inverse difference moment");
    EXPECT_TRUE(dialog.OKBtn->isDefault());

    dialog.show();
    struct Case { QLineEdit* edit; const char* typed; const char* kept; };
    // Edit2 starts at "1", so typing "23" keeps "12" and refuses the third digit. Edit4 refuses
    // "x". Edit5 grows from "7" to "79" and then refuses "1" at two digits.
    for (const Case& c : {Case{dialog.Edit2, "23", "12"}, Case{dialog.Edit4, "x", "7"}, Case{dialog.Edit5, "9", "79"},
                          Case{dialog.Edit5, "1", "79"}}) {
        QTest::keyClicks(c.edit, c.typed);
        EXPECT_EQ(c.edit->text(), c.kept) << c.edit->objectName().toStdString() << " after " << c.typed;
    }

    // The direction: the chosen entry, or a typed text naming one, or none.
    struct Direction { int index; const char* typed; int degrees; };
    // Setting an index replaces earlier typed text, so case 5 (index 1, nothing typed) reads 90
    // again after "45 Degrees". Typed text is read by the name it matches, and a name with no
    // entry gives -1.
    for (const Direction& d : {Direction{2, "", 180}, Direction{3, "", 270}, Direction{0, "90 Degrees", 90},
                               Direction{1, "45 Degrees", -1}, Direction{1, "", 90}, Direction{0, "", 0}}) {
        dialog.ComboBox2->setCurrentIndex(d.index);
        if (*d.typed) dialog.ComboBox2->setEditText(d.typed);
        EXPECT_EQ(dialog.ChosenDirection(), d.degrees) << d.index << " " << d.typed;
    }

    // The Help button records context 30 and keeps the dialog open.
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
    EXPECT_EQ(ui->help_contexts, std::vector<int>{30});
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(TextureCommand, RefusesItsFieldsInOrderAndStartsNothing)
{
    ShowPicture(ColourPicture(20, 16, [](int x, int y) { return static_cast<unsigned char>(x * y); }), "source");
    struct Case { const char* what; std::function<void(Fields&)> change; QString message; };
    const QString empty = "Values must not be empty.", zero = "Values must not be zero.",
                  large = "Scanning window too large.";
    // The order of the checks shows in the mixed cases. "Width empty, step 0" says empty, so
    // emptiness is checked before zero. "Height 0 and too wide" says zero, so zero is checked
    // before size. A rectangle as wide or as high as the 20 x 16 picture is already too large. A
    // chooser or direction naming nothing counts as empty. A width beyond int range fails in
    // conversion.
    const std::vector<Case> cases = {
        {"width empty, step 0", [](Fields& f) { f.width = ""; f.step = "0"; }, empty},
        {"step empty", [](Fields& f) { f.step = ""; }, empty},
        {"height empty", [](Fields& f) { f.height = ""; }, empty},
        {"chooser typed over", [](Fields& f) { f.image = "sourc"; }, empty},
        {"direction typed over", [](Fields& f) { f.direction_text = "45 Degrees"; }, empty},
        {"step 0", [](Fields& f) { f.step = "0"; }, zero},
        {"width 00", [](Fields& f) { f.width = "00"; }, zero},
        {"height 0 and too wide", [](Fields& f) { f.height = "0"; f.width = "20"; }, zero},
        {"as wide as the picture", [](Fields& f) { f.width = "20"; }, large},
        {"as high as the picture", [](Fields& f) { f.height = "16"; }, large},
        {"pasted, much higher", [](Fields& f) { f.height = "1600"; }, large},
        {"pasted width too long", [](Fields& f) { f.width = "99999999999"; }, "'99999999999' is not a valid integer value"},
    };
    const int before = Children();
    for (const Case& c : cases) {
        Fields fields;
        c.change(fields);
        AnswerDialog(fields);
        ui->boxes.clear();
        ui->dialogs.clear();
        Trigger();
        // Exactly one message box per refusal.
        ASSERT_EQ(ui->boxes.size(), 1u) << c.what;
        EXPECT_EQ(ui->boxes[0].text, c.message) << c.what;
        // Only the command's own messages, which end with a full stop, are checked for the Error
        // caption.
        if (c.message.endsWith(QLatin1Char('.'))) {
            EXPECT_EQ(ui->boxes[0].caption, "Error") << c.what;
        }
        // The progress window never opened, so no scan started.
        EXPECT_EQ(ui->dialogs, std::vector<QString>{"TGLCMDlg"}) << c.what << ": no progress window";
        EXPECT_EQ(Children(), before) << c.what;
        ExpectNothingHeld();
    }
    // Cancel in the dialog does nothing at all.
    ui->boxes.clear();
    // Cancel in the options dialog: no message, no window.
    ui->dialog_scripts.push_back([](QDialog&) { return platform::mrCancel; });
    Trigger();
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(Children(), before);
}

TEST_F(TextureCommand, OpensOneWindowPerFeatureInItsOrderAtThePicturesSize)
{
    const int width = 100, height = 80;
    // Eight red levels keep the co-occurrence counts varied on a 100 x 80 picture.
    const std::vector<unsigned char> red = RandomBytes(width, height, 5, 8);
    TImageForm* source = ShowPicture(ColourPicture(width, height, [&](int x, int y) { return red[y * width + x]; }), "source");
    const std::vector<TImageForm*> before = {source};
    AnswerDialog(Fields{});
    RunProgress();
    Trigger();

    EXPECT_TRUE(ui->boxes.empty()) << (ui->boxes.empty() ? "" : ui->boxes[0].text.toStdString());
    EXPECT_EQ(ui->dialogs, (std::vector<QString>{"TGLCMDlg", "TProgressDlg"}));
    ExpectNothingHeld();
    const std::vector<TImageForm*> windows = NewWindows(before);
    ASSERT_EQ(windows.size(), 5u);
    struct Expected { const char* title; texture::Feature feature; };
    // Windows come in this fixed order regardless of which boxes were ticked.
    const Expected expected[] = {{"Angular Second Moment", texture::kAngularSecondMoment},
                                 {"Correlation", texture::kCorrelation},
                                 {"Contrast", texture::kContrast},
                                 {"Entropy", texture::kEntropy},
                                 {"Inverse difference moment", texture::kInverseDifferenceMoment}};
    // Created in the table's order: the area lists children by creation.
    const auto pictures = ExpectedWindowPictures(red, width, height, Scan(7, 7, 1, 0));
    for (std::size_t k = 0; k < 5; ++k) {
        TImageForm* form = windows[k];
        EXPECT_EQ(form->GetTitle(), expected[k].title);
        ASSERT_EQ(form->GetImage()->columns(), static_cast<std::size_t>(width));
        ASSERT_EQ(form->GetImage()->rows(), static_cast<std::size_t>(height));
        EXPECT_EQ(form->mask.columns(), static_cast<std::size_t>(width));
        EXPECT_EQ(GreyOf(*form->GetImage()), pictures[expected[k].feature]) << expected[k].title;
        // The window shows the stretched picture whole, as an opened one is shown.
        EXPECT_EQ(form->height(), height + 40) << expected[k].title;
        EXPECT_GE(form->width(), width + 40) << expected[k].title;
        EXPECT_EQ(form->windowTitle(), QString(expected[k].title) + " 8BPP Zoom: 100% Selected: 0%");
    }
    // The bar showed each row's percent and never 100 (0 is its start).
    ASSERT_FALSE(bar_values.empty());
    // With step 1 there are 80 - 7 = 73 rows of positions, and the last value shown is 98, which
    // is 72 x 100 / 73 truncated. The same pattern gives 25, 50, 75 for four rows further on.
    EXPECT_EQ(bar_values.back(), 98);
    // The bar only rises.
    EXPECT_TRUE(std::is_sorted(bar_values.begin(), bar_values.end()));
}

TEST_F(TextureCommand, ScansTheRedOfACmykPictureInTheChosenDirection)
{
    // Inks with no black: the colour's red is 255 minus the cyan ink. The
    // correlation tells the two apart (contrast, moments and entropy do not
    // change when every level is inverted).
    const int width = 24, height = 19;
    // Four levels: 0, 85, 170, 255.
    const std::vector<unsigned char> red = RandomBytes(width, height, 6, 4);
    std::vector<unsigned char> inks(red.size() * 4);
    for (std::size_t k = 0; k < red.size(); ++k) {
        // Cyan is 255 minus red and black is 0, so the red of the converted colour equals `red`.
        // Magenta and yellow vary so that no other channel matches.
        inks[4 * k] = static_cast<unsigned char>(255 - red[k]);
        inks[4 * k + 1] = static_cast<unsigned char>(k * 7);
        inks[4 * k + 2] = static_cast<unsigned char>(k * 13);
        inks[4 * k + 3] = 0;
    }
    const Magick::Image cmyk(width, height, "CMYK", Magick::CharPixel, inks.data());
    ASSERT_EQ(cmyk.colorSpace(), Magick::CMYKColorspace);
    TImageForm* source = ShowPicture(cmyk, "source");
    Fields fields;
    fields.width = "6";
    fields.height = "5";
    fields.step = "2";
    // Entry 1 is 90 degrees; the expected maps below use Scan(6, 5, 2, 90).
    fields.direction = 1;
    fields.features = {false, false, false, true, false}; // correlation alone
    AnswerDialog(fields);
    RunProgress();
    Trigger();
    const std::vector<TImageForm*> windows = NewWindows({source});
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->GetTitle(), "Correlation");
    EXPECT_EQ(GreyOf(*windows[0]->GetImage()),
              ExpectedWindowPictures(red, width, height, Scan(6, 5, 2, 90))[texture::kCorrelation]);
    // The command reads red from a converted copy and leaves the source's colour space as it was.
    EXPECT_EQ(source->GetImage()->colorSpace(), Magick::CMYKColorspace) << "the source picture is left as it was";
}

TEST_F(TextureCommand, ShowsEachOfFourRowsAndWithNoFeatureOpensNothing)
{
    // 11 rows with a 7-row rectangle: 4 rows of positions.
    TImageForm* source = ShowPicture(ColourPicture(12, 11, [](int x, int y) { return static_cast<unsigned char>(x * 20 + y); }), "source");
    Fields fields;
    // With no feature ticked, the scan still runs behind its progress window, but no window is
    // opened.
    fields.features = {false, false, false, false, false};
    AnswerDialog(fields);
    RunProgress();
    Trigger();
    EXPECT_EQ(ui->dialogs, (std::vector<QString>{"TGLCMDlg", "TProgressDlg"}));
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_TRUE(NewWindows({source}).empty());
    // 11 - 7 = 4 rows report 25, 50 and 75; the start at 0 triggers no valueChanged, and 100 is
    // never shown.
    EXPECT_EQ(bar_values, (std::vector<int>{25, 50, 75}));
    ExpectNothingHeld();
}

TEST_F(TextureCommand, AFinishedScanWhoseProgressWindowIsGoneIsNoCancel)
{
    const int width = 20, height = 9; // two rows of positions for the 7 x 7 rectangle
    const std::vector<unsigned char> red = RandomBytes(width, height, 5, 3);
    TImageForm* source = ShowPicture(ColourPicture(width, height, [&](int x, int y) { return red[y * width + x]; }), "source");
    AnswerDialog(Fields{});
    // This progress script deletes the window at the last row's report. The command must still
    // open all five windows without treating the scan as cancelled.
    ui->dialog_scripts.push_back([](QDialog& d) {
        auto& progress = static_cast<TProgressDlg&>(d);
        // 50 is the last row's report: the window goes before the handler runs.
        QObject::connect(progress.ProgressBar, &QProgressBar::valueChanged, &progress, [&progress](int value) {
            if (value == 50) progress.deleteLater();
        });
        return testing_support::RunRealModal(d);
    });
    Trigger();
    // The windows may appear only after Trigger returns, so the test waits for them.
    ASSERT_TRUE(testing_support::WaitFor([&] { return NewWindows({source}).size() == 5u; }));
    EXPECT_TRUE(ui->boxes.empty());
    ExpectNothingHeld();
}

TEST_F(TextureCommand, CancelOpensNothingAndFreesTheBuffers)
{
    // Large enough that the helpers are still at work when the window shows.
    const int width = 1200, height = 900;
    const std::vector<unsigned char> red = RandomBytes(width, height, 7);
    TImageForm* source = ShowPicture(ColourPicture(width, height, [&](int x, int y) { return red[y * width + x]; }), "source");
    const int before = Children();
    struct Case { const char* what; std::function<void(TProgressDlg&)> act; };
    const std::vector<Case> cases = {
        {"cancel", [](TProgressDlg& progress) { progress.Button1->click(); }},
        {"cancel while paused", [](TProgressDlg& progress) {
             // Pause, then wait until the worker is actually held at the pause before cancelling,
             // so the cancel is tested from the paused state.
             progress.Button2->click();
             ASSERT_TRUE(testing_support::WaitFor([&] { return progress.worker && progress.worker->IsHeldAtPause(); }));
             progress.Button1->click();
         }},
    };
    for (const Case& c : cases) {
        bool shown = false;
        AnswerDialog(Fields{});
        RunProgress([&shown, &c](TProgressDlg& progress) {
            shown = true;
            c.act(progress);
        });
        Trigger();
        EXPECT_TRUE(shown) << c.what;
        EXPECT_TRUE(ui->boxes.empty()) << c.what;
        EXPECT_EQ(Children(), before) << c.what;
        // Cancelling must not mark the source as changed.
        EXPECT_FALSE(source->modified) << c.what;
        ExpectNothingHeld();
    }
}

TEST_F(TextureCommand, BuffersThatCannotBeHadShowAnErrorAndOpenNothing)
{
    TImageForm* source = ShowPicture(ColourPicture(30, 20, [](int x, int y) { return static_cast<unsigned char>(x ^ y); }), "source");
    const int before = Children();
    // The command allocates the grey picture and then the five feature
    // buffers; the worker its five raw value arrays.
    struct Case { const char* what; long granted; std::vector<QString> dialogs; };
    const std::vector<Case> cases = {
        {"grey picture", 0, {"TGLCMDlg"}},
        {"third feature buffer", 3, {"TGLCMDlg"}},
        {"worker's first array", 6, {"TGLCMDlg", "TProgressDlg"}},
        {"worker's last array", 10, {"TGLCMDlg", "TProgressDlg"}},
    };
    for (const Case& c : cases) {
        ui->boxes.clear();
        ui->dialogs.clear();
        AnswerDialog(Fields{});
        // A progress script is queued only when the failure comes after the progress window opens.
        if (c.dialogs.size() > 1) RunProgress();
        {
            // The limit is lifted at the end of this block, before the checks and the next case.
            texture::ScopedAllocationLimit limit(c.granted);
            Trigger();
        }
        EXPECT_EQ(ui->dialogs, c.dialogs) << c.what;
        ASSERT_EQ(ui->boxes.size(), 1u) << c.what;
        EXPECT_EQ(ui->boxes[0].caption, "Error") << c.what;
        EXPECT_EQ(ui->boxes[0].text, "Not enough memory for this analysis.") << c.what;
        EXPECT_EQ(Children(), before) << c.what;
        ExpectNothingHeld();
    }
    EXPECT_EQ(ui->unexpected_dialogs, 0);
    EXPECT_TRUE(NewWindows({source}).empty());
}

TEST_F(TextureCommand, AHeightMapWindowCanBeTheSource)
{
    const int width = 22, height = 17;
    std::vector<float> heights(std::size_t(width) * height);
    std::mt19937 random(8);
    for (float& h : heights) h = float(random() % 40) * 0.25f;
    // Heights are multiples of 0.25 from 0 to 9.75.
    auto* grid = static_cast<float*>(std::malloc(heights.size() * sizeof(float)));
    std::copy(heights.begin(), heights.end(), grid);
    auto* map = new THMForm();
    main_form->AddChild(map);
    map->SetTitle("heights");
    ASSERT_TRUE(map->SetHeightMap(grid, width, height));
    ProcessEvents();
    // The scan must see the grey of the picture the height map window shows.
    const std::vector<unsigned char> grey = GreyOf(*map->GetImage());

    Fields fields;
    fields.image = "heights";
    fields.width = "5";
    fields.height = "6";
    fields.features = {false, false, false, false, true}; // inverse difference moment alone
    AnswerDialog(fields);
    RunProgress();
    Trigger();
    const std::vector<TImageForm*> windows = NewWindows({map});
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->GetTitle(), "Inverse difference moment");
    EXPECT_EQ(GreyOf(*windows[0]->GetImage()),
              ExpectedWindowPictures(grey, width, height, Scan(5, 6, 1, 0))[texture::kInverseDifferenceMoment]);
}

TEST_F(TextureCommand, EachBoxTickedAloneOpensItsOwnFeatureAndAPairBoth)
{
    const int width = 24, height = 19;
    const std::vector<unsigned char> red = RandomBytes(width, height, 9, 6);
    TImageForm* source = ShowPicture(ColourPicture(width, height, [&](int x, int y) { return red[y * width + x]; }), "source");
    // Scan(5, 4, 1, 0) matches the 5 x 4 rectangle the script below enters, with default step and
    // direction.
    const auto pictures = ExpectedWindowPictures(red, width, height, Scan(5, 4, 1, 0));
    // Each feature's map differs from every other's, so a window showing
    // another feature's map is seen.
    for (int a = 0; a < texture::kFeatureCount; ++a)
        for (int b = a + 1; b < texture::kFeatureCount; ++b) ASSERT_NE(pictures[a], pictures[b]) << a << " " << b;

    struct Window { const char* title; texture::Feature feature; };
    struct Case { std::vector<QString> ticked; std::vector<Window> windows; };
    const std::vector<Case> cases = {
        {{"Entropy"}, {{"Entropy", texture::kEntropy}}},
        {{"Angular second moment"}, {{"Angular Second Moment", texture::kAngularSecondMoment}}},
        {{"Contrast"}, {{"Contrast", texture::kContrast}}},
        {{"Correlation"}, {{"Correlation", texture::kCorrelation}}},
        {{"Inverse difference moment"}, {{"Inverse difference moment", texture::kInverseDifferenceMoment}}},
        // The windows come in their own order, not the boxes'.
        {{"Entropy", "Contrast"}, {{"Contrast", texture::kContrast}, {"Entropy", texture::kEntropy}}},
    };
    for (const Case& c : cases) {
        const std::string what = c.ticked.size() == 1 ? c.ticked[0].toStdString() : "a pair";
        ui->boxes.clear();
        // The boxes are found by the words the user reads beside them.
        ui->dialog_scripts.push_back([&c](QDialog& d) {
            auto& dialog = dynamic_cast<TGLCMDlg&>(d);
            dialog.ComboImages->setCurrentIndex(dialog.ComboImages->findText("source"));
            dialog.Edit4->setText("5");
            dialog.Edit5->setText("4");
            int found = 0;
            // Every check box is set, ticked or cleared. `found` confirms that each ticked text
            // matched a box.
            for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
                const bool tick = std::find(c.ticked.begin(), c.ticked.end(), box->text()) != c.ticked.end();
                found += tick ? 1 : 0;
                box->setChecked(tick);
            }
            EXPECT_EQ(found, static_cast<int>(c.ticked.size()));
            return platform::mrOk;
        });
        RunProgress();
        Trigger();
        EXPECT_TRUE(ui->boxes.empty()) << what;
        std::vector<TImageForm*> windows = NewWindows({source});
        ASSERT_EQ(windows.size(), c.windows.size()) << what;
        for (std::size_t k = 0; k < windows.size(); ++k) {
            EXPECT_EQ(windows[k]->GetTitle(), c.windows[k].title) << what;
            EXPECT_EQ(GreyOf(*windows[k]->GetImage()), pictures[c.windows[k].feature]) << what << ": " << c.windows[k].title;
        }
        ExpectNothingHeld();
        // NewWindows compares only with the source, so this case's windows are discarded before
        // the next case starts.
        for (TImageForm* window : windows) window->Discard();
        ProcessEvents();
    }
}

TEST_F(TextureCommand, DialogShowsItsWordsInItsFramesAndLimitsEachFieldToTwoDigits)
{
    TGLCMDlg dialog;
    // Every control by its name, with its words and the frame it sits in.
    struct Control { QWidget* widget; const char* text; const char* frame; };
    const std::vector<Control> controls = {
        {dialog.ComboImages, "Choose image", "Image:"},
        {dialog.Label3, "Step size in pixels:", "Step:"},
        {dialog.Edit2, "1", "Step:"},
        {dialog.Label4, "Direction of the step:", "Step:"},
        {dialog.ComboBox2, "0 Degrees", "Step:"},
        {dialog.Label7, "Width:", "Enter the size of the reference rectangle:"},
        {dialog.Edit4, "7", "Enter the size of the reference rectangle:"},
        {dialog.Label8, "Height:", "Enter the size of the reference rectangle:"},
        {dialog.Edit5, "7", "Enter the size of the reference rectangle:"},
        {dialog.CheckBox1, "Entropy", "Calculations:"},
        {dialog.CheckBox4, "Angular second moment", "Calculations:"},
        {dialog.CheckBox2, "Contrast", "Calculations:"},
        {dialog.CheckBox3, "Correlation", "Calculations:"},
        {dialog.CheckBox5, "Inverse difference moment", "Calculations:"},
        {dialog.OKBtn, "OK", ""},
        {dialog.CancelBtn, "Cancel", ""},
        {dialog.Button1, "Help", ""},
    };
    for (const Control& c : controls) {
        ASSERT_NE(c.widget, nullptr) << c.text;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(c.widget)) text = label->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(c.widget)) text = edit->text();
        else if (auto* combo = qobject_cast<QComboBox*>(c.widget)) text = combo->currentText();
        else if (auto* button = qobject_cast<QAbstractButton*>(c.widget)) text = button->text();
        EXPECT_EQ(text, c.text) << c.widget->objectName().toStdString();
        QGroupBox* frame = nullptr;
        // Walks up the parents to the nearest group box; no frame compares as an empty title.
        for (QWidget* up = c.widget->parentWidget(); up && !frame; up = up->parentWidget())
            frame = qobject_cast<QGroupBox*>(up);
        EXPECT_EQ(frame ? frame->title() : QString(), c.frame) << c.widget->objectName().toStdString();
    }
    // The boxes stand in that order from the top of their frame.
    const QCheckBox* order[] = {dialog.CheckBox1, dialog.CheckBox4, dialog.CheckBox2, dialog.CheckBox3, dialog.CheckBox5};
    dialog.show();
    // Each box must sit below the one before it once the layout has run.
    for (std::size_t k = 1; k < std::size(order); ++k)
        EXPECT_LT(order[k - 1]->geometry().top(), order[k]->geometry().top()) << order[k]->text().toStdString();

    // Each number field takes two digits and refuses a third, keeping its
    // caret; a pasted longer text passes (only the limit itself is refused).
    for (QLineEdit* edit : {dialog.Edit2, dialog.Edit4, dialog.Edit5}) {
        const std::string name = edit->objectName().toStdString();
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, "42");
        EXPECT_EQ(edit->text(), "42") << name;
        // With the caret between the two digits, a third key is refused and the caret stays at 1.
        // Backspace then removes the "4" in front of it, leaving "2".
        edit->setCursorPosition(1);
        QTest::keyClick(edit, Qt::Key_5);
        EXPECT_EQ(edit->text(), "42") << name;
        EXPECT_EQ(edit->cursorPosition(), 1) << name;
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_EQ(edit->text(), "2") << name;
        // setText bypasses the key limit.
        edit->setText("1234");
        EXPECT_EQ(edit->text(), "1234") << name;
    }
}

TEST_F(TextureCommand, MapsTheLibraryCannotReadOpenNoWindowAndTheNextMapIsStillTried)
{
    const int width = 20, height = 16;
    const std::vector<unsigned char> red = RandomBytes(width, height, 10, 5);
    TImageForm* source = ShowPicture(ColourPicture(width, height, [&](int x, int y) { return red[y * width + x]; }), "source");
    const int before = Children();
    Fields fields;
    fields.width = "5";
    fields.height = "4";
    fields.features = {true, false, true, true, false}; // entropy, contrast, correlation
    AnswerDialog(fields);
    // Once the picture has been read, the library takes no picture of the
    // maps' 15 x 12 pixels: every map fails to read.
    std::optional<testing_support::ScopedResourcePolicy> limited;
    workspace::ResourcePolicy policy = workspace::MachineResourcePolicy();
    policy.imaging.pixels = 15 * 12 - 1;
    ui->dialog_scripts.push_back([&](QDialog& d) {
        limited.emplace(policy);
        return testing_support::RunRealModal(d);
    });
    Trigger();
    // Lifted once the command has returned.
    limited.reset();

    EXPECT_EQ(ui->dialogs, (std::vector<QString>{"TGLCMDlg", "TProgressDlg"}));
    // One for each map, and nothing after it.
    EXPECT_EQ(ui->boxTexts(), std::vector<QString>(3, "Fail reading map."));
    for (const testing_support::ShownBox& box : ui->boxes) EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(Children(), before);
    EXPECT_TRUE(NewWindows({source}).empty());
    ExpectNothingHeld();
}

TEST_F(TextureCommand, APictureThatCannotBeReadHoldsNoFeatureBuffer)
{
    // The red of a CMYK picture comes through a converted copy, which the
    // library's pixel limit refuses.
    const int width = 30, height = 20;
    std::vector<unsigned char> inks(std::size_t(width) * height * 4);
    for (std::size_t k = 0; k < inks.size(); ++k) inks[k] = static_cast<unsigned char>(k * 29);
    TImageForm* source = ShowPicture(Magick::Image(width, height, "CMYK", Magick::CharPixel, inks.data()), "source");
    const int before = Children();
    workspace::ResourcePolicy policy = workspace::MachineResourcePolicy();
    // 600 pixels allowed less one, so converting the 30 x 20 CMYK picture fails.
    policy.imaging.pixels = width * height - 1;
    {
        const testing_support::ScopedResourcePolicy limited(policy);
        std::vector<std::uint8_t> grey(std::size_t(width) * height);
        // Guards the case: if the conversion stopped failing under the limit, the rest of the test
        // would prove nothing.
        ASSERT_THROW(texture::CopyRedBytes(*source->GetImage(), grey.data()), Magick::Exception)
            << "this picture no longer fails to be read under the limit: the case shows nothing";
        AnswerDialog(Fields{});
        Trigger();
    }
    EXPECT_EQ(ui->dialogs, std::vector<QString>{"TGLCMDlg"});
    // The library's failure, in the standard exception box.
    ASSERT_EQ(ui->boxes.size(), 1u);
    // The caption of the standard exception box, not the command's own "Error".
    EXPECT_EQ(ui->boxes[0].caption, "Tessarine");
    EXPECT_EQ(ui->boxes[0].text, "Not enough memory.");
    EXPECT_EQ(Children(), before);
    ExpectNothingHeld();
    // With the limit gone the same picture is analysed.
    AnswerDialog(Fields{});
    RunProgress();
    Trigger();
    EXPECT_EQ(NewWindows({source}).size(), 5u);
    // Still only the box from before: the second run adds none.
    EXPECT_EQ(ui->boxes.size(), 1u);
}

TEST_F(TextureCommand, ResultWindowsBeyondTheBudgetAreRefusedBeforeTheScanStartsAndAgainAfterIt)
{
    TImageForm* source = ShowPicture(ColourPicture(30, 20, [](int x, int y) { return static_cast<unsigned char>(x * y); }), "source");
    const int before = Children();
    // Bytes the shared budget already holds before the command runs.
    const std::uint64_t held = workspace::SharedMemoryBudget().Held();
    // Five maps of 23 x 13 (a 7 x 7 window), each stretched to 30 x 20.
    const std::uint64_t windows = workspace::StretchedWindowsBytes(5, 30, 20, 23, 13);
    {
        // One byte short of the five windows, so the command refuses before starting the scan.
        const testing_support::ScopedResourcePolicy policy(testing_support::BudgetOf(held + windows - 1));
        AnswerDialog(Fields{});
        Trigger();
    }
    // No progress window: the scan never started.
    EXPECT_EQ(ui->dialogs, std::vector<QString>{"TGLCMDlg"});
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].caption, "Error");
    EXPECT_EQ(ui->boxes[0].text, "Not enough memory.");
    EXPECT_EQ(Children(), before);
    ExpectNothingHeld();

    // Room at the start that is gone when the scan ends: refused after it.
    ui->boxes.clear();
    ui->dialogs.clear();
    AnswerDialog(Fields{});
    std::optional<testing_support::ScopedResourcePolicy> limited;
    ui->dialog_scripts.push_back([&](QDialog& d) {
        // The budget only shrinks once the progress window is running, so the check before the
        // scan passes and the check after it refuses.
        limited.emplace(testing_support::BudgetOf(held + windows - 1));
        return testing_support::RunRealModal(d);
    });
    Trigger();
    limited.reset();
    EXPECT_EQ(ui->dialogs, (std::vector<QString>{"TGLCMDlg", "TProgressDlg"}));
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Not enough memory.");
    EXPECT_EQ(Children(), before);
    ExpectNothingHeld();

    // Exactly the room they need: all five open.
    ui->boxes.clear();
    {
        // A budget of exactly held plus the windows' bytes is enough: the limit is reached, not
        // exceeded.
        const testing_support::ScopedResourcePolicy policy(testing_support::BudgetOf(held + windows));
        AnswerDialog(Fields{});
        RunProgress();
        Trigger();
    }
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(NewWindows({source}).size(), 5u);
}
