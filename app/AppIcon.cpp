#include "AppIcon.h"

#include <QPainter>
#include <QPixmap>

namespace {

QPixmap drawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);

    // A sheet with three lines of text.
    painter.setPen(QPen(QColor(90, 90, 90), 1.0));
    painter.setBrush(QColor(250, 250, 250));
    painter.drawRoundedRect(QRectF(3, 2, 20, 26), 2, 2);
    painter.setPen(QPen(QColor(120, 120, 120), 1.6));
    for (int y : {8, 13, 18})
        painter.drawLine(QPointF(7, y), QPointF(19, y));

    // The magnifying glass.
    painter.setPen(QPen(QColor(30, 80, 160), 3.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(23, 23), QPointF(29, 29));
    painter.setPen(QPen(QColor(30, 80, 160), 2.4));
    painter.setBrush(QColor(170, 210, 255, 150));
    painter.drawEllipse(QPointF(18, 18), 6.5, 6.5);
    return pixmap;
}

} // namespace

QIcon AppIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(drawIcon(size));
    return icon;
}
