// The Selection menu's commands (invert, load, crop), the Set Scale command
// and its dialog, and selections on height-map windows.
#include "support/AppFixture.h"
#include "support/FakeHeightMapView.h"

#include "viewer/HMForm.h"
#include "viewer/OGLHMForm.h"
#include "workspace/ImageForm.h"
#include "workspace/LoadSelectionDlg.h"
#include "workspace/SetScaleDlg.h"
#include "workspace/core/ImageDocument.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

using testing_support::AppFixture;
using testing_support::FakeViewFactory;

namespace {

// Default unit of the Set Scale dialog: the micro sign followed by "m". The tests compare the unit
// field, the scale label and the stored unit against it.
const QString kMicro = QString::fromUtf8("\u00B5m");

void SendMouse(QWidget* control, QEvent::Type type, int x, int y, Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    // A move carries no changed button. A press or release names the left button.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The held-buttons set drops the left button only on release, as a real mouse reports it. The
    // global position comes from the control itself, so handlers that read either position agree.
    QMouseEvent event(type, QPointF(x, y), control->mapToGlobal(QPointF(x, y)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton), keys);
    // sendEvent delivers at once, so each check that follows sees the handler's effect without
    // running the event loop.
    QApplication::sendEvent(control, &event);
}

// One press, a single move straight to the end point, then the release there. Handlers see no
// points in between. A THMForm passed in converts to TImageForm*, so height-map windows are
// dragged through their own handlers.
void DragOn(TImageForm* form, int x0, int y0, int x1, int y1, Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    QWidget* control = form->PictureControl();
    SendMouse(control, QEvent::MouseButtonPress, x0, y0, keys);
    SendMouse(control, QEvent::MouseMove, x1, y1, keys);
    SendMouse(control, QEvent::MouseButtonRelease, x1, y1, keys);
}

// Types into an edit the way the keyboard does: each key goes down before it
// changes the text.
void TypeText(QLineEdit* edit, const QString& text)
{
    // Only a KeyPress with the character's text is sent, never a release. The edit inserts on the
    // press, so its filter judges each character in turn. An empty string sends nothing and leaves
    // the field as it was.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
    }
}

// Helpers that build windows and queue scripts for the dialogs a command will show. A script is
// pushed before the action is triggered and runs when that dialog opens.
class SelectionCommands : public AppFixture {
protected:
    TImageForm* Window(const Magick::Image& picture, const QString& title) { return ShowPicture(picture, title); }
    TImageForm* White(unsigned columns, unsigned rows, const QString& title = "leaf.png")
    {
        // A plain white picture. Its default title "leaf.png" lets tests that don't care about
        // names skip one.
        return Window(Magick::Image(Magick::Geometry(columns, rows), Magick::Color("white")), title);
    }
    // Bounds are inclusive, so (0, 0, 4, 7) marks 5 x 8 = 40 mask pixels yellow. RefreshAll after
    // the loop brings the outline and caption up to date with the new mask.
    static void SelectBox(TImageForm* form, int left, int top, int right, int bottom)
    {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x) form->mask.pixelColor(x, y, Magick::Color("yellow"));
        form->RefreshAll();
    }
    static std::uint64_t Count(TImageForm* form) { return workspace::CountSelected(form->mask); }

    // Answers the Load Selection dialog by choosing the entry of that window
    // (null: the chooser's text typed over to name no window).
    void ChooseInLoadDialog(TImageForm* window, int result = platform::mrOk)
    {
        // The window pointer and result are captured by value because the script runs later,
        // inside the triggered command. Its return value is the result the command sees from the
        // dialog.
        ui->dialog_scripts.push_back([window, result](QDialog& d) {
            auto& dialog = dynamic_cast<TLoadSelectionDlg&>(d);
            if (window) {
                // Entries carry the window as a QObject*, so the lookup must wrap the same type.
                // findData gives -1 for an unlisted window, which the EXPECT reports before
                // setCurrentIndex(-1) clears the choice.
                const int index = dialog.ComboImages->findData(QVariant::fromValue(static_cast<QObject*>(window)));
                EXPECT_GE(index, 0);
                dialog.ComboImages->setCurrentIndex(index);
            } else {
                // Text that matches no entry. LoadRefusesNoImage... expects this to end in "Values
                // must not be empty."
                dialog.ComboImages->setEditText("nothing");
            }
            return result;
        });
    }

    void ScaleDialog(std::function<int(TSetScaleDlg&)> script)
    {
        // The reference dynamic_cast throws std::bad_cast if the dialog shown is not a
        // TSetScaleDlg, so a wrong dialog fails loudly.
        ui->dialog_scripts.push_back([script](QDialog& d) { return script(dynamic_cast<TSetScaleDlg&>(d)); });
    }

    // A height-map window over a 4 x 4 ramp (every cell of area sqrt(2)),
    // shown in a 3-D window of its own.
    std::pair<THMForm*, TOGLHMForm*> HeightMap(const QString& title)
    {
        // Each row climbs 0, 1, 2, 3, so every one of the 3 x 3 cells tilts by 1 over 1 and has
        // area sqrt(2). The whole map gives 9 x 1.414214 = 12.72792.
        const std::vector<float> ramp = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
        // SetHeightMap is given a malloc'ed copy of the ramp with 4 columns and 4 rows, not the
        // vector's own storage.
        auto* grid = static_cast<float*>(std::malloc(ramp.size() * sizeof(float)));
        std::memcpy(grid, ramp.data(), ramp.size() * sizeof(float));
        auto* hm = new THMForm();
        main_form->AddChild(hm);
        hm->SetTitle(title);
        EXPECT_TRUE(hm->SetHeightMap(grid, 4, 4));
        auto* ogl = new TOGLHMForm();
        main_form->AddChild(ogl);
        hm->LinkTo3D(ogl);
        hm->ShowIn3D();
        // Lets the 3-D window finish the work queued by linking and showing before its title is
        // read.
        ProcessEvents();
        return {hm, ogl};
    }

    // Whether the view shows any outline pixel.
    static bool ShowsOutline(TImageForm* form)
    {
        // The outline is drawn in pure yellow, so any qRgb(255, 255, 0) pixel in the view bitmap
        // counts.
        const QImage& view = form->ViewBitmap();
        for (int y = 0; y < view.height(); ++y)
            for (int x = 0; x < view.width(); ++x)
                if (view.pixel(x, y) == qRgb(255, 255, 0)) return true;
        return false;
    }
};

} // namespace

