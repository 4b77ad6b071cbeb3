#include "platform/HelpViewer.h"

#include "platform/Messages.h"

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
    QUrl url = QUrl::fromLocalFile(file);
    url.setFragment(HelpAnchor(context));
    setSource(url);
    scrollToAnchor(HelpAnchor(context));
    show();
    raise();
    activateWindow();
}

} // namespace platform
