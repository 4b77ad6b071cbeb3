/*
 * Puts a 3-D window inside an MDI area and checks, through events sent straight to its OpenGL
 * view, that the view sits in the form's own widget, that a spontaneous context-menu event ends
 * with the form's popup menu shown, and that one wheel notch scales the view. A QPointer then
 * shows that closing the form and delivering deferred deletions destroys it.
 */
#include "viewer/OGLHMForm.h"
#include "viewer/OpenGLHM.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

// The real OpenGL view inside the 3-D window: right clicks that it leaves
// alone and wheel turns over it reach the window.
TEST(OGLHMFormWithOpenGLView, RightClickAndWheelOverTheViewReachTheWindow)
{
    QMdiArea area;
    area.resize(700, 600);
    auto* form = new TOGLHMForm();
    // QPointer turns null when the form is deleted, which is how the end of the test sees the
    // destruction.
    QPointer<TOGLHMForm> guard(form);
    area.addSubWindow(form);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area, testing_support::kWindowSystemDeadlineMs));
    auto* view = dynamic_cast<TOpenGLHM*>(form->View());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), form->widget());

    QContextMenuEvent menu_event(QContextMenuEvent::Mouse, QPoint(30, 30), view->mapToGlobal(QPoint(30, 30)));
    // Flagged spontaneous so the view receives it as if the window system had sent it, not the
    // application.
    QSpontaneKeyEvent::setSpontaneous(&menu_event);
    QApplication::sendEvent(view, &menu_event);
    EXPECT_TRUE(form->PopupMenu1->isVisible());
    form->PopupMenu1->hide();

    // An angle delta of -120 is one wheel notch toward the user; from the starting scale of 1.0 it
    // is expected to give 0.9.
    QWheelEvent wheel(QPointF(30, 30), view->mapToGlobal(QPointF(30, 30)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_NEAR(view->scale_value(), 0.9, 1e-6);

    form->close();
    // Delivers pending deferred deletions now, so a form that close() left to be deleted later is
    // gone before the guard is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}
