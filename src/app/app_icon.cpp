/*
 * Draws one picture, laid out on a 32-unit square, afresh at six sizes, so that small icons are
 * not scaled down from a large one.
 */
#include "app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap drawBag(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Units to pixels: at size 64, s is 2 and the body is 44 by 38 pixels at (10, 20).
    const qreal s = size / 32.0;

    // A shopping bag: orange body, white handle, a small white tag.
    QPainterPath body;
    body.addRoundedRect(QRectF(5 * s, 10 * s, 22 * s, 19 * s), 3 * s, 3 * s);
    QLinearGradient fill(0, 10 * s, 0, 29 * s);
    fill.setColorAt(0, QColor(255, 122, 34));
    fill.setColorAt(1, QColor(226, 68, 18));
    painter.fillPath(body, fill);

    QPen handle(QColor(226, 68, 18), 2.4 * s);
    painter.setPen(handle);
    painter.setBrush(Qt::NoBrush);
    // Angles count in sixteenths of a degree, so this is the upper half of the ellipse.
    painter.drawArc(QRectF(10 * s, 3 * s, 12 * s, 14 * s), 0, 180 * 16);

    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(16 * s, 19.5 * s), 4.2 * s, 4.2 * s);
    painter.setBrush(QColor(226, 68, 18));
    painter.drawEllipse(QPointF(16 * s, 19.5 * s), 1.6 * s, 1.6 * s);
    return pixmap;
}

} // namespace

QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64, 128})
        icon.addPixmap(drawBag(size));
    return icon;
}
