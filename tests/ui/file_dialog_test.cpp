// The picture dialogs run by hand, with their real modal loops: typed paths,
// the folder each dialog opens in next, and what is left on screen after.
#include "support/AppFixture.h"

#include "support/WaitFor.h"
#include "workspace/ImageForm.h"
#include "workspace/NewImageDlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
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

TEST_F(FileDialogs, ATypedRelativePathLeavesTheFileNameAloneOnceTheDialogIsInItsFolder)
{
    QFileDialog& open = *main_form->open_dialog;
    open.setDirectory(dir.path());
    WithDialog(open, [&] { main_form->OpenPicture->trigger(); }, [&] {
        // Typed, as a user types: the name field has the keyboard, so the
        // dialog leaves its text alone.
        open.activateWindow();
        NameEdit(open)->setFocus();
        ASSERT_TRUE(testing_support::WaitFor([&] { return NameEdit(open)->hasFocus(); }, 5000));
        TypeAndEnter(open, "pictures/leaf.png");
    });
    ProcessEvents();
    ASSERT_NE(main_form->ActiveImageForm(), nullptr);
    EXPECT_EQ(QFileInfo(main_form->ActiveImageForm()->GetFilePath()), QFileInfo(dir.filePath("pictures/leaf.png")));

    // Next time the dialog stands in that folder, and Enter opens the same file.
    QString folder, name;
    WithDialog(open, [&] { main_form->OpenPicture->trigger(); }, [&] {
        folder = open.directory().absolutePath();
        name = NameEdit(open)->text();
        // "File don't exist." would stay up until the watchdog closes it.
        QTest::keyClick(NameEdit(open), Qt::Key_Return);
    });
    ProcessEvents();
    EXPECT_EQ(folder, QDir(dir.filePath("pictures")).absolutePath());
    EXPECT_EQ(name, "leaf.png");
    ASSERT_EQ(main_form->MdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(QFileInfo(main_form->ActiveImageForm()->GetFilePath()), QFileInfo(dir.filePath("pictures/leaf.png")));

    // A name that something else put there since stays as it is.
    const QString saved = dir.filePath("saved/copy.png");
    QFileDialog& save = *main_form->save_dialog;
    save.setDirectory(dir.path());
    WithDialog(save, [&] { main_form->SaveAs->trigger(); }, [&] { TypeAndEnter(save, "saved/copy.png"); });
    ASSERT_TRUE(QFileInfo::exists(saved));
    platform::ProposeFileName(save, "other.png");
    WithDialog(save, [&] { main_form->SaveAs->trigger(); }, [&] {
        name = NameEdit(save)->text();
        save.reject();
    });
    EXPECT_EQ(name, "other.png");
}

TEST_F(FileDialogs, SaveAsLeavesTheNameEmptyForAWindowActivatedOnlyBeforeItHadATitle)
{
    // The template the New command reads from the current folder.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    Magick::Image("4x3", "blue").write("png:wp.bin");
    QFileDialog& open = *main_form->open_dialog;
    QFileDialog& save = *main_form->save_dialog;
    const QString picture = dir.filePath("pictures/leaf.png");
    WithDialog(open, [&] { main_form->OpenPicture->trigger(); }, [&] { TypeAndEnter(open, picture); });
    ProcessEvents();
    TImageForm* opened = main_form->ActiveImageForm();
    ASSERT_NE(opened, nullptr);
    auto* other = new TImageForm();
    main_form->AddChild(other);
    other->SetTitle("other.png");

    struct Case {
        const char* name;
        std::function<void()> make;  // a window that is active afterwards
    };
    const Case cases[] = {
        {"New", [&] {
             platform::setUi(ui.get());  // the New dialog answered by script
             ui->dialog_scripts.push_back([](QDialog&) { return platform::mrOk; });
             main_form->FileNew->trigger();
             platform::setUi(nullptr);
         }},
        {"a window with an empty title, activated again", [&] {
             auto* form = new TImageForm();
             main_form->AddChild(form);
             form->image = Magick::Image("5x5", "white");
             form->ResetSelectionMask();
             form->RefreshAll();
             main_form->MdiArea()->setActiveSubWindow(opened);
             ProcessEvents();
             main_form->MdiArea()->setActiveSubWindow(form);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The opened picture activated again: its name is proposed.
        main_form->MdiArea()->setActiveSubWindow(other);
        ProcessEvents();
        main_form->MdiArea()->setActiveSubWindow(opened);
        ProcessEvents();
        ASSERT_EQ(NameEdit(save)->text(), "leaf.png");
        c.make();
        ProcessEvents();
        ASSERT_NE(main_form->ActiveImageForm(), opened);
        QString proposed = "not shown";
        WithDialog(save, [&] { main_form->SaveAs->trigger(); }, [&] {
            proposed = NameEdit(save)->text();
            save.reject();
        });
        EXPECT_EQ(proposed, "");
    }
    QDir::setCurrent(previous);
}
