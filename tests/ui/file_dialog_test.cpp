// The picture dialogs run by hand, with their real modal loops: typed paths,
// the folder each dialog opens in next, and what is left on screen after.
#include "support/AppFixture.h"

#include "support/WaitFor.h"
#include "workspace/ImageForm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using testing_support::AppFixture;

namespace {

class FileDialogs : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath("pictures"));
        ASSERT_TRUE(QDir(dir.path()).mkpath("saved"));
        Magick::Image picture(Magick::Geometry(6, 4), Magick::Color("green"));
        picture.depth(8);
        picture.write(dir.filePath("pictures/leaf.png").toStdString());
        platform::setUi(nullptr); // the dialogs' own loops, answered by keys
    }
    void TearDown() override
    {
        platform::setUi(ui.get());
        AppFixture::TearDown();
    }

    static QLineEdit* NameEdit(QFileDialog& dialog) { return dialog.findChild<QLineEdit*>("fileNameEdit"); }

    // Runs `action` and, inside the file dialog it opens, `in_dialog`.
    static void WithDialog(QFileDialog& dialog, const std::function<void()>& action,
                           const std::function<void()>& in_dialog)
    {
        bool ran = false;
        QTimer::singleShot(0, &dialog, [&] {
            ran = true;
            in_dialog();
        });
        // A dialog or box still up after a while is a failure, never a hang.
        QTimer watchdog;
        watchdog.setInterval(5000);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "still open: " << modal->metaObject()->className() << " "
                              << modal->windowTitle().toStdString() << " / "
                              << (NameEdit(dialog) ? NameEdit(dialog)->text().toStdString() : "");
                modal->close();
            }
        });
        watchdog.start();
        action();
        EXPECT_TRUE(ran);
        EXPECT_FALSE(dialog.isVisible());
    }

    static void TypeAndEnter(QFileDialog& dialog, const QString& text)
    {
        QLineEdit* edit = NameEdit(dialog);
        ASSERT_NE(edit, nullptr);
        edit->setText(text); // no completion pop-up in the way of Enter
        QTest::keyClick(edit, Qt::Key_Return);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(FileDialogs, EachDialogOpensNextInTheFolderOfATypedPath)
{
    QFileDialog& open = *main_form->open_dialog;
    QFileDialog& save = *main_form->save_dialog;
    const QString picture = dir.filePath("pictures/leaf.png");
    WithDialog(open, [&] { main_form->OpenPicture->trigger(); }, [&] { TypeAndEnter(open, picture); });
    ProcessEvents();
    TImageForm* form = main_form->ActiveImageForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetFilePath(), picture);

    const QString saved = dir.filePath("saved/copy.png");
    WithDialog(save, [&] { main_form->SaveAs->trigger(); }, [&] { TypeAndEnter(save, saved); });
    ProcessEvents();
    EXPECT_TRUE(QFileInfo::exists(saved));
    EXPECT_EQ(form->GetFilePath(), saved);

    struct Case { const char* what; QFileDialog* dialog; QAction* action; QString folder; };
    for (const Case& c : {Case{"Open", &open, main_form->OpenPicture, dir.filePath("pictures")},
                          Case{"Save As", &save, main_form->SaveAs, dir.filePath("saved")}}) {
        SCOPED_TRACE(c.what);
        QString shown;
        WithDialog(*c.dialog, [&] { c.action->trigger(); }, [&] {
            shown = c.dialog->directory().absolutePath();
            c.dialog->reject();
        });
        EXPECT_EQ(shown, QDir(c.folder).absolutePath());
    }
}

TEST_F(FileDialogs, NothingOfADialogStaysOnScreenOnceItHasClosed)
{
    QFileDialog& open = *main_form->open_dialog;
    const QString folder = dir.filePath("pictures") + "/";
    QCompleter* completer = nullptr;
    WithDialog(open, [&] { main_form->OpenPicture->trigger(); }, [&] {
        QLineEdit* edit = NameEdit(open);
        ASSERT_NE(edit, nullptr);
        completer = edit->completer();
        ASSERT_NE(completer, nullptr);
        // The completion of the folder's one file pops up while typing, and
        // the dialog closes with the pop-up still up.
        QTest::keyClicks(edit, folder + "le");
        ASSERT_TRUE(testing_support::WaitFor([&] { return completer->popup()->isVisible(); }, 5000));
        open.reject();
    });
    // Whatever the folder's listing still brings in after the dialog has gone.
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(10);
        ProcessEvents();
    }
    EXPECT_FALSE(completer->popup()->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->isVisible() && top != main_form && top->window() != main_form)
            << top->metaObject()->className() << " " << top->objectName().toStdString();
}
