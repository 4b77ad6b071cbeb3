#include "platform/BusyCursor.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <vector>

namespace platform {
namespace {

// How many wait cursors the running commands have put on the application's
// cursor stack and that are in force now.
int waits_shown = 0;

bool HaveApplication() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

} // namespace

BusyCursor::BusyCursor()
{
    if (!HaveApplication()) return;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    ++waits_shown;
    shown_ = true;
}

BusyCursor::~BusyCursor()
{
    if (!shown_) return;
    --waits_shown;
    QApplication::restoreOverrideCursor();
}

// Collects where the windows that close during the pause stood on the screen.
class ModalPause::ClosedWindows : public QObject {
public:
    ClosedWindows() { qApp->installEventFilter(this); }
    ~ClosedWindows() override { qApp->removeEventFilter(this); }

    // Repaints what the closed windows covered of the windows still shown, at
    // once: nothing else of the event loop runs.
    void RepaintUnder() const
    {
        if (area_.isEmpty()) return;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || Closed(window)) continue;
            if ((area_ & window->frameGeometry()).isEmpty()) continue;
            // Every widget under the area draws it again (a widget's update
            // leaves the children above it alone), and the window's request
            // is delivered here and now: one composed with OpenGL would put
            // off even an immediate repaint to its next frame.
            QList<QWidget*> widgets = window->findChildren<QWidget*>();
            widgets.prepend(window);
            for (QWidget* widget : widgets) {
                if (!widget->isVisible() || (widget != window && widget->isWindow())) continue;
                const QRegion covered = area_.translated(-widget->mapToGlobal(QPoint(0, 0))) & widget->rect();
                if (!covered.isEmpty()) widget->update(covered);
            }
            QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow()) {
                area_ += widget->frameGeometry();
                closed_.emplace_back(widget);
            }
        }
        return false;
    }

private:
    bool Closed(const QWidget* window) const
    {
        for (const QPointer<QWidget>& closed : closed_)
            if (closed == window) return true;
        return false;
    }

    QRegion area_;
    std::vector<QPointer<QWidget>> closed_;
};

ModalPause::ModalPause()
{
    if (!HaveApplication()) return;
    // What can throw comes first: a pause that fails to start must leave the
    // wait cursors and their count as they were.
    closed_ = std::make_unique<ClosedWindows>();
    suspended_ = waits_shown;
    for (int i = 0; i < suspended_; ++i) QApplication::restoreOverrideCursor();
    waits_shown -= suspended_;
}

ModalPause::~ModalPause()
{
    if (!closed_) return;
    // The work that follows keeps the interface busy: what the box or dialog
    // covered shows again first.
    closed_->RepaintUnder();
    closed_.reset();
    for (int i = 0; i < suspended_; ++i) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    waits_shown += suspended_;
}

} // namespace platform
