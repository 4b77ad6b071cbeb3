// Open, Save, Save As, the close prompt and the shutdown with image windows.
#include "support/AppFixture.h"

#include "workspace/ImageForm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <stdexcept>
#include <vector>

using platform::BoxAnswer;
using testing_support::AppFixture;

namespace {

// Writes a solid green picture of the given size into the test's temporary folder and returns its
// path. The file name's extension picks the format the library writes, which the format test
// relies on for its .png, .jpg and .tif sources.
QString WritePicture(const QTemporaryDir& dir, const QString& name, unsigned columns, unsigned rows)
{
    Magick::Image picture(Magick::Geometry(columns, rows), Magick::Color("green"));
    // Eight bits per channel, so the library's "green" reads back as (0, 128, 0), which the
    // opened-file test checks pixel by pixel.
    picture.depth(8);
    const QString path = dir.filePath(name);
    picture.write(path.toStdString());
    return path;
}

// A file-dialog script that picks that name.
auto Choose(const QString& name)
{
    // The name is captured by value, so the script stays valid after Choose returns and can sit in
    // the queue until a dialog consumes it. Returning true is the accepting answer; CancelDialog's
    // false is the one the tests use for a cancelled dialog.
    return [name](QFileDialog& dialog) {
        dialog.selectFile(name);
        return true;
    };
}
bool CancelDialog(QFileDialog&) { return false; }

// Collects the enabled "Image" commands in ActionList1's own order, so two results can be compared
// as lists and not only as sets.
QStringList EnabledImageActions(const TMainForm& form)
{
    QStringList names;
    for (QAction* a : form.ActionList1)
        if (a->isEnabled() && a->property("category").toString() == "Image") names << a->objectName();
    return names;
}

// Creation order keeps the result independent of which window was focused last. The cast assumes
// every child is a TImageForm, so it is only called where no other kind of window was added.
QStringList Titles(const TMainForm& form)
{
    QStringList titles;
    for (QMdiSubWindow* child : form.MdiArea()->subWindowList(QMdiArea::CreationOrder))
        titles << static_cast<TImageForm*>(child)->GetTitle();
    return titles;
}

class FileCommands : public AppFixture {
protected:
    // Queues the file choice before triggering, because the command reads the script when its
    // dialog opens. Processing events lets the new window become active. The result is whatever
    // window is active afterwards: nullptr when none is, and possibly an older window when the
    // open fails.
    TImageForm* Open(const QString& path)
    {
        ui->file_scripts.push_back(Choose(path));
        main_form->OpenPicture->trigger();
        ProcessEvents();
        return main_form->ActiveImageForm();
    }

    // A modified window without a file, as a computed picture is.
    TImageForm* Computed(const QString& title)
    {
        auto* form = new TImageForm();
        main_form->AddChild(form);
        // Six grey values: three columns by two rows.
        const unsigned char map[] = {10, 20, 30, 40, 50, 60};
        form->LoadGreyMap(map, 3, 2);
        form->SetTitle(title);
        // Lets the activation settle, so the caller finds this window active and the Save command
        // already following its modified state.
        ProcessEvents();
        return form;
    }

    // A fresh folder per test, removed with the fixture, so names such as a.png never clash
    // between tests.
    QTemporaryDir dir;
};

} // namespace

TEST_F(FileCommands, PictureDialogsOfferTheFormatsWithSpaceSeparatedPatterns)
{
    for (QFileDialog* dialog : {main_form->open_dialog, main_form->save_dialog}) {
        const QStringList filters = dialog->nameFilters();
        // Eighteen entries: the combined "All" filter first, then one per format, with the PNG
        // entry at index 7 and WBMP last.
        ASSERT_EQ(filters.size(), 18);
        EXPECT_TRUE(filters[0].startsWith("All (*.jpg *.jpeg *.bmp *.ico *.wmf *.gif *.png *.wbmp"));
        EXPECT_EQ(filters[7], "Portable Network Graphics (*.png)");
        EXPECT_EQ(filters[17], "Wireless Bitmap (level 0) image (*.wbmp)");
        // Qt's own widget dialog, not the platform's, so scripts and tests can reach children such
        // as the file-name field.
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    }
    // The suffix appended to a name typed without an extension: "result" is saved as result.jpg
    // below.
    EXPECT_EQ(main_form->save_dialog->defaultSuffix(), "jpg");
    EXPECT_EQ(main_form->save_dialog->acceptMode(), QFileDialog::AcceptSave);
}

