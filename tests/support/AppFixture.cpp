#include "support/AppFixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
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
    // Discard the children without their save prompts, then the frame.
    for (QMdiSubWindow* child : main_form->MdiArea()->subWindowList()) delete child;
    delete main_form;
    ProcessEvents();
    ui.reset();
}

void AppFixture::ProcessEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace testing_support
