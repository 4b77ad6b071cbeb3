#include "platform/HelpViewer.h"

#include "platform/Messages.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>
#include <QWindow>

namespace platform {
namespace {

// How long after a re-parented viewer shows a move is still the window
// manager's placing of the new window.
constexpr int kPlacingMs = 500;

} // namespace

QString HelpAnchor(int context) { return QStringLiteral("context-%1").arg(context); }

HelpViewer::HelpViewer()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kApplicationTitle + QStringLiteral(" help"));
    setOpenExternalLinks(true);
    resize(640, 560);
}

void HelpViewer::showTopic(const QString& file, int context)
{
    if (!QFileInfo::exists(file)) {
        ShowMessage(QStringLiteral("Help file not found\n") + file);
        return;
    }
    FollowModalWindow();
    QUrl url = QUrl::fromLocalFile(file);
    url.setFragment(HelpAnchor(context));
    setSource(url);
    scrollToAnchor(HelpAnchor(context));
    show();
    raise();
    activateWindow();
}

void HelpViewer::FollowModalWindow()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == this) modal = nullptr;
    if (modal != host_) MoveTo(modal);
}

void HelpViewer::MoveTo(QWidget* host)
{
    if (host_) host_->removeEventFilter(this);
    host_ = host;
    // A window changing parent is hidden and forgets nothing else, but the
    // new window is the window manager's to place (Qt passes the place on
    // only when the program itself placed the window, not when the user
    // dragged it there): put it back where the user left it whenever the
    // window system reports it elsewhere, until a moment after it shows.
    const bool shown = isVisible();
    const QRect place = geometry();
    setParent(host, Qt::Window);
    if (host) host->installEventFilter(this);
    if (shown) {
        create();
        if (QWindow* window = windowHandle()) window->installEventFilter(this);
        kept_place_ = place;
        ++watch_;
        show();
    }
}

void HelpViewer::moveEvent(QMoveEvent* event)
{
    QTextBrowser::moveEvent(event);
    if (kept_place_ && geometry().topLeft() != kept_place_->topLeft()) setGeometry(*kept_place_);
}

bool HelpViewer::eventFilter(QObject* watched, QEvent* event)
{
    // The manager may report where it put the window a little after it
    // shows; moves after that are the user's.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        watched->removeEventFilter(this);
        QTimer::singleShot(kPlacingMs, this, [this, watch = watch_] {
            if (watch == watch_) kept_place_.reset();
        });
    }
    // Hide comes before the dialog's destruction (a dialog hides itself
    // first) and after Qt has taken it off the modal stack.
    if (watched == host_ && event->type() == QEvent::Hide && !host_->isVisible()) {
        QWidget* next = QApplication::activeModalWidget();
        MoveTo(next == host_ || next == this ? nullptr : next);
    }
    return QTextBrowser::eventFilter(watched, event);
}

} // namespace platform