TEST_F(FileCommands, TheSaveDialogAcceptsAnExistingNameWithoutAQuestion)
{
    const QString existing = WritePicture(dir, "old.png", 4, 4);
    QFileDialog& dialog = *main_form->save_dialog;
    dialog.setDirectory(dir.path());
    dialog.selectFile(existing);
    // Any question box of the dialog's own would stop here in its modal loop;
    // let a timer fail the test instead of hanging.
    bool asked = false;
    // Fires only if the dialog's modal loop is still running after two seconds; a box found then
    // counts as an overwrite question.
    QTimer::singleShot(2000, &dialog, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            asked = true;
            box->close();
        }
    });
    // open() shows the dialog and returns at once, so the accept below runs without a nested loop.
    dialog.open();
    // QFileDialog keeps accept() protected; calling it through QDialog& still dispatches virtually
    // to the file dialog's override, as the Save button does.
    static_cast<QDialog&>(dialog).accept(); // as its Save button does
    ProcessEvents();
    EXPECT_FALSE(asked);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedFiles().value(0), existing);
}

TEST_F(FileCommands, OpeningAMissingFileShowsTheMessageAndOpensNoWindow)
{
    // A missing file, a folder and an empty name must each give the same single message and no
    // window.
    for (const QString& name : {dir.filePath("missing.png"), dir.path(), QString()}) {
        // Cleared per name, so the size check counts only this name's boxes.
        ui->boxes.clear();
        Open(name);
        ASSERT_EQ(ui->boxes.size(), 1u) << name.toStdString();
        EXPECT_EQ(ui->boxes[0].caption, "Error");
        EXPECT_EQ(ui->boxes[0].text, "File don't exist.");
        EXPECT_TRUE(main_form->MdiArea()->subWindowList().isEmpty());
    }
    // Cancelling the dialog does nothing.
    ui->file_scripts.push_back(CancelDialog);
    main_form->OpenPicture->trigger();
    // Still the one box left from the last name: a cancelled dialog adds none.
    EXPECT_EQ(ui->boxes.size(), 1u);
}

TEST_F(FileCommands, AnUnreadableFileShowsTheLibraryMessageAndLeavesNoWindow)
{
    QFile bad(dir.filePath("bad.png"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Text under a .png name makes the library's read fail after the file is found.
    bad.write("this is no picture");
    bad.close();
    Open(bad.fileName());
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].caption, "Error");
    EXPECT_TRUE(ui->boxes[0].text.startsWith("Fail opening file: ")) << ui->boxes[0].text.toStdString();
    // The library's own reason must follow the prefix, not just the prefix alone.
    EXPECT_GT(ui->boxes[0].text.size(), QString("Fail opening file: ").size());
    EXPECT_TRUE(main_form->MdiArea()->subWindowList().isEmpty());
    // Any close prompt here would mean the failed open left a modified window behind.
    EXPECT_EQ(ui->unexpected_boxes, 0); // no save prompt
    EXPECT_TRUE(EnabledImageActions(*main_form).isEmpty());
}

