/*
 * Draws the small symbols used on buttons, icons and backgrounds as vector shapes. Shapes are
 * described in a unit square, with y pointing down, and mapped onto the caller's box, so one
 * description serves any size and stretches if the box is not square. Filled shapes go through
 * fillUnit, while strokes use a pen whose width follows the box. The painter itself is never
 * scaled, so pens, gradients and dot radii are given in its own units. Each function leaves the
 * painter's pen and brush as it found them.
 */
#include "glyphs.h"

#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <cmath>

namespace mirelo {

namespace skingen::glyphs {
namespace {

// Maps the unit square onto box.
QTransform unit(const QRectF &box)
{
    // Points are scaled first and moved second. In a box at (10, 20) of 30 x 40 the point (0.5,
    // 0.5) lands on (25, 40).
    return QTransform::fromTranslate(box.left(), box.top()).scale(box.width(), box.height());
}

QPen unitPen(const QRectF &box, const QColor &colour, qreal width)
{
    // The width is a fraction of the shorter side: 0.12 in a 28 x 28 box gives 3.36. Strokes so
    // keep their weight relative to the symbol, and an oblong box does not thicken them.
    QPen pen(colour, width * std::min(box.width(), box.height()));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Maps a unit path onto box and fills it. Unlike the path, outlineWidth is not in unit
// coordinates, and a brush with a gradient must already be placed in the painter's coordinates.
// The pen is dropped if the outline is fully transparent or its width is 0, which is what the
// defaults give.
void fillUnit(QPainter &p, const QRectF &box, const QPainterPath &path, const QBrush &brush,
              const QColor &outline = Qt::transparent, qreal outlineWidth = 0)
{
    const QPainterPath mapped = unit(box).map(path);
    p.save();
    if (outline.alpha() > 0 && outlineWidth > 0)
        p.setPen(QPen(outline, outlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    else
        p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawPath(mapped);
    p.restore();
}

} // namespace

void dress(QPainter &p, const QRectF &box, const QColor &colour)
{
    QPainterPath path;
    path.moveTo(0.38, 0.04);
    path.lineTo(0.44, 0.16);
    path.quadTo(0.50, 0.22, 0.56, 0.16);
    path.lineTo(0.62, 0.04);
    path.lineTo(0.70, 0.08);
    path.lineTo(0.64, 0.36);
    path.quadTo(0.60, 0.42, 0.64, 0.46);
    path.lineTo(0.86, 0.94);
    // The control point lies below the box, but the curve goes only halfway towards it and bottoms
    // out at 0.98.
    path.quadTo(0.50, 1.02, 0.14, 0.94);
    path.lineTo(0.36, 0.46);
    path.quadTo(0.40, 0.42, 0.36, 0.36);
    path.lineTo(0.30, 0.08);
    path.closeSubpath();
    fillUnit(p, box, path, colour);
    // Waist band.
    p.save();
    // Translucent black darkens whatever colour the dress has, so the band needs no colour of its
    // own.
    p.setPen(unitPen(box, QColor(0, 0, 0, 50), 0.05));
    const QTransform t = unit(box);
    p.drawLine(t.map(QPointF(0.37, 0.43)), t.map(QPointF(0.63, 0.43)));
    p.restore();
}

void shirt(QPainter &p, const QRectF &box, const QColor &colour)
{
    QPainterPath body;
    body.moveTo(0.36, 0.06);
    body.lineTo(0.06, 0.22);
    body.lineTo(0.16, 0.44);
    body.lineTo(0.24, 0.40);
    body.lineTo(0.24, 0.96);
    body.lineTo(0.76, 0.96);
    body.lineTo(0.76, 0.40);
    body.lineTo(0.84, 0.44);
    body.lineTo(0.94, 0.22);
    body.lineTo(0.64, 0.06);
    body.quadTo(0.50, 0.16, 0.36, 0.06);
    body.closeSubpath();
    fillUnit(p, box, body, colour);
    // Collar and tie cut out in a darker tone of the background.
    QPainterPath tie;
    tie.moveTo(0.46, 0.14);
    tie.lineTo(0.54, 0.14);
    tie.lineTo(0.56, 0.22);
    tie.lineTo(0.52, 0.24);
    tie.lineTo(0.57, 0.66);
    tie.lineTo(0.50, 0.74);
    tie.lineTo(0.43, 0.66);
    tie.lineTo(0.48, 0.24);
    tie.lineTo(0.44, 0.22);
    tie.closeSubpath();
    // Painted over the shirt, not cut through it. The tie keeps this colour whatever colour the
    // caller passes for the body.
    fillUnit(p, box, tie, QColor(200, 60, 20, 200));
}

void crown(QPainter &p, const QRectF &box, const QColor &fill, const QColor &outline)
{
    QPainterPath path;
    path.moveTo(0.08, 0.30);
    path.lineTo(0.30, 0.52);
    path.lineTo(0.50, 0.14);
    path.lineTo(0.70, 0.52);
    path.lineTo(0.92, 0.30);
    path.lineTo(0.84, 0.80);
    path.lineTo(0.16, 0.80);
    path.closeSubpath();
    QPainterPath band;
    band.addRect(0.16, 0.82, 0.68, 0.10);
    // Outline of 6 percent of the shorter side but at least 1: a 28-pixel box gives 1.68, a
    // 14-pixel one 0.84, raised to 1 so that small crowns keep a clear edge.
    const qreal w = std::max(1.0, std::min(box.width(), box.height()) * 0.06);
    fillUnit(p, box, path, fill, outline, w);
    fillUnit(p, box, band, fill, outline, w);
    // Jewels on the tips.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(fill.lighter(125));
    const QTransform t = unit(box);
    // The radius is not mapped through the unit square, so the jewels stay round in an oblong box.
    // The floor of 0.8 takes effect for boxes under about 11.4.
    const qreal r = std::max(0.8, std::min(box.width(), box.height()) * 0.07);
    // Each jewel is centred 0.04 above its point of the crown. They are drawn last, so they cover
    // the outline there.
    for (const QPointF tip : {QPointF(0.08, 0.26), QPointF(0.50, 0.10), QPointF(0.92, 0.26)})
        p.drawEllipse(t.map(tip), r, r);
    p.restore();
}

void gamepad(QPainter &p, const QRectF &box, const QColor &colour)
{
    QPainterPath pad;
    pad.moveTo(0.26, 0.24);
    pad.lineTo(0.74, 0.24);
    pad.cubicTo(0.92, 0.24, 1.00, 0.56, 0.98, 0.74);
    pad.cubicTo(0.96, 0.90, 0.82, 0.90, 0.74, 0.76);
    pad.lineTo(0.68, 0.66);
    pad.lineTo(0.32, 0.66);
    pad.lineTo(0.26, 0.76);
    pad.cubicTo(0.18, 0.90, 0.04, 0.90, 0.02, 0.74);
    pad.cubicTo(0.00, 0.56, 0.08, 0.24, 0.26, 0.24);
    pad.closeSubpath();
    // Cross and buttons are cut out of the pad.
    QPainterPath holes;
    holes.addRect(0.18, 0.41, 0.16, 0.06);
    holes.addRect(0.23, 0.36, 0.06, 0.16);
    holes.addEllipse(QPointF(0.70, 0.38), 0.045, 0.045);
    holes.addEllipse(QPointF(0.79, 0.47), 0.045, 0.045);
    holes.addEllipse(QPointF(0.61, 0.47), 0.045, 0.045);
    holes.addEllipse(QPointF(0.70, 0.56), 0.045, 0.045);
    // Subtracting the holes leaves the background visible through them, so the pad needs no
    // knowledge of the colour it is drawn on.
    fillUnit(p, box, pad.subtracted(holes), colour);
}

void question(QPainter &p, const QRectF &box, const QColor &colour)
{
    QPainterPath ring;
    ring.addEllipse(QPointF(0.5, 0.5), 0.46, 0.46);
    QPainterPath inner;
    inner.addEllipse(QPointF(0.5, 0.5), 0.37, 0.37);
    // The two circles leave a ring 0.09 thick. It is filled as a shape, while the hook below is a
    // stroke.
    fillUnit(p, box, ring.subtracted(inner), colour);
    p.save();
    const QTransform t = unit(box);
    p.setPen(unitPen(box, colour, 0.10));
    // Without this the open hook would be filled as if its ends were joined, using whatever brush
    // the caller had set.
    p.setBrush(Qt::NoBrush);
    QPainterPath hook;
    hook.moveTo(0.36, 0.38);
    hook.cubicTo(0.36, 0.22, 0.64, 0.22, 0.64, 0.38);
    hook.cubicTo(0.64, 0.50, 0.50, 0.48, 0.50, 0.60);
    p.drawPath(t.map(hook));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Given in the painter's units, so the dot is a true circle even in an oblong box.
    const qreal r = 0.065 * std::min(box.width(), box.height());
    p.drawEllipse(t.map(QPointF(0.50, 0.75)), r, r);
    p.restore();
}

void star(QPainter &p, const QRectF &box, const QColor &fill, const QColor &outline)
{
    QPolygonF points;
    for (int i = 0; i < 10; ++i) {
        // Starts straight up and advances 36 degrees per point. Even points lie on the outer
        // radius and odd ones on the inner, which gives five tips.
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        const qreal radius = (i % 2 == 0) ? 0.50 : 0.21;
        // The centre is at y 0.54 because a star reaches less far down than up: the top tip is at
        // 0.04 and the lower tips at about 0.94, which leaves nearly equal margins.
        points << QPointF(0.5 + radius * std::cos(angle), 0.54 + radius * std::sin(angle));
    }
    QPainterPath path;
    path.addPolygon(points);
    path.closeSubpath();
    fillUnit(p, box, path, fill, outline, std::max(1.0, std::min(box.width(), box.height()) * 0.05));
}

void house(QPainter &p, const QRectF &box, const QColor &colour)
{
    QPainterPath roof;
    roof.moveTo(0.50, 0.06);
    roof.lineTo(0.98, 0.48);
    roof.lineTo(0.88, 0.56);
    roof.lineTo(0.50, 0.22);
    roof.lineTo(0.12, 0.56);
    roof.lineTo(0.02, 0.48);
    roof.closeSubpath();
    QPainterPath walls;
    walls.moveTo(0.50, 0.30);
    walls.lineTo(0.82, 0.58);
    walls.lineTo(0.82, 0.96);
    walls.lineTo(0.18, 0.96);
    // The wall outline starts at y 0.30, below the inner edge of the roof at 0.22, which leaves a
    // gap that separates the two.
    walls.lineTo(0.18, 0.58);
    walls.closeSubpath();
    QPainterPath door;
    door.addRoundedRect(QRectF(0.41, 0.64, 0.18, 0.32), 0.04, 0.04);
    QPainterPath chimney;
    chimney.addRect(0.70, 0.12, 0.10, 0.22);
    // All parts are joined into one path and filled once. Filled one by one, overlapping parts
    // would show darker with a translucent colour such as that of the toolbar's icon shadow.
    fillUnit(p, box, roof.united(walls.subtracted(door)).united(chimney.subtracted(walls)), colour);
}

void power(QPainter &p, const QRectF &box, const QColor &colour)
{
    p.save();
    const QTransform t = unit(box);
    p.setPen(unitPen(box, colour, 0.12));
    p.setBrush(Qt::NoBrush);
    // Mapped before drawing, so the arc follows the proportions of the box while the pen keeps an
    // even width.
    const QRectF arc = t.mapRect(QRectF(0.12, 0.14, 0.76, 0.76));
    p.drawArc(arc, 120 * 16, -240 * 16);
    p.drawLine(t.map(QPointF(0.5, 0.06)), t.map(QPointF(0.5, 0.46)));
    p.restore();
}

void magnifier(QPainter &p, const QRectF &box, const QColor &colour)
{
    p.save();
    const QTransform t = unit(box);
    p.setPen(unitPen(box, colour, 0.14));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(t.mapRect(QRectF(0.08, 0.08, 0.56, 0.56)));
    // The handle is thicker than the lens rim. It starts just outside the circle, and its round
    // cap overlaps the rim, so no gap shows.
    p.setPen(unitPen(box, colour, 0.20));
    p.drawLine(t.map(QPointF(0.60, 0.60)), t.map(QPointF(0.88, 0.88)));
    p.restore();
}

void backArrow(QPainter &p, const QRectF &box, const QColor &colour)
{
    // The tip is at the left and the shape mirrors about y 0.50. The shaft takes the middle third
    // of the height.
    QPainterPath path;
    path.moveTo(0.04, 0.50);
    path.lineTo(0.46, 0.10);
    path.lineTo(0.46, 0.34);
    path.lineTo(0.96, 0.34);
    path.lineTo(0.96, 0.66);
    path.lineTo(0.46, 0.66);
    path.lineTo(0.46, 0.90);
    path.closeSubpath();
    fillUnit(p, box, path, colour);
}

void sortArrows(QPainter &p, const QRectF &box, const QColor &colour)
{
    QPainterPath up;
    up.moveTo(0.50, 0.02);
    up.lineTo(0.96, 0.42);
    up.lineTo(0.04, 0.42);
    up.closeSubpath();
    QPainterPath down;
    down.moveTo(0.04, 0.58);
    down.lineTo(0.96, 0.58);
    down.lineTo(0.50, 0.98);
    down.closeSubpath();
    fillUnit(p, box, up, colour);
    QColor faded = colour;
    // Multiplies the alpha instead of setting it, so a colour that is already translucent fades in
    // proportion. An opaque colour ends up at 0.55, which makes the upper arrow stand out.
    faded.setAlphaF(colour.alphaF() * 0.55);
    fillUnit(p, box, down, faded);
}

void heart(QPainter &p, const QRectF &box, const QColor &fill, const QColor &outline)
{
    QPainterPath path;
    path.moveTo(0.50, 0.94);
    path.cubicTo(0.10, 0.66, -0.02, 0.42, 0.06, 0.24);
    path.cubicTo(0.14, 0.04, 0.42, 0.02, 0.50, 0.24);
    path.cubicTo(0.58, 0.02, 0.86, 0.04, 0.94, 0.24);
    path.cubicTo(1.02, 0.42, 0.90, 0.66, 0.50, 0.94);
    path.closeSubpath();
    // The gradient is not mapped by fillUnit, so its centre is mapped here and its radius scaled
    // by the box width. In a 14-pixel cell the light spot lies 4.76 from the left and fades out
    // over 9.8.
    QRadialGradient shade(unit(box).map(QPointF(0.34, 0.30)), box.width() * 0.7);
    shade.setColorAt(0.0, fill.lighter(140));
    shade.setColorAt(1.0, fill);
    fillUnit(p, box, path, shade, outline, 1.0);
}

void diamond(QPainter &p, const QRectF &box, const QColor &fill, const QColor &outline)
{
    QPainterPath outer;
    outer.moveTo(0.26, 0.10);
    outer.lineTo(0.74, 0.10);
    outer.lineTo(0.98, 0.38);
    outer.lineTo(0.50, 0.96);
    outer.lineTo(0.02, 0.38);
    outer.closeSubpath();
    fillUnit(p, box, outer, fill, outline, 1.0);
    // Facets: a lighter crown and a highlight.
    QPainterPath top;
    top.moveTo(0.26, 0.10);
    top.lineTo(0.74, 0.10);
    top.lineTo(0.98, 0.38);
    top.lineTo(0.02, 0.38);
    top.closeSubpath();
    // Drawn after the outlined body and without an outline, so it lies over the inner half of the
    // outline along the upper edges.
    fillUnit(p, box, top, fill.lighter(135));
    QPainterPath shine;
    shine.moveTo(0.30, 0.38);
    shine.lineTo(0.50, 0.90);
    shine.lineTo(0.44, 0.38);
    shine.closeSubpath();
    fillUnit(p, box, shine, QColor(255, 255, 255, 120));
}

void picture(QPainter &p, const QRectF &box, const QColor &colour)
{
    QPainterPath frame;
    frame.addRoundedRect(QRectF(0.02, 0.10, 0.96, 0.80), 0.08, 0.08);
    QPainterPath inner;
    // The hills below rest on the lower edge of this opening, y 0.82, and span its full width from
    // 0.10 to 0.90. Changing the opening means moving them too.
    inner.addRect(0.10, 0.18, 0.80, 0.64);
    fillUnit(p, box, frame.subtracted(inner), colour);
    QPainterPath hills;
    hills.moveTo(0.10, 0.82);
    hills.lineTo(0.36, 0.46);
    hills.lineTo(0.54, 0.68);
    hills.lineTo(0.66, 0.56);
    hills.lineTo(0.90, 0.82);
    hills.closeSubpath();
    fillUnit(p, box, hills, colour);
    QPainterPath sun;
    sun.addEllipse(QPointF(0.72, 0.34), 0.07, 0.07);
    fillUnit(p, box, sun, colour);
}

void listLines(QPainter &p, const QRectF &box, const QColor &colour)
{
    QPainterPath path;
    // Three rows 0.30 apart, each a small square followed by a bar. The last ends at y 0.88, so
    // the group sits slightly high in its box.
    for (const qreal y : {0.14, 0.44, 0.74}) {
        path.addRoundedRect(QRectF(0.0, y, 0.16, 0.14), 0.03, 0.03);
        path.addRoundedRect(QRectF(0.26, y, 0.74, 0.14), 0.03, 0.03);
    }
    fillUnit(p, box, path, colour);
}

void bag(QPainter &p, const QRectF &box, const QColor &fill, const QColor &handle)
{
    p.save();
    const QTransform t = unit(box);
    p.setPen(unitPen(box, handle, 0.08));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, counted anticlockwise from the right. From 0 over 180
    // degrees this draws the upper half of the ellipse, which ends at y 0.26, just above the bag's
    // edge at 0.30.
    p.drawArc(t.mapRect(QRectF(0.30, 0.04, 0.40, 0.44)), 0, 180 * 16);
    p.restore();
    QPainterPath body;
    body.moveTo(0.12, 0.30);
    body.lineTo(0.88, 0.30);
    body.lineTo(0.96, 0.96);
    body.lineTo(0.04, 0.96);
    body.closeSubpath();
    fillUnit(p, box, body, fill);
    QPainterPath fold;
    fold.addRect(0.12, 0.30, 0.76, 0.08);
    // Translucent black shades the top strip of the bag in any fill colour. It has to come after
    // the body, which would cover it.
    fillUnit(p, box, fold, QColor(0, 0, 0, 40));
}

} // namespace skingen::glyphs

} // namespace mirelo