TEST_F(SelectionCommands, InvertExchangesTheSelectionWithAnUndoEntryAndNoModifiedMark)
{
    TImageForm* form = White(10, 8);
    // Columns 0..4 of a 10 x 8 picture: 40 of 80 pixels. Inverting leaves columns 5..9, again 40,
    // and the caption reads 50%.
    SelectBox(form, 0, 0, 4, 7);
    main_form->InvertSelection->trigger();
    EXPECT_EQ(Count(form), 40u);
    EXPECT_TRUE(workspace::PixelSelected(form->mask, 5, 0));
    EXPECT_FALSE(workspace::PixelSelected(form->mask, 4, 0));
    EXPECT_EQ(main_form->Undo->text(), "Undo Invert selection");
    // Selection commands push an undo entry but do not mark the picture as changed.
    EXPECT_FALSE(form->IsModified());
    EXPECT_TRUE(form->windowTitle().endsWith("Selected: 50%"));
    // Invert also sets the main form's loop bounds to the picture's size.
    EXPECT_EQ(main_form->image_width, 10);
    EXPECT_EQ(main_form->image_height, 8);
    main_form->InvertSelection->trigger();
    EXPECT_EQ(Count(form), 40u);
    EXPECT_TRUE(workspace::PixelSelected(form->mask, 4, 0));
    // Two inverts give two undo entries. The two Undos then bring back the original columns 0..4.
    EXPECT_EQ(form->undo_count, 2);
    main_form->Undo->trigger();
    main_form->Undo->trigger();
    EXPECT_TRUE(workspace::PixelSelected(form->mask, 4, 0));
    EXPECT_FALSE(workspace::PixelSelected(form->mask, 5, 0));
}