TEST_F(FileCommands, AnOpenedFileIsNamedUnmodifiedAndSizedToItsPicture)
{
    const QString path = WritePicture(dir, "leaf.png", 64, 48);
    TImageForm* form = Open(path);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetTitle(), "leaf.png");
    EXPECT_EQ(form->GetFilePath(), path);
    EXPECT_FALSE(form->IsModified());
    EXPECT_FALSE(main_form->FileSave->isEnabled());
    EXPECT_TRUE(main_form->SaveAs->isEnabled());
    EXPECT_TRUE(form->PictureEnabled());
    // The picture and 40 pixels each way, wider where the caption needs it.
    EXPECT_EQ(form->height(), 48 + 40);
    EXPECT_GE(form->width(), 64 + 40);
    EXPECT_EQ(form->ViewBitmap().size(), QSize(64, 48));
    EXPECT_EQ(form->ViewBitmap().pixel(10, 10), qRgb(0, 128, 0));
    EXPECT_TRUE(ui->boxes.empty());

    // A path without a folder separator is its own title.
    auto* other = new TImageForm();
    main_form->AddChild(other);
    const QString folder = QDir::currentPath();
    // The relative name resolves against the current folder, which is restored at once so later
    // tests are not affected.
    QDir::setCurrent(dir.path());
    other->OpenFile("leaf.png");
    QDir::setCurrent(folder);
    EXPECT_EQ(other->GetTitle(), "leaf.png");
}

TEST_F(FileCommands, ActivationEnablesTheImageCommandsAndClosingTheLastDisablesThem)
{
    TImageForm* first = Open(WritePicture(dir, "a.png", 8, 8));
    const QStringList image_actions = EnabledImageActions(*main_form);
    // Every "Image" command but Undo, which an empty ring keeps off.
    QStringList expected;
    // Built in ActionList1's order, the same order EnabledImageActions uses, so the lists compare
    // element by element.
    for (QAction* a : main_form->ActionList1)
        if (a->property("category").toString() == "Image" && a != main_form->Undo) expected << a->objectName();
    EXPECT_EQ(image_actions, expected);
    EXPECT_EQ(image_actions.size(), 24);
    EXPECT_FALSE(main_form->Undo->isEnabled());
    EXPECT_EQ(main_form->Undo->text(), "Undo");
    EXPECT_TRUE(main_form->StereoHM->isEnabled());
    EXPECT_TRUE(main_form->StereoAnaglyph->isEnabled());
    EXPECT_TRUE(main_form->TextureAnalyzer->isEnabled());

    TImageForm* second = Computed("map");
    EXPECT_EQ(main_form->ActiveImageForm(), second);
    EXPECT_TRUE(main_form->FileSave->isEnabled()); // follows the modified window

    // Closing one leaves the other's commands on.
    ui->box_answers.push_back(BoxAnswer::No);
    second->close();
    ProcessEvents();
    EXPECT_EQ(main_form->ActiveImageForm(), first);
    EXPECT_EQ(EnabledImageActions(*main_form), image_actions);

    first->close(); // unmodified: no prompt
    ProcessEvents();
    // Still the single box from the computed window: the opened file was unmodified.
    EXPECT_EQ(ui->boxes.size(), 1u);
    EXPECT_TRUE(main_form->MdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(EnabledImageActions(*main_form).isEmpty());
    EXPECT_FALSE(main_form->StereoHM->isEnabled());
    EXPECT_FALSE(main_form->SaveAs->isEnabled());
}

TEST_F(FileCommands, ActivationProposesTheWindowTitleToTheSaveDialog)
{
    TImageForm* first = Open(WritePicture(dir, "a.png", 8, 8));
    Computed("map");
    main_form->MdiArea()->setActiveSubWindow(first);
    ProcessEvents();
    ASSERT_EQ(main_form->ActiveImageForm(), first);
    QString proposed;
    ui->file_scripts.push_back([&](QFileDialog& dialog) {
        proposed = dialog.selectedFiles().value(0);
        // Returning false cancels, so nothing is written; only the proposed path is kept.
        return false;
    });
    main_form->SaveAs->trigger();
    EXPECT_TRUE(proposed.endsWith("/a.png")) << proposed.toStdString();
}

TEST_F(FileCommands, SaveOnANewWindowAsksForANameThenWritesThereWithoutAsking)
{
    TImageForm* form = Computed("New");
    // No extension is given, so the default suffix makes the file result.jpg.
    ui->file_scripts.push_back(Choose(dir.filePath("result")));
    main_form->FileSave->trigger();
    ASSERT_EQ(ui->file_dialogs.size(), 1u);
    const QString written = dir.filePath("result.jpg");
    ASSERT_TRUE(QFile::exists(written));
    EXPECT_EQ(Magick::Image(written.toStdString()).magick(), "JPEG");
    EXPECT_EQ(form->GetFilePath(), written);
    EXPECT_EQ(form->GetTitle(), "New");
    EXPECT_FALSE(form->IsModified());
    EXPECT_FALSE(main_form->FileSave->isEnabled());

    // Removing the file lets the second Save prove that it writes again, to the stored path,
    // without opening another dialog.
    ASSERT_TRUE(QFile::remove(written));
    form->SetModified(true);
    main_form->FileSave->trigger();
    EXPECT_EQ(ui->file_dialogs.size(), 1u);
    EXPECT_TRUE(QFile::exists(written));
    EXPECT_FALSE(form->IsModified());
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(FileCommands, AFailedSaveKeepsTheWindowModifiedAndItsPath)
{
    // Save As into a folder that does not exist.
    TImageForm* form = Computed("map");
    // The folder never exists, so the write fails and the window must keep its empty path and its
    // modified state.
    ui->file_scripts.push_back(Choose(dir.filePath("no/such/folder/map.png")));
    main_form->SaveAs->trigger();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].caption, "Error");
    EXPECT_TRUE(ui->boxes[0].text.startsWith("Fail saving file: ")) << ui->boxes[0].text.toStdString();
    EXPECT_TRUE(form->IsModified());
    EXPECT_TRUE(form->GetFilePath().isEmpty());
    EXPECT_TRUE(main_form->FileSave->isEnabled());

    // Save to a path that has become unwritable.
    TImageForm* opened = Open(WritePicture(dir, "b.png", 4, 4));
    opened->SetModified(true);
    // A path under a missing folder makes the plain Save fail in the same way.
    opened->SetFilePath(dir.filePath("gone/b.png"));
    main_form->FileSave->trigger();
    EXPECT_EQ(ui->boxes.size(), 2u);
    EXPECT_TRUE(opened->IsModified());
    EXPECT_EQ(opened->GetFilePath(), dir.filePath("gone/b.png"));

    // The close prompt still asks, and a Yes whose save fails keeps the window.
    ui->box_answers.push_back(BoxAnswer::Yes);
    QPointer<TImageForm> kept = opened;
    EXPECT_FALSE(opened->close());
    ProcessEvents();
    EXPECT_FALSE(kept.isNull());
    // The third box is the close prompt; the save chosen by Yes fails, and the window stays open.
    EXPECT_EQ(ui->boxes[2].text, "Save changes to b.png?");
    EXPECT_EQ(ui->boxes[2].caption, "Confirm");
    EXPECT_EQ(ui->boxes[2].icon, platform::BoxIcon::Question);
    EXPECT_EQ(ui->boxes[2].buttons, platform::BoxButtons::YesNoCancel);
    EXPECT_FALSE(main_form->close_ok);
}

