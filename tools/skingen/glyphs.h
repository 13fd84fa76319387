#pragma once

// Small vector icons, each painted to fill the given box. Shapes are designed
// on a unit square and scaled, so one drawing serves every size.

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace mirelo {

namespace skingen::glyphs {

void dress(QPainter &p, const QRectF &box, const QColor &colour);
void shirt(QPainter &p, const QRectF &box, const QColor &colour);
void crown(QPainter &p, const QRectF &box, const QColor &fill, const QColor &outline);
void gamepad(QPainter &p, const QRectF &box, const QColor &colour);
void question(QPainter &p, const QRectF &box, const QColor &colour);
void star(QPainter &p, const QRectF &box, const QColor &fill, const QColor &outline);
void house(QPainter &p, const QRectF &box, const QColor &colour);
void power(QPainter &p, const QRectF &box, const QColor &colour);
void magnifier(QPainter &p, const QRectF &box, const QColor &colour);
void backArrow(QPainter &p, const QRectF &box, const QColor &colour);
void sortArrows(QPainter &p, const QRectF &box, const QColor &colour);
void heart(QPainter &p, const QRectF &box, const QColor &fill, const QColor &outline);
void diamond(QPainter &p, const QRectF &box, const QColor &fill, const QColor &outline);
void picture(QPainter &p, const QRectF &box, const QColor &colour);
void listLines(QPainter &p, const QRectF &box, const QColor &colour);
void bag(QPainter &p, const QRectF &box, const QColor &fill, const QColor &handle);

} // namespace skingen::glyphs

} // namespace mirelo