TEST_F(SelectionCommands, LoadSelectsTheDarkPixelsOfTheChosenPicture)
{
    // The target itself: reds 127 and 128 at 8 bits, scaled to 16.
    Magick::Image picture(Magick::Geometry(4, 2), Magick::Color("white"));
    // 127*257 and 128*257 are 8-bit reds 127 and 128 scaled to 16 bits. The first is selected as
    // dark and the second is not, which places the threshold between them.
    picture.pixelColor(0, 0, Magick::Color(127 * 257, 65535, 65535));
    picture.pixelColor(1, 0, Magick::Color(128 * 257, 65535, 65535));
    picture.pixelColor(2, 1, Magick::Color("black"));
    TImageForm* target = Window(picture, "target.png");
    // Column 3 is selected beforehand. Afterwards it is not and the count is 2, so Load replaces
    // the selection instead of adding to it.
    SelectBox(target, 3, 0, 3, 1);
    ChooseInLoadDialog(target);
    main_form->LoadSelection->trigger();
    // The fixture records the class name of each dialog shown. Exactly one Load Selection dialog
    // was opened.
    EXPECT_EQ(ui->dialogs, std::vector<QString>{"TLoadSelectionDlg"});
    EXPECT_TRUE(workspace::PixelSelected(target->mask, 0, 0));
    EXPECT_FALSE(workspace::PixelSelected(target->mask, 1, 0));
    EXPECT_TRUE(workspace::PixelSelected(target->mask, 2, 1));
    EXPECT_EQ(Count(target), 2u);
    EXPECT_EQ(target->image.pixelColor(1, 0), Magick::Color(128 * 257, 65535, 65535));  // the picture stays
    EXPECT_EQ(main_form->Undo->text(), "Undo Load selection");
    EXPECT_FALSE(target->IsModified());

    // Another window of the same size; it stays as it is.
    Magick::Image dark(Magick::Geometry(4, 2), Magick::Color("black"));
    TImageForm* source = Window(dark, "dark.png");
    source->SetModified(true);
    // Load acts on the active window. Making the target active again after creating the source
    // keeps the source as the chosen picture only.
    main_form->MdiArea()->setActiveSubWindow(target);
    ProcessEvents();
    ChooseInLoadDialog(source);
    main_form->LoadSelection->trigger();
    // The source is all black, so all 8 pixels are selected. The source keeps its modified mark
    // and gains no selection of its own.
    EXPECT_EQ(Count(target), 8u);
    EXPECT_FALSE(target->IsModified());
    EXPECT_TRUE(source->IsModified());
    EXPECT_FALSE(source->HasSelection());
    main_form->Undo->trigger();
    EXPECT_EQ(Count(target), 2u);
}

TEST_F(SelectionCommands, LoadRedrawsTheOutlineAndTheCaptionAndSetsTheLoopBounds)
{
    // Dark on the left half: columns 0..4 of 10.
    Magick::Image picture(Magick::Geometry(10, 8), Magick::Color("white"));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 5; ++x) picture.pixelColor(x, y, Magick::Color("black"));
    TImageForm* target = Window(picture, "target.png");
    ASSERT_FALSE(ShowsOutline(target));
    ASSERT_TRUE(target->windowTitle().endsWith("Selected: 0%"));
    // Set to -1 first so the checks below prove that Load itself writes the bounds.
    main_form->image_width = -1;
    main_form->image_height = -1;
    ChooseInLoadDialog(target);
    main_form->LoadSelection->trigger();
    EXPECT_EQ(main_form->image_width, 10);
    EXPECT_EQ(main_form->image_height, 8);
    EXPECT_TRUE(target->windowTitle().endsWith("Selected: 50%")) << target->windowTitle().toStdString();
    // The outline runs along the selection's inner edge, nowhere else.
    const QImage& view = target->ViewBitmap();
    // Columns 0..4 are selected. Column 4 borders unselected pixels and column 0 borders the
    // picture's edge, so both carry the outline. Column 2 inside the selection and column 7
    // outside do not.
    EXPECT_EQ(view.pixel(4, 4), qRgb(255, 255, 0));
    EXPECT_EQ(view.pixel(0, 4), qRgb(255, 255, 0));
    EXPECT_NE(view.pixel(2, 4), qRgb(255, 255, 0));
    EXPECT_NE(view.pixel(7, 4), qRgb(255, 255, 0));
    // Also grabs the control as painted, checking that the widget shows the outline and not only
    // the bitmap.
    EXPECT_EQ(target->PictureControl()->grab().toImage().pixel(4, 4), qRgb(255, 255, 0));
}