TEST_F(FileCommands, ClosePromptAnswers)
{
    struct Case {
        const char* name;
        BoxAnswer answer;
        bool has_file;
        std::function<bool(QFileDialog&)> dialog; // for Yes without a file
        bool closes;
        bool saved;
    };
    const Case cases[] = {
        {"No", BoxAnswer::No, false, nullptr, true, false},
        {"Cancel", BoxAnswer::Cancel, false, nullptr, false, false},
        {"Yes with a file", BoxAnswer::Yes, true, nullptr, true, true},
        {"Yes, dialog cancelled", BoxAnswer::Yes, false, CancelDialog, false, false},
        {"Yes, dialog accepted", BoxAnswer::Yes, false, Choose(dir.filePath("chosen.png")), true, true},
    };
    // Each case gets its own file name (w0.png, w1.png, ...), so a file saved by one case cannot
    // satisfy the next.
    int n = 0;
    for (const Case& c : cases) {
        const QString file = dir.filePath(QString("w%1.png").arg(n++));
        QPointer<TImageForm> form = Computed("w");
        if (c.has_file) form->SetFilePath(file);
        const QString target = c.has_file ? file : dir.filePath("chosen.png");
        // Removed first, so existence afterwards shows that this case saved.
        QFile::remove(target);
        ui->box_answers.push_back(c.answer);
        if (c.dialog) ui->file_scripts.push_back(c.dialog);
        form->close();
        ProcessEvents();
        EXPECT_EQ(form.isNull(), c.closes) << c.name;
        EXPECT_EQ(QFile::exists(target), c.saved) << c.name;
        EXPECT_EQ(main_form->close_ok, c.closes) << c.name;
        // A window that refused to close is deleted directly, skipping its prompt, so it does not
        // carry into the next case or the fixture's teardown.
        if (form) {
            EXPECT_TRUE(form->IsModified()) << c.name;
            delete form.data();
        }
    }
    EXPECT_EQ(ui->unexpected_boxes, 0);
    EXPECT_EQ(ui->unexpected_dialogs, 0);
}

