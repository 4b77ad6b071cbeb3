/*
 * Makes the action icons without image files. The file commands reuse the current style's standard
 * icons. The mask tools, the window arrangements and the application picture are painted when
 * called: drawn hands each lambda an antialiased painter on a transparent 16×16 pixmap. The window
 * helper paints one small framed window, which the three arrangement icons combine.
 */
#include "app/Icons.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include <functional>

namespace icons {
namespace {

// Every painted icon has a single 16×16 size; the lambda draws in pixel coordinates from 0 to 16.
QIcon drawn(const std::function<void(QPainter&)>& paint)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    paint(painter);
    return QIcon(pixmap);
}

// Needs a running QApplication, since the icon comes from its current style.
QIcon standard(QStyle::StandardPixmap which)
{
    return QApplication::style()->standardIcon(which);
}

void window(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(QColor(40, 40, 90), 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    // A 2.5-pixel blue caption strip across the top of the white frame.
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 2.5), QColor(40, 70, 160));
}

} // namespace

QIcon FileNew() { return standard(QStyle::SP_FileIcon); }
QIcon OpenPicture() { return standard(QStyle::SP_DialogOpenButton); }
QIcon FileSave() { return standard(QStyle::SP_DialogSaveButton); }
QIcon SaveAs() { return standard(QStyle::SP_DriveFDIcon); }
QIcon FileExit() { return standard(QStyle::SP_DialogCloseButton); }

QIcon MaskRectangle()
{
    return drawn([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        // Coordinates at half pixels put the 1-pixel pen on pixel centres, so the dashed outline
        // stays sharp despite antialiasing.
        p.drawRect(QRectF(2.5, 3.5, 11, 9));
    });
}

QIcon MaskEllipse()
{
    return drawn([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.drawEllipse(QRectF(1.5, 3.5, 13, 9));
    });
}

QIcon MaskLine()
{
    return drawn([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1.5));
        // A diagonal from lower left to upper right, with a short cross stroke near each end.
        p.drawLine(QPointF(2, 13), QPointF(14, 3));
        p.drawLine(QPointF(1, 11), QPointF(4, 15));
        p.drawLine(QPointF(12, 1), QPointF(15, 5));
    });
}

QIcon WindowCascade()
{
    return drawn([](QPainter& p) {
        // Three 9×8 windows, each stepped 3 pixels right and down from the one before.
        window(p, QRectF(0.5, 0.5, 9, 8));
        window(p, QRectF(3.5, 3.5, 9, 8));
        window(p, QRectF(6.5, 6.5, 9, 8));
    });
}

QIcon WindowTileHorizontal()
{
    return drawn([](QPainter& p) {
        // Two 15×7 windows stacked one above the other, with a 1-pixel gap between them.
        window(p, QRectF(0.5, 0.5, 15, 7));
        window(p, QRectF(0.5, 8.5, 15, 7));
    });
}

QIcon WindowTileVertical()
{
    return drawn([](QPainter& p) {
        // Two 7×15 windows side by side, with a 1-pixel gap between them.
        window(p, QRectF(0.5, 0.5, 7, 15));
        window(p, QRectF(8.5, 0.5, 7, 15));
    });
}

QIcon Application()
{
    return drawn([](QPainter& p) {
        p.fillRect(QRectF(0, 0, 16, 16), QColor(30, 30, 40));
        QLinearGradient shade(0, 3, 0, 13);
        shade.setColorAt(0, QColor(240, 240, 240));
        shade.setColorAt(1, QColor(90, 90, 90));
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        // Chord angles are in sixteenths of a degree, so 0 to 180×16 keeps the upper half of a
        // 12×18 ellipse. With its top at y 4 and its centre at y 13, that gives a dome shaded
        // light to dark by the gradient from y 3 to y 13.
        p.drawChord(QRectF(2, 4, 12, 18), 0, 180 * 16);
        p.setPen(QPen(QColor(200, 200, 60), 1));
        p.drawLine(QPointF(1, 13.5), QPointF(15, 13.5));
    });
}

} // namespace icons