TEST_F(SelectionCommands, LoadRefusesNoImageAndAnotherSizeBeforeAnyUndoEntry)
{
    TImageForm* other = White(5, 4, "other.png");
    TImageForm* target = White(4, 4, "target.png");
    SelectBox(target, 1, 1, 1, 1);
    // Each case ends with the same checks: no undo entry is made and the single pixel selected
    // before stays the only one. A cancel shows no message at all.
    struct Case { TImageForm* chosen; int result; const char* message; };
    const Case cases[] = {
        {nullptr, platform::mrOk, "Values must not be empty."},
        {other, platform::mrOk, "Images must have the same size."},
        {other, platform::mrCancel, nullptr},
    };
    for (const Case& c : cases) {
        ui->boxes.clear();
        ChooseInLoadDialog(c.chosen, c.result);
        main_form->LoadSelection->trigger();
        if (c.message) {
            ASSERT_EQ(ui->boxes.size(), 1u);
            EXPECT_EQ(ui->boxes[0].text, c.message);
            EXPECT_EQ(ui->boxes[0].caption, "Error");
        } else {
            EXPECT_TRUE(ui->boxes.empty());
        }
        EXPECT_EQ(target->undo_count, 0);
        EXPECT_EQ(Count(target), 1u);
    }
}

TEST_F(SelectionCommands, LoadDialogListsTheImageWindowsMostRecentFirstAndHelpsWith39)
{
    White(4, 4, "first.png");
    TImageForm* second = White(4, 4, "second.png");
    // The combo lists the newest window first and starts on it. Clicking Button1 opens help,
    // recorded as context 39. Returning Cancel keeps any undo entry off the window.
    ui->dialog_scripts.push_back([second](QDialog& d) {
        auto& dialog = dynamic_cast<TLoadSelectionDlg&>(d);
        EXPECT_EQ(dialog.windowTitle(), "Load Selection");
        EXPECT_EQ(dialog.ComboImages->count(), 2);
        EXPECT_EQ(dialog.ComboImages->itemText(0), "second.png");
        EXPECT_EQ(dialog.ComboImages->itemText(1), "first.png");
        EXPECT_EQ(dialog.ComboImages->currentIndex(), 0);
        dialog.Button1->click();
        return platform::mrCancel;
    });
    main_form->LoadSelection->trigger();
    EXPECT_EQ(ui->help_contexts, std::vector<int>{39});
    EXPECT_EQ(second->undo_count, 0);
}

TEST_F(SelectionCommands, CropCutsPictureAndMaskToTheInclusiveBoundsWithOneUndo)
{
    // w and h are right-left+1 and bottom-top+1 of the inclusive bounds, e.g. 10..19 gives 10. The
    // last case reaches column 39 and row 39 of the 40 x 40 picture.
    struct Case { int left, top, right, bottom; unsigned w, h; };
    const Case cases[] = {
        {7, 9, 7, 9, 1, 1},
        {10, 20, 19, 29, 10, 10},
        {30, 35, 39, 39, 10, 5},  // up to the last column and row
    };
    for (const Case& c : cases) {
        Magick::Image picture(Magick::Geometry(40, 40), Magick::Color("white"));
        // Red marks the box's top-left corner and blue its bottom-right.
        picture.pixelColor(c.left, c.top, Magick::Color("red"));
        picture.pixelColor(c.right, c.bottom, Magick::Color("blue"));
        TImageForm* form = Window(picture, "leaf.png");
        SelectBox(form, c.left, c.top, c.right, c.bottom);
        main_form->Crop->trigger();
        EXPECT_EQ(form->image.columns(), c.w);
        EXPECT_EQ(form->image.rows(), c.h);
        EXPECT_EQ(form->mask.columns(), c.w);
        EXPECT_EQ(form->mask.rows(), c.h);
        EXPECT_EQ(form->image.pixelColor(c.w - 1, c.h - 1), Magick::Color("blue"));
        // In the 1 x 1 case both corners are the same pixel and blue was written last, so only
        // blue is checked.
        if (c.w > 1) {
            EXPECT_EQ(form->image.pixelColor(0, 0), Magick::Color("red"));
        }
        // The cropped picture keeps no page offset from its old position.
        EXPECT_EQ(form->image.page().xOff(), 0);
        EXPECT_EQ(form->image.page().yOff(), 0);
        // The whole cropped mask remains selected. After Undo the 40 x 40 mask comes back with the
        // same box still selected, so the count is unchanged.
        EXPECT_EQ(Count(form), c.w * c.h);
        EXPECT_TRUE(form->IsModified());
        EXPECT_EQ(form->PictureControl()->size(), QSize(c.w, c.h));
        EXPECT_EQ(main_form->Undo->text(), "Undo Crop image");
        main_form->Undo->trigger();
        EXPECT_EQ(form->image.columns(), 40u);
        EXPECT_EQ(form->mask.rows(), 40u);
        EXPECT_EQ(Count(form), c.w * c.h);
        EXPECT_EQ(form->undo_count, 0);
        // Each case's window is deleted before the next case builds its own.
        delete form;
    }
}

