/*
 * Checks the New Image dialog and the New command that runs it. The dialog tests cover its labels,
 * layout, defaults, tab order and the four-digit limit of its fields. NewCommand runs each test in
 * a temporary current folder of its own. There the command looks for a template named wp.bin
 * before falling back to template_folder. Each trigger is answered by a dialog script pushed
 * beforehand, and the windows made are found among the MDI children. The template's pixels are
 * stretched to exactly the size asked for. Any template that cannot be read must end in one error
 * box and no window.
 */
#include "support/AppFixture.h"
#include "support/ClaimedSizePng.h"
#include "support/Deadline.h"
#include "support/HostileFiles.h"
#include "support/ScopedResourcePolicy.h"

#include "workspace/ImageForm.h"
#include "workspace/NewImageDlg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLabel>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <sys/stat.h>

#include <chrono>
#include <functional>

using testing_support::AppFixture;
using testing_support::ScopedResourcePolicy;

TEST_F(AppFixture, NewImageDialogOpensOnOkWithHundredByHundred)
{
    TNewImageDlg dialog;
    // The dialog is shown and its events processed, so the layout has real geometry to compare.
    dialog.show();
    ProcessEvents();
    EXPECT_EQ(dialog.windowTitle(), "New Image");
    // Each label beside its field: "Height" has no colon.
    EXPECT_EQ(dialog.Label1->text(), "Width:");
    EXPECT_EQ(dialog.Label2->text(), "Height");
    EXPECT_TRUE(dialog.Label1->isVisible() && dialog.Label2->isVisible());
    // Each label lies left of its field and on the field's centre line, and Label1 lies above
    // Label2.
    EXPECT_LT(dialog.Label1->geometry().right(), dialog.Edit1->geometry().left());
    EXPECT_LT(dialog.Label1->geometry().bottom(), dialog.Label2->geometry().top());
    EXPECT_EQ(dialog.Label1->geometry().center().y(), dialog.Edit1->geometry().center().y());
    EXPECT_EQ(dialog.Label2->geometry().center().y(), dialog.Edit2->geometry().center().y());
    EXPECT_EQ(dialog.OKBtn->text(), "OK");
    EXPECT_EQ(dialog.CancelBtn->text(), "Cancel");
    EXPECT_EQ(dialog.Edit1->text(), "100");
    EXPECT_EQ(dialog.Edit2->text(), "100");
    EXPECT_EQ(dialog.focusWidget(), dialog.OKBtn);
    EXPECT_TRUE(dialog.OKBtn->isDefault());
    // Tab order: OK, Cancel, width, height.
    std::vector<QWidget*> order{dialog.focusWidget()};
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
        order.push_back(dialog.focusWidget());
    }
    EXPECT_EQ(order, (std::vector<QWidget*>{dialog.OKBtn, dialog.CancelBtn, dialog.Edit1, dialog.Edit2, dialog.OKBtn}));
    dialog.OKBtn->setFocus();
    // Enter accepts at once.
    QTest::keyClick(dialog.OKBtn, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(AppFixture, NewImageDialogTakesFourDigitsAtMost)
{
    struct Case { const char* typed; const char* text; };
    // Characters past the fourth are dropped, and so is anything that is not a digit: "1a2" leaves
    // 12, "-5" leaves 5 and "2.5" leaves 25. Leading zeros stay.
    for (const Case& c : {Case{"9999", "9999"}, Case{"99999", "9999"}, Case{"0012", "0012"}, Case{"1a2", "12"},
                          Case{"-5", "5"}, Case{"2.5", "25"}}) {
        TNewImageDlg dialog;
        // The field is cleared first, because it starts at 100.
        dialog.Edit1->clear();
        QTest::keyClicks(dialog.Edit1, c.typed);
        EXPECT_EQ(dialog.Edit1->text(), c.text) << "typed " << c.typed;
        // Typing in the width leaves the height at its default.
        EXPECT_EQ(dialog.Edit2->text(), "100");
    }
}

namespace {

// Runs the test in a folder of its own, where the New command looks for its
// template.
class NewCommand : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        // The old current folder is kept so that TearDown can go back to it.
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
    }
    void TearDown() override
    {
        // It is restored before the base teardown, so later tests do not run in a folder that is
        // about to be removed.
        QDir::setCurrent(previous);
        AppFixture::TearDown();
    }

    // A template of another aspect than the sizes asked for: a 3 x 2 picture,
    // red on its left column, blue elsewhere.
    static void WriteTemplate()
    {
        Magick::Image picture(Magick::Geometry(3, 2), Magick::Color("blue"));
        picture.depth(8);
        picture.pixelColor(0, 0, Magick::Color("red"));
        picture.pixelColor(0, 1, Magick::Color("red"));
        // The "png:" prefix forces PNG whatever the name, which is the name the command looks for.
        picture.write("png:wp.bin");
    }

    // Answers the dialog with these texts, or with its defaults.
    void Answer(const char* width = nullptr, const char* height = nullptr)
    {
        // The strings are captured as pointers, so they must outlive the script. A null pointer
        // leaves that field at its default of 100.
        ui->dialog_scripts.push_back([width, height](QDialog& d) {
            auto& dialog = static_cast<TNewImageDlg&>(d);
            if (width) dialog.Edit1->setText(width);
            if (height) dialog.Edit2->setText(height);
            return platform::mrOk;
        });
    }

    std::vector<TImageForm*> Windows() const
    {
        std::vector<TImageForm*> windows;
        for (QMdiSubWindow* child : main_form->MDIChildren())
            if (auto* form = qobject_cast<TImageForm*>(child)) windows.push_back(form);
        return windows;
    }

    // The save actions as in an empty workspace: Save (its menu item, its
    // tool button, its short-cut Ctrl+S) and Save As disabled.
    void ExpectNothingToSave() const
    {
        EXPECT_FALSE(main_form->FileSave->isEnabled());
        EXPECT_EQ(main_form->FileSave->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        auto* bar = main_form->findChild<QToolBar*>(QStringLiteral("ToolBar2"));
        ASSERT_NE(bar, nullptr);
        // Save's tool button must be off along with its action, not just the action.
        QWidget* button = bar->widgetForAction(main_form->FileSave);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isEnabled());
        EXPECT_FALSE(main_form->SaveAs->isEnabled());
    }

    QTemporaryDir folder;
    QString previous;
};

} // namespace