TEST_F(FileCommands, ShutdownStopsAtTheFirstWindowThatRefuses)
{
    Computed("one");
    Computed("two");
    Computed("three");
    // Child order is most recently focused first: three, two, one.
    ui->box_answers = {BoxAnswer::No, BoxAnswer::Cancel};
    EXPECT_FALSE(main_form->close());
    ProcessEvents();
    EXPECT_TRUE(main_form->isVisible());
    EXPECT_EQ(ui->boxTexts(), (std::vector<QString>{"Save changes to three?", "Save changes to two?"}));
    EXPECT_EQ(Titles(*main_form), (QStringList{"one", "two"}));
    EXPECT_EQ(ui->unexpected_boxes, 0);

    // Asked again, the rest close and so does the application.
    ui->boxes.clear();
    // The two windows left each get No: first "two", then "one", and the main form closes.
    ui->box_answers = {BoxAnswer::No, BoxAnswer::No};
    EXPECT_TRUE(main_form->close());
    ProcessEvents();
    EXPECT_EQ(ui->boxes.size(), 2u);
    EXPECT_TRUE(main_form->MdiArea()->subWindowList().isEmpty());
}

TEST_F(FileCommands, AClosingWindowSavesItselfAndIsOfferedItsOwnName)
{
    // During the shutdown: the window that answers Yes writes its own file.
    const QString a = WritePicture(dir, "a.png", 4, 4);
    TImageForm* opened = Open(a);
    opened->SetModified(true);
    Computed("sketch");
    // Removed, so the file's existence after the shutdown proves that the Yes wrote it.
    ASSERT_TRUE(QFile::remove(a));
    // "sketch" is asked first, being the most recent, and is discarded; a.png then saves to its
    // own path with no dialog.
    ui->box_answers = {BoxAnswer::No, BoxAnswer::Yes};
    EXPECT_TRUE(main_form->close());
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_EQ(ui->file_dialogs.size(), 1u); // only the open
}

TEST_F(FileCommands, AWindowClosedInTheBackgroundIsOfferedItsOwnNameNotTheActiveOne)
{
    TImageForm* background = Computed("sketch");
    Open(WritePicture(dir, "a.png", 4, 4)); // the active window
    ASSERT_NE(main_form->ActiveImageForm(), background);
    QString proposed;
    ui->file_scripts.push_back([&](QFileDialog& dialog) {
        proposed = dialog.selectedFiles().value(0);
        return false;
    });
    ui->box_answers = {BoxAnswer::Yes};
    // The dialog script cancels, so the close is refused and the window stays.
    EXPECT_FALSE(background->close());
    // The proposal is the closing window's own title plus the default suffix: sketch becomes
    // sketch.jpg.
    EXPECT_TRUE(proposed.endsWith("/sketch.jpg")) << proposed.toStdString(); // with the default extension

    // Closed for good, it leaves the active window's commands on.
    ui->box_answers = {BoxAnswer::No};
    EXPECT_TRUE(background->close());
    ProcessEvents();
    EXPECT_TRUE(main_form->Zoomplus->isEnabled());
    EXPECT_TRUE(main_form->SaveAs->isEnabled());
}

