#include "platform/HelpViewer.h"

#include "platform/Messages.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>

namespace platform {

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
    // A window changing parent is hidden and forgets nothing else: put it
    // back where the user left it.
    const bool shown = isVisible();
    const QPoint place = pos();
    setParent(host, Qt::Window);
    if (host) host->installEventFilter(this);
    if (shown) {
        move(place);
        show();
    }
}

bool HelpViewer::eventFilter(QObject* watched, QEvent* event)
{
    // Hide comes before the dialog's destruction (a dialog hides itself
    // first) and after Qt has taken it off the modal stack.
    if (watched == host_ && event->type() == QEvent::Hide && !host_->isVisible()) {
        QWidget* next = QApplication::activeModalWidget();
        MoveTo(next == host_ || next == this ? nullptr : next);
    }
    return QTextBrowser::eventFilter(watched, event);
}

} // namespace platform
