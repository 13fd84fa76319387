/*
 * Draws the icon from shapes laid out on a 32-unit grid; icon runs paint afresh for each pixmap
 * size, so the shapes are rendered at that size and not scaled from one picture.
 */
#include "icon/application_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace mirelo {

namespace ApplicationIcon {

void paint(QPainter *painter, qreal size)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const qreal s = size / 32.0;
    const QColor deepOrange(226, 68, 18);

    // Orange body, a handle above it, a white tag with a hole.
    QPainterPath body;
    body.addRoundedRect(QRectF(5 * s, 10 * s, 22 * s, 19 * s), 3 * s, 3 * s);
    QLinearGradient fill(0, 10 * s, 0, 29 * s);
    fill.setColorAt(0, QColor(255, 122, 34));
    fill.setColorAt(1, deepOrange);
    painter->fillPath(body, fill);

    painter->setPen(QPen(deepOrange, 2.4 * s));
    painter->setBrush(Qt::NoBrush);
    // Angles count in sixteenths of a degree, so this is the upper half of the ellipse; its ends
    // lie at y = 3 + 14 / 2 = 10, the top edge of the body.
    painter->drawArc(QRectF(10 * s, 3 * s, 12 * s, 14 * s), 0, 180 * 16);

    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::white);
    painter->drawEllipse(QPointF(16 * s, 19.5 * s), 4.2 * s, 4.2 * s);
    painter->setBrush(deepOrange);
    painter->drawEllipse(QPointF(16 * s, 19.5 * s), 1.6 * s, 1.6 * s);
    painter->restore();
}

QIcon icon()
{
    QIcon result;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, size);
        // Painting has to end before the pixmap is handed on.
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace ApplicationIcon

} // namespace mirelo