TEST_F(NewCommand, RefusedFieldsCreateNothing)
{
    // A template is present, so only the field values decide the outcome.
    WriteTemplate();
    struct Case { const char* width; const char* height; const char* caption; const char* text; };
    // Emptiness is checked before zero, so "" with "0" reports the empty field, and all-zero text
    // such as "0000" counts as zero. The last case overflows an integer, so its message comes from
    // the conversion and carries the program's caption instead of "Error".
    const Case cases[] = {
        {"", "5", "Error", "Value must not be empty."},
        {"5", "", "Error", "Value must not be empty."},
        {"", "0", "Error", "Value must not be empty."},
        {"0", "5", "Error", "Values must not be zero."},
        {"5", "0000", "Error", "Values must not be zero."},
        // Pasted long numbers: beyond any machine's memory, or beyond an integer.
        {"99999999", "99999999", "Error", "Image size too large."},
        {"20000000", "1", "Error", "Image size too large."},
        {"99999999999", "1", "Tessarine", "'99999999999' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        ui->boxes.clear();
        Answer(c.width, c.height);
        main_form->FileNew->trigger();
        ProcessEvents();
        ASSERT_EQ(ui->boxes.size(), 1u) << c.width << " x " << c.height;
        EXPECT_EQ(ui->boxes[0].caption, c.caption);
        EXPECT_EQ(ui->boxes[0].text, c.text);
        EXPECT_TRUE(Windows().empty()) << c.width << " x " << c.height;
    }
    // Cancel: nothing at all.
    ui->boxes.clear();
    ui->dialog_scripts.push_back([](QDialog&) { return platform::mrCancel; });
    main_form->FileNew->trigger();
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_TRUE(Windows().empty());
    // One New Image dialog ran for each of the eight cases and one more for the Cancel: nine in
    // all.
    EXPECT_EQ(ui->dialogs, std::vector<QString>(std::size(cases) + 1, "TNewImageDlg"));
}

TEST_F(NewCommand, DefaultsGiveAHundredSquareNamedNew)
{
    WriteTemplate();
    // With no texts, Answer accepts the 100 x 100 defaults.
    Answer();
    main_form->FileNew->trigger();
    ProcessEvents();
    EXPECT_TRUE(ui->boxes.empty());
    ASSERT_EQ(Windows().size(), 1u);
    TImageForm* form = Windows().front();
    EXPECT_EQ(main_form->ActiveImageForm(), form);
    EXPECT_EQ(form->image.columns(), 100u);
    EXPECT_EQ(form->image.rows(), 100u);
    EXPECT_EQ(form->mask.columns(), 100u);
    EXPECT_EQ(form->mask.rows(), 100u);
    EXPECT_FALSE(form->HasSelection());
    EXPECT_EQ(form->GetTitle(), "New");
    EXPECT_EQ(form->windowTitle(), "New 8BPP Zoom: 100% Selected: 0%");
    // A new picture counts as modified and has no file path yet, which is why Save is enabled.
    EXPECT_TRUE(form->IsModified());
    EXPECT_TRUE(form->GetFilePath().isEmpty());
    EXPECT_TRUE(form->PictureEnabled());
    EXPECT_TRUE(main_form->FileSave->isEnabled());
    // There is nothing to undo yet, and the Undo caption is unchanged.
    EXPECT_FALSE(main_form->Undo->isEnabled());
    EXPECT_EQ(main_form->Undo->text(), "Undo");
    // The window is the picture control's size plus 40 each way, wider
    // where the caption needs it.
    EXPECT_EQ(form->height(), 140);
    EXPECT_GE(form->width(), 140);
    // The template's pixels, stretched: its red left column becomes a third.
    EXPECT_EQ(form->image.pixelColor(0, 99), Magick::Color("red"));
    // Stretching three columns to 100 gives each about 33.3, so column 32 still lies in the red
    // third and column 34 in the blue.
    EXPECT_EQ(form->image.pixelColor(32, 0), Magick::Color("red"));
    EXPECT_EQ(form->image.pixelColor(34, 0), Magick::Color("blue"));
    EXPECT_EQ(form->image.pixelColor(99, 99), Magick::Color("blue"));
}

TEST_F(NewCommand, GivesExactlyTheSizeAskedWhateverTheTemplatesAspect)
{
    WriteTemplate();
    struct Case { const char* width; const char* height; unsigned columns, rows; };
    // Extreme aspects, a zero-padded width and the smallest size must each come out exactly as
    // asked, with a mask of the same size.
    for (const Case& c : {Case{"9999", "1", 9999, 1}, Case{"1", "9999", 1, 9999}, Case{"0012", "7", 12, 7},
                          Case{"1", "1", 1, 1}}) {
        Answer(c.width, c.height);
        main_form->FileNew->trigger();
        ProcessEvents();
        ASSERT_FALSE(Windows().empty());
        TImageForm* form = Windows().front();
        EXPECT_EQ(form->image.columns(), c.columns) << c.width << " x " << c.height;
        EXPECT_EQ(form->image.rows(), c.rows) << c.width << " x " << c.height;
        EXPECT_EQ(form->mask.columns(), c.columns);
        EXPECT_EQ(form->mask.rows(), c.rows);
        EXPECT_EQ(form->windowTitle(), "New 8BPP Zoom: 100% Selected: 0%");
    }
    EXPECT_TRUE(ui->boxes.empty());
    // Each case left its window open: four in all.
    EXPECT_EQ(Windows().size(), 4u);
}

TEST_F(NewCommand, TheShippedTemplateMakesAPicture)
{
    // The shipped template sits two folders above this source file.
    const QString shipped = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../../wp.bin");
    // It is copied into the test's own folder, so the command finds it there first.
    ASSERT_TRUE(QFile::copy(shipped, QStringLiteral("wp.bin"))) << shipped.toStdString();
    Answer("64", "48");
    main_form->FileNew->trigger();
    ProcessEvents();
    EXPECT_TRUE(ui->boxes.empty());
    ASSERT_EQ(Windows().size(), 1u);
    EXPECT_EQ(Windows().front()->image.columns(), 64u);
    EXPECT_EQ(Windows().front()->image.rows(), 48u);
}

TEST_F(NewCommand, FromAFolderWithoutATemplateTheOneBesideTheProgramIsUsed)
{
    // This folder holds no "wp.bin"; the build puts one beside the program.
    ASSERT_FALSE(QFileInfo::exists(QStringLiteral("wp.bin")));
    // The file name is joined to template_folder directly, so the folder ends in a separator.
    const QString beside = main_form->template_folder + QStringLiteral("wp.bin");
    ASSERT_TRUE(QFileInfo(beside).isFile()) << beside.toStdString();
    // The template is read directly, to get its corner pixels to compare with.
    Magick::Image shipped(beside.toStdString());
    Answer("64", "48");
    main_form->FileNew->trigger();
    ProcessEvents();
    EXPECT_TRUE(ui->boxes.empty()) << ui->boxes.front().text.toStdString();
    ASSERT_EQ(Windows().size(), 1u);
    TImageForm* form = Windows().front();
    EXPECT_EQ(form->GetTitle(), "New");
    ASSERT_EQ(form->image.columns(), 64u);
    ASSERT_EQ(form->image.rows(), 48u);
    // Its pixels, stretched: the corners are the template's corners.
    EXPECT_EQ(form->image.pixelColor(0, 0), shipped.pixelColor(0, 0));
    // The bottom-right pixel of the 64 x 48 picture is (63, 47).
    EXPECT_EQ(form->image.pixelColor(63, 47), shipped.pixelColor(shipped.columns() - 1, shipped.rows() - 1));
}

TEST_F(NewCommand, ATemplateThatCannotBeReadGivesOneMessageAndNoWindow)
{
    // Nothing beside the "program" either, unless the case puts it there.
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    // template_folder points at an empty folder, so no shipped template is found.
    main_form->template_folder = program.path() + QLatin1Char('/');
    const QString beside = main_form->template_folder + QStringLiteral("wp.bin");
    // The trap lies in the test folder, and every case checks that its Started() stays empty.
    const testing_support::ProgramTrap trap(folder.filePath(QStringLiteral("trap")).toStdString());
    // A reader at the FIFO or an interpreter would never return.
    const testing_support::Deadline deadline(std::chrono::seconds(60), "New with an unreadable template");
    // Every case but one must match this prefix plus the rest of the message, whole.
    const QString fail = QStringLiteral("Fail opening file: ");
    struct Case {
        const char* what;
        std::function<void()> make; // in the current folder, or beside the program
        QString text;               // the whole message, or how it starts
        bool whole;
    };
    // The first case names both places searched: here, then beside the program.
    const Case cases[] = {
        {"none anywhere", [] {}, fail + "No such file or directory (wp.bin, " + beside + ")", true},
        {"a FIFO here", [] { ASSERT_EQ(::mkfifo("wp.bin", 0600), 0); }, fail + "Not a regular file (wp.bin)", true},
        {"a folder here", [] { ASSERT_TRUE(QDir().mkdir(QStringLiteral("wp.bin"))); },
         fail + "Not a regular file (wp.bin)", true},
        {"PostScript here",
         [] { testing_support::WriteText("wp.bin", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 100 100\n{ } loop\n"); },
         fail + "Adobe PostScript (PS) is not a format this program opens (wp.bin)", true},
        {"PostScript beside the program",
         [&beside] { testing_support::WriteText(beside.toStdString(), "%!PS-Adobe-3.0\nshowpage\n"); },
         fail + "Adobe PostScript (PS) is not a format this program opens (" + beside + ")", true},
        {"no picture here", [] { testing_support::WriteText("wp.bin", "not a picture"); },
         "Unrecognized image format (./wp.bin)", false},
        {"an empty file here", [] { testing_support::WriteText("wp.bin", ""); }, fail + "The file is empty (wp.bin)",
         true},
        {"too large for the memory left",
         [] { testing_support::WriteClaimedSizePng(QDir::current().filePath("wp.bin").toStdString(), 3000, 3000); },
         fail + "The picture (3000 x 3000 pixels) is too large for this machine's memory", true},
    };
    // The policy holds for every case. Under BudgetOf(1u << 20), that is 1048576, the 3000 x 3000
    // picture that the PNG claims is refused.
    const ScopedResourcePolicy policy(testing_support::BudgetOf(1u << 20));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both places are emptied before each case, so a FIFO, folder or file left by the previous
        // case does not decide this one. rmdir succeeds only on the folder, and remove only on the
        // rest.
        QFile::remove(beside);
        QDir().rmdir(QStringLiteral("wp.bin"));
        QFile::remove(QStringLiteral("wp.bin"));
        c.make();
        ui->boxes.clear();
        // The defaults are accepted, so the failure lies in the template and not in the sizes.
        Answer();
        main_form->FileNew->trigger();
        ProcessEvents();
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_EQ(ui->boxes[0].caption, "Error");
        // The unrecognised-format text comes from the library together with "./wp.bin", so it is
        // matched only in part.
        if (c.whole) EXPECT_EQ(ui->boxes[0].text, c.text);
        else EXPECT_TRUE(ui->boxes[0].text.startsWith(fail) && ui->boxes[0].text.contains(c.text))
            << ui->boxes[0].text.toStdString();
        EXPECT_TRUE(Windows().empty());
        // No sub-window of any kind is left behind.
        EXPECT_TRUE(main_form->MdiArea()->subWindowList().isEmpty());
        EXPECT_EQ(trap.Started(), "");
        // No window: Save, its tool button and Ctrl+S are off, as at start.
        ExpectNothingToSave();
    }
    // A readable template here is taken over the broken one beside the program.
    WriteTemplate();
    // WriteTemplate has overwritten wp.bin here, and the red top-left pixel shows the picture came
    // from it.
    ui->boxes.clear();
    Answer("6", "4");
    main_form->FileNew->trigger();
    ProcessEvents();
    EXPECT_TRUE(ui->boxes.empty());
    ASSERT_EQ(Windows().size(), 1u);
    EXPECT_EQ(Windows().front()->image.pixelColor(0, 0), Magick::Color("red"));
}