TEST_F(FileCommands, AWindowWithoutATitleClosedInTheBackgroundIsOfferedNoName)
{
    TImageForm* untitled = Computed("");
    TImageForm* named = Computed("sketch");
    main_form->MdiArea()->setActiveSubWindow(untitled);
    ProcessEvents();
    main_form->MdiArea()->setActiveSubWindow(named);  // "sketch" stands in the save dialog
    ProcessEvents();
    // Starts as a non-empty marker, so a script that never ran cannot pass as an empty proposal.
    QString proposed = "not shown";
    ui->file_scripts.push_back([&](QFileDialog& dialog) {
        // Reads the name field itself, which is what the user would see proposed.
        proposed = dialog.findChild<QLineEdit*>("fileNameEdit")->text();
        return false;
    });
    ui->box_answers = {BoxAnswer::Yes};
    EXPECT_FALSE(untitled->close());
    EXPECT_EQ(proposed, "");
}

namespace {
// A window whose close handler fails half-way.
class FailingClose : public TImageForm {
public:
    void FormClose(CloseAction& action) override
    {
        // The base handling runs to completion first, so the failure comes after the ordinary
        // close steps.
        TImageForm::FormClose(action);
        throw std::runtime_error("close failed");
    }
};
} // namespace

TEST_F(FileCommands, ACloseHandlerThatFailsKeepsTheWindowAndStopsTheShutdown)
{
    QPointer<TImageForm> failing = new FailingClose();
    main_form->AddChild(failing);
    // Unmodified, so no save prompt runs: the only box is the exception's text.
    failing->SetModified(false);
    ProcessEvents();
    EXPECT_FALSE(main_form->close());
    ProcessEvents();
    EXPECT_FALSE(failing.isNull());
    EXPECT_TRUE(main_form->isVisible());
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "close failed");
}

TEST_F(FileCommands, CommandsDoNothingWithoutAnImageWindow)
{
    auto* other = new platform::MdiChild();
    main_form->AddChild(other);
    ProcessEvents();
    for (QAction* a : {main_form->Zoomplus, main_form->Zoomminus, main_form->FileSave, main_form->SaveAs}) {
        // A disabled QAction ignores trigger(), so each command is enabled to make sure its
        // handler actually runs without an image window.
        a->setEnabled(true);
        a->trigger();
    }
    EXPECT_TRUE(ui->file_dialogs.empty());
    EXPECT_TRUE(ui->boxes.empty());
}

TEST_F(FileCommands, PngJpegAndTiffOpenZoomAndSaveAsAnotherFormatKeepingTheirSize)
{
    struct Case { const char* from; const char* to; const char* format; };
    // Each format is saved as a different one, and the reopened file must report the target
    // format.
    const Case cases[] = {{"p.png", "p.tif", "TIFF"}, {"j.jpg", "j.png", "PNG"}, {"t.tif", "t.jpg", "JPEG"}};
    for (const Case& c : cases) {
        TImageForm* form = Open(WritePicture(dir, c.from, 37, 23));
        ASSERT_NE(form, nullptr) << c.from;
        main_form->Zoomplus->trigger();
        // The box is 44 x 27; the library keeps the aspect ratio inside it.
        EXPECT_EQ(form->ViewBitmap().size(), QSize(43, 27)) << c.from;
        ui->file_scripts.push_back(Choose(dir.filePath(c.to)));
        main_form->SaveAs->trigger();
        // Save As clears the modified state even when the format changes.
        EXPECT_FALSE(form->IsModified()) << c.from;

        TImageForm* again = Open(dir.filePath(c.to));
        ASSERT_NE(again, nullptr) << c.to;
        EXPECT_EQ(again->GetImage()->magick(), c.format);
        EXPECT_EQ(again->GetImage()->columns(), 37u) << c.to;
        EXPECT_EQ(again->GetImage()->rows(), 23u) << c.to;
        // The reopened window starts unzoomed, at the picture's own size.
        EXPECT_EQ(again->ViewBitmap().size(), QSize(37, 23)) << c.to;
    }
    EXPECT_TRUE(ui->boxes.empty());
}
