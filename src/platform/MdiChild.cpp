#include "platform/MdiChild.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QMdiArea>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTimer>

namespace platform {

QSize MdiChild::sizeHint() const
{
    QSize size = PreferredSize();
    if (const QMdiArea* area = mdiArea()) size = size.boundedTo(area->viewport()->size());
    return size;
}

int MdiChild::WidthShowingCaption() const
{
    // The title bar as the window lays it out: the label takes what the icon
    // and the buttons leave of the width, less the style's border.
    QStyleOptionTitleBar option;
    option.initFrom(this);
    option.subControls = QStyle::SC_All;
    option.titleBarFlags = windowFlags();
    option.titleBarState = Qt::WindowActive;
    option.state |= QStyle::State_Active;
    option.text = windowTitle();
    option.icon = windowIcon();
    const int border = style()->styleHint(QStyle::SH_TitleBar_NoBorder, &option, this) ? 0 : 4;
    constexpr int kProbe = 1000;
    option.rect = QRect(border, border, kProbe - 2 * border, style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, this));
    const int label = style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, this).width();
    // The window shortens the caption for the label in the title-bar font,
    // the style draws it in the window's font and cuts it 14 pixels short.
    const QString caption = windowTitle();
    const int text = std::max(QFontMetrics(font()).horizontalAdvance(caption),
                              QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(caption));
    constexpr int kTextMargin = 14 + 2;
    return text + kTextMargin + (kProbe - label);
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
