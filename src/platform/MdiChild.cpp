#include "platform/MdiChild.h"

#include <QMdiArea>
#include <QTimer>

namespace platform {

QSize MdiChild::sizeHint() const
{
    QSize size = PreferredSize();
    if (const QMdiArea* area = mdiArea()) size = size.boundedTo(area->viewport()->size());
    return size;
}

void MdiChild::KeepInViewWhileOpening()
{
    opening_ = true;
    QTimer::singleShot(0, this, [this] { opening_ = false; });
}

void MdiChild::resizeEvent(QResizeEvent* event)
{
    QMdiSubWindow::resizeEvent(event);
    // Only while opening: a window the user stretches past an edge stays put.
    if (opening_) KeepCaptionInWorkspace(this);
}

void KeepCaptionInWorkspace(QMdiSubWindow* child)
{
    const QMdiArea* area = child->mdiArea();
    if (!area) return;
    const QSize workspace = area->viewport()->size();
    QPoint place = child->pos();
    if (place.x() < 0 || place.x() + child->width() > workspace.width()) place.setX(0);
    if (place.y() < 0 || place.y() + child->height() > workspace.height()) place.setY(0);
    if (place != child->pos()) child->move(place);
}

} // namespace platform
