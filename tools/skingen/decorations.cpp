/*
 * Paints the fixed pictures of the skin: bar backgrounds, the selected row, the category header, a
 * placeholder and a small marker. Each function takes no input and returns a new image. Gradients
 * go down first, then single-pixel edge lines over their outer rows, then glyphs and text, so
 * moving an edge line above the gradient would hide it. Only the marker has a transparent canvas.
 */
#include "decorations.h"

#include "glyphs.h"
#include "style.h"

namespace mirelo {

namespace skingen {

QImage toolbarBackground()
{
    QImage image = opaqueCanvas(900, 66, colours::Orange);
    QPainter p(&image);
    prepare(p);
    p.fillRect(image.rect(), toolbarGradient(0));
    // Light top edge and a dark bottom edge separate the bar from the window.
    p.fillRect(QRect(0, 0, 900, 1), QColor(255, 190, 140));
    // Row 65 is the last one of the 66-pixel bar.
    p.fillRect(QRect(0, 65, 900, 1), QColor(170, 44, 10));

    // Soft bubbles behind the wordmark, kept right of the buttons (x >= 660).
    p.setPen(Qt::NoPen);
    // Centre, radius and alpha of each bubble. The leftmost reaches x 664, and some run past the
    // top or bottom, where the canvas cuts them: the one at y 62 with radius 30 would extend to
    // 92. Low alphas, 14 to 22 of 255, keep the text readable.
    const struct { qreal x, y, r; int alpha; } bubbles[] = {
        {690, 58, 26, 18}, {742, 6, 18, 16}, {860, 62, 30, 20}, {884, 10, 16, 22}, {812, 70, 20, 14}, {716, 20, 9, 18},
    };
    for (const auto &b : bubbles) {
        p.setBrush(QColor(255, 255, 255, b.alpha));
        p.drawEllipse(QPointF(b.x, b.y), b.r, b.r);
    }
    // A faint divider between buttons and wordmark.
    p.fillRect(QRectF(672, 12, 1, 42), QColor(255, 255, 255, 60));
    // A dark line right beside the light one makes the divider look engraved.
    p.fillRect(QRectF(673, 12, 1, 42), QColor(150, 40, 0, 50));

    glyphs::bag(p, QRectF(698, 14, 30, 34), colours::Gold, QColor(255, 240, 200));
    // Box and bag share the centre x 713, so the letter must move with the bag. It is drawn after
    // the bag, which would otherwise cover it.
    drawCaption(p, QRectF(707, 24, 12, 16), QStringLiteral("M"), captionFont(12, true), colours::OrangeDeep);

    QFont wordmark = captionFont(34, true);
    wordmark.setItalic(true);
    wordmark.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    drawCaption(p, QRectF(738, 4, 150, 40), QStringLiteral("Mirelo"), wordmark, colours::White, true,
                Qt::AlignLeft | Qt::AlignVCenter);
    drawCaption(p, QRectF(741, 42, 150, 16), QStringLiteral("米罗导购 · 好货省心选"), captionFont(11),
                QColor(255, 236, 214), false, Qt::AlignLeft | Qt::AlignVCenter);
    return image;
}

QImage sortBarBackground()
{
    QImage image = opaqueCanvas(700, 25, colours::White);
    QPainter p(&image);
    p.fillRect(image.rect(), sortBarGradient(0));
    p.fillRect(QRect(0, 24, 700, 1), QColor(232, 196, 170));
    p.fillRect(QRect(0, 0, 700, 1), QColor(255, 255, 255));
    return image;
}

QImage selectedRowBackground()
{
    // The colours change only from top to bottom, so stretching the 16-pixel width over a row
    // leaves the look unchanged.
    QImage image = opaqueCanvas(16, 84, colours::White);
    QPainter p(&image);
    p.fillRect(image.rect(), verticalGradient(0, 84, {QColor(238, 248, 255), QColor(214, 238, 255), QColor(187, 228, 255)}));
    p.fillRect(QRect(0, 0, 16, 1), QColor(140, 200, 240));
    p.fillRect(QRect(0, 83, 16, 1), QColor(120, 184, 230));
    return image;
}

QImage categoryHeader()
{
    QImage image = opaqueCanvas(203, 24, colours::Orange);
    QPainter p(&image);
    prepare(p);
    p.fillRect(image.rect(), verticalGradient(0, 24, {QColor(255, 146, 72), QColor(250, 104, 32), QColor(230, 76, 24)}));
    p.fillRect(QRect(0, 0, 203, 1), QColor(255, 186, 130));
    p.fillRect(QRect(0, 23, 203, 1), QColor(176, 48, 14));
    glyphs::listLines(p, QRectF(10, 6, 13, 12), colours::White);
    drawCaption(p, QRectF(30, 0, 120, 24), QStringLiteral("商品分类"), captionFont(13, true), colours::White, true,
                Qt::AlignLeft | Qt::AlignVCenter);
    return image;
}

QImage picturePlaceholder()
{
    QImage image = opaqueCanvas(80, 80, colours::White);
    QPainter p(&image);
    prepare(p);
    p.setPen(QPen(QColor(236, 222, 210), 1.0));
    p.setBrush(verticalGradient(0, 80, {QColor(255, 251, 247), QColor(250, 240, 232)}));
    p.drawRoundedRect(QRectF(0.5, 0.5, 79, 79), 5, 5);
    // Spans x 22 to 58, centred on 40, and ends at y 46, leaving 4 pixels above the caption box.
    glyphs::picture(p, QRectF(22, 14, 36, 32), QColor(240, 196, 164));
    drawCaption(p, QRectF(0, 50, 80, 18), QStringLiteral("暂无图片"), captionFont(12), QColor(196, 150, 120));
    return image;
}

QImage categoryMarker()
{
    QImage image = transparentCanvas(7, 9);
    QPainter p(&image);
    prepare(p);
    p.setPen(Qt::NoPen);
    p.setBrush(colours::OrangeDeep);
    // A triangle pointing right, with its tip at y 4.5, half of the 9-pixel height.
    const QPointF points[] = {QPointF(1, 0.5), QPointF(6.5, 4.5), QPointF(1, 8.5)};
    p.drawPolygon(points, 3);
    return image;
}

} // namespace skingen

} // namespace mirelo
