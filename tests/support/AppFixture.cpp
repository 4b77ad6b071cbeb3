/*
 * Gives each test a freshly shown main window and a new ScriptedUi that answers its dialogs and
 * questions from queued scripts. Tests drive the window through its actions and call ProcessEvents
 * to let the results settle. TearDown then fails the test when any script was left unused or any
 * dialog came unanswered, and destroys the windows before the ScriptedUi.
 */
#include "support/AppFixture.h"

#include "workspace/ImageForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace testing_support {

void AppFixture::SetUp()
{
    ui = std::make_unique<ScriptedUi>();
    main_form = new TMainForm();
    main_form->show();
    ProcessEvents();
}

void AppFixture::TearDown()
{
    // Every test scripts exactly what the program asks: nothing unanswered,
    // no answer left for a dialog or question that never came.
    EXPECT_EQ(ui->unexpected_dialogs, 0) << "a dialog came without a script";
    EXPECT_EQ(ui->unexpected_boxes, 0) << "a question came without an answer";
    EXPECT_TRUE(ui->dialog_scripts.empty()) << "a scripted dialog never came";
    EXPECT_TRUE(ui->file_scripts.empty()) << "a scripted file dialog never came";
    EXPECT_TRUE(ui->box_answers.empty()) << "a scripted question never came";
    // Discard the children without their save prompts, then the frame.
    for (QMdiSubWindow* child : main_form->MdiArea()->subWindowList()) delete child;
    delete main_form;
    ProcessEvents();
    ui.reset();
}

void AppFixture::ProcessEvents()
{
    // Sending DeferredDelete explicitly runs pending deleteLater calls, which processEvents alone
    // does not run outside a running event loop; three rounds also catch deletions and events that
    // the previous round posted.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

TImageForm* AppFixture::ShowPicture(const Magick::Image& picture, const QString& title)
{
    auto* form = new TImageForm();
    main_form->AddChild(form);
    form->image = picture;
    form->ResetSelectionMask();
    form->SetTitle(title);
    form->RefreshAll();
    // Comes last, so the window counts as unmodified whatever the earlier steps marked.
    form->SetModified(false);
    ProcessEvents();
    return form;
}

TImageForm* AppFixture::OpenThroughDialog(const QString& path)
{
    // Queued before the trigger so that the file dialog Open shows finds it; if Open never shows
    // one, TearDown fails the test.
    ui->file_scripts.push_back([path](QFileDialog& dialog) {
        dialog.selectFile(path);
        return true;
    });
    main_form->OpenPicture->trigger();
    ProcessEvents();
    // If nothing opened, this is whichever image window was already active, or null.
    return main_form->ActiveImageForm();
}

} // namespace testing_support