TEST_F(SelectionCommands, CropWithoutSelectionDoesNothing)
{
    TImageForm* form = White(10, 10);
    // With nothing selected, Crop leaves the picture, undo list, modified mark and messages alone.
    main_form->Crop->trigger();
    EXPECT_EQ(form->image.columns(), 10u);
    EXPECT_EQ(form->undo_count, 0);
    EXPECT_FALSE(form->IsModified());
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(SelectionCommands, CroppedFileHasNoPageOffset)
{
    TImageForm* form = White(40, 30);
    SelectBox(form, 10, 5, 19, 14);
    main_form->Crop->trigger();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("cropped.png").toStdString();
    // The cropped picture goes through a real PNG file and is read back, checking that the file
    // itself stores no offset.
    form->image.write(path);
    Magick::Image read;
    read.read(path);
    EXPECT_EQ(read.columns(), 10u);
    EXPECT_EQ(read.page().xOff(), 0);
    EXPECT_EQ(read.page().yOff(), 0);
}

TEST_F(SelectionCommands, SetScaleDialogOpensWithTheLineLengthAtFourDigits)
{
    struct Case { double line_length; const char* text; };
    // Four significant digits: 123.456 becomes "123.5", 99.00505 becomes "99.01", 0 stays "0". The
    // case 9999.5 expects an empty field.
    const Case cases[] = {{0.0, "0"}, {123.456, "123.5"}, {99.00505, "99.01"}, {9999.5, ""}};
    for (const Case& c : cases) {
        main_form->line_length = c.line_length;
        TSetScaleDlg dialog;
        EXPECT_EQ(dialog.Edit1->text(), c.text) << c.line_length;
        EXPECT_EQ(dialog.Edit2->text(), "0.00");
        EXPECT_EQ(dialog.Edit3->text(), kMicro);
        EXPECT_EQ(dialog.Label4->text(), "Scale:");
        EXPECT_EQ(dialog.scale, 0.0);
    }
}

TEST_F(SelectionCommands, SetScaleDialogTextsAndItsFieldsStopAtSixCharacters)
{
    TSetScaleDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Set Scale");
    EXPECT_EQ(dialog.Label1->text(), "Distance in pixels: (Set with the line tool)");
    EXPECT_EQ(dialog.Label2->text(), "Known distance:");
    EXPECT_EQ(dialog.Label3->text(), "Unit:");
    EXPECT_EQ(dialog.Label4->text(), "Scale:");
    EXPECT_EQ(dialog.OKBtn->text(), "OK");
    EXPECT_EQ(dialog.CancelBtn->text(), "Cancel");
    EXPECT_EQ(dialog.Button1->text(), "Help");
    for (QLineEdit* edit : {dialog.Edit1, dialog.Edit2}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        edit->clear();
        // With six characters in place, a seventh typed key is refused.
        TypeText(edit, "12.4567");  // the seventh character is refused
        EXPECT_EQ(edit->text(), "12.456");
        // A seven-character setText brings back the previous text. A longer one is kept, and a key
        // typed after it is refused.
        edit->setText("1234567");  // exactly seven, set without a key: restored too
        EXPECT_EQ(edit->text(), "12.456");
        edit->setText("12345678");  // longer passes (a paste)
        EXPECT_EQ(edit->text(), "12345678");
        TypeText(edit, "a");
        EXPECT_EQ(edit->text(), "12345678");
    }
    // The unit has no filter.
    dialog.Edit3->clear();
    TypeText(dialog.Edit3, "furlong");
    EXPECT_EQ(dialog.Edit3->text(), "furlong");
}

TEST_F(SelectionCommands, SetScaleTypingInEitherDistanceRecomputesTheScaleThatOkStores)
{
    // Each step empties the field first unless it goes on typing.
    struct Step { QLineEdit* TSetScaleDlg::*field; const char* typed; const char* label; bool goes_on = false; };
    struct Case { const char* name; double line_length; std::vector<Step> steps; double stored; };
    const QString unit = " pixels/" + kMicro;
    // Scale is line length divided by known distance: 100/5 = 20 and 100/4 = 25. Typing "0" after
    // "4" makes 40, so 2.5. Edit1 at 30 over 5 gives 6. A line length of 0 gives 0/5 = 0.
    const Case cases[] = {
        {"known distance typed last", 100.0, {{&TSetScaleDlg::Edit2, "5", "Scale: 20"}}, 20.0},
        {"known distance typed on", 100.0,
         {{&TSetScaleDlg::Edit2, "4", "Scale: 25"}, {&TSetScaleDlg::Edit2, "0", "Scale: 2.5", true}}, 2.5},
        {"distance typed after", 100.0,
         {{&TSetScaleDlg::Edit2, "5", "Scale: 20"}, {&TSetScaleDlg::Edit1, "30", "Scale: 6"}}, 6.0},
        {"a known distance of 0 keeps the last", 100.0,
         {{&TSetScaleDlg::Edit2, "8", "Scale: 12.5"}, {&TSetScaleDlg::Edit2, "", "Scale: 12.5"},
          {&TSetScaleDlg::Edit2, "0", "Scale: 12.5"}}, 12.5},
        {"no line drawn", 0.0, {{&TSetScaleDlg::Edit2, "5", "Scale: 0"}}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        main_form->line_length = c.line_length;
        // Starting at -1 shows that OK stores the scale even when it is 0.
        main_form->scale = -1.0;
        // Capturing by reference works because SetScale runs the script before this iteration
        // ends.
        ScaleDialog([&](TSetScaleDlg& dialog) {
            for (const Step& step : c.steps) {
                QLineEdit* edit = dialog.*step.field;
                if (!step.goes_on) edit->clear();
                TypeText(edit, step.typed);
                EXPECT_EQ(dialog.Label4->text(), step.label + unit) << step.typed;
            }
            return platform::mrOk;
        });
        main_form->SetScale->trigger();
        EXPECT_DOUBLE_EQ(main_form->scale, c.stored);
    }
}

TEST_F(SelectionCommands, SetScaleLabelFollowsTheTypingAndOkStoresTheLastScale)
{
    main_form->line_length = 100.0;
    ScaleDialog([](TSetScaleDlg& dialog) {
        dialog.Edit2->clear();
        TypeText(dialog.Edit2, "5");
        EXPECT_EQ(dialog.Label4->text(), "Scale: 20 pixels/" + kMicro);
        // Changing the unit alone rewrites the label and keeps the number.
        dialog.Edit3->setText("nm");
        EXPECT_EQ(dialog.Label4->text(), "Scale: 20 pixels/nm");
        dialog.Edit3->setText(kMicro);
        // A known distance of 0 leaves the label and the scale.
        dialog.Edit2->setText("0");
        EXPECT_EQ(dialog.Label4->text(), "Scale: 20 pixels/" + kMicro);
        // A letter is refused by the filter.
        TypeText(dialog.Edit2, "x");
        EXPECT_EQ(dialog.Edit2->text(), "0");
        dialog.Button1->click();
        return platform::mrOk;
    });
    main_form->SetScale->trigger();
    // Help in this dialog opens context 31. OK then stores 20 with the micro unit.
    EXPECT_EQ(ui->help_contexts, std::vector<int>{31});
    EXPECT_DOUBLE_EQ(main_form->scale, 20.0);
    EXPECT_EQ(main_form->scale_unit, kMicro);

    // Cancel removes the scale and keeps the unit.
    ScaleDialog([](TSetScaleDlg& dialog) {
        dialog.Edit2->setText("4");
        dialog.Edit3->setText("mm");
        return platform::mrCancel;
    });
    main_form->SetScale->trigger();
    // Cancel resets the scale to 0 even though 4 was typed, and "mm" is not stored.
    EXPECT_EQ(main_form->scale, 0.0);
    EXPECT_EQ(main_form->scale_unit, kMicro);

    // OK with an empty unit stores it; the command needs no window.
    ScaleDialog([](TSetScaleDlg& dialog) {
        dialog.Edit2->setText("2");
        dialog.Edit3->clear();
        return platform::mrOk;
    });
    main_form->SetScale->trigger();
    // 100/2 = 50. No image window exists in this test, so Set Scale runs without one.
    EXPECT_DOUBLE_EQ(main_form->scale, 50.0);
    EXPECT_EQ(main_form->scale_unit, "");
}

TEST_F(SelectionCommands, SelectionAndScaleChangeTheHeightMapWindowsArea)
{
    FakeViewFactory views;
    // Every cell of this ramp has the area sqrt(2).
    const std::vector<float> ramp = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
    auto* grid = static_cast<float*>(std::malloc(ramp.size() * sizeof(float)));
    std::memcpy(grid, ramp.data(), ramp.size() * sizeof(float));
    auto* hm = new THMForm();
    main_form->AddChild(hm);
    hm->SetTitle("Result");
    ASSERT_TRUE(hm->SetHeightMap(grid, 4, 4));
    auto* ogl = new TOGLHMForm();
    main_form->AddChild(ogl);
    hm->LinkTo3D(ogl);
    hm->ShowIn3D();
    main_form->MdiArea()->setActiveSubWindow(hm);
    ProcessEvents();
    // The full ramp: 9 cells of sqrt(2), shown in pixels while no scale is set.
    EXPECT_EQ(ogl->windowTitle(), QString::fromUtf8("Height Map - Result - Area: 12.72792 pixels\u00B2"));

    // A drag through the height-map window's own handlers: columns and rows 0..1.
    DragOn(hm, 0, 0, 2, 2);
    EXPECT_EQ(Count(hm), 4u);
    EXPECT_EQ(ogl->windowTitle(), QString::fromUtf8("Height Map - Result - Area: 1.414214 pixels\u00B2"));
    EXPECT_EQ(main_form->Undo->text(), "Undo rectangle selection");
    // Its read-out is the height-map window's.
    SendMouse(hm->PictureControl(), QEvent::MouseMove, 3, 1);
    EXPECT_TRUE(main_form->Readout().contains("Height")) << main_form->Readout().toStdString();

    // Set Scale renews the area at once: 2 pixels per unit.
    main_form->line_length = 2.0;
    ScaleDialog([](TSetScaleDlg& dialog) {
        dialog.Edit2->setText("1");
        return platform::mrOk;
    });
    main_form->SetScale->trigger();
    EXPECT_EQ(ogl->windowTitle(), QString::fromUtf8("Height Map - Result - Area: 0.3535534 \u00B5m\u00B2"));

    // Cancel leaves the caption until the next redraw.
    ScaleDialog([](TSetScaleDlg&) { return platform::mrCancel; });
    // Cancel zeroes the scale but leaves the caption alone. The Undo after it clears the selection
    // and redraws, so the full area comes back in pixels.
    main_form->SetScale->trigger();
    EXPECT_EQ(ogl->windowTitle(), QString::fromUtf8("Height Map - Result - Area: 0.3535534 \u00B5m\u00B2"));
    main_form->Undo->trigger();
    EXPECT_EQ(ogl->windowTitle(), QString::fromUtf8("Height Map - Result - Area: 12.72792 pixels\u00B2"));
}

TEST_F(SelectionCommands, SetScaleRenewsTheAreaOfEveryHeightMapWindow)
{
    FakeViewFactory views;
    std::vector<std::pair<THMForm*, TOGLHMForm*>> maps;
    for (const char* title : {"first", "second", "third"}) maps.push_back(HeightMap(title));
    // An image window opened after the maps has no area caption; only the three height-map windows
    // must change.
    White(4, 4, "picture.png");  // an image window among them is passed over
    for (const auto& [hm, ogl] : maps)
        ASSERT_TRUE(ogl->windowTitle().endsWith(QString::fromUtf8("Area: 12.72792 pixels\u00B2")))
            << ogl->windowTitle().toStdString();

    // A scale of 2 pixels per mm divides each full area by 4: 12.72792 / 4 = 3.181981 mm².
    main_form->line_length = 2.0;
    ScaleDialog([](TSetScaleDlg& dialog) {
        dialog.Edit2->setText("1");
        dialog.Edit3->setText("mm");
        return platform::mrOk;
    });
    main_form->SetScale->trigger();
    for (const auto& [hm, ogl] : maps)
        EXPECT_EQ(ogl->windowTitle(),
                  "Height Map - " + hm->GetTitle() + QString::fromUtf8(" - Area: 3.181981 mm\u00B2"));
}
