/*
 * Paints two kinds of small picture from code alone: the frames of a loading animation that can
 * repeat without a jump, and a strip of credit symbols. Each loading frame is painted from scratch
 * on a new opaque canvas, and the frame number alone sets the spoke brightness and the highlight
 * position, so no state carries over between frames. The credit icon starts from a transparent
 * canvas and leaves the symbol shapes to the glyph functions.
 */
#include "animated.h"

#include "glyphs.h"
#include "style.h"

#include <cmath>

namespace mirelo {

namespace skingen {

QList<GifFrame> loadingFrames()
{
    constexpr int frameCount = 12;
    constexpr int spokes = 12;
    QList<GifFrame> frames;
    for (int f = 0; f < frameCount; ++f) {
        QImage image = opaqueCanvas(197, 47, colours::White);
        QPainter p(&image);
        prepare(p);
        p.setPen(QPen(QColor(245, 214, 192), 1.0));
        p.setBrush(verticalGradient(0, 47, {QColor(255, 255, 255), QColor(255, 246, 238)}));
        p.drawRoundedRect(QRectF(0.5, 0.5, 196, 46), 5, 5);

        // Spinner: the brightest spoke moves one step per frame.
        const QPointF centre(25, 23.5);
        for (int s = 0; s < spokes; ++s) {
            // Adding spokes keeps the remainder from going negative: at f 0 and s 3 the age is 9.
            const int age = (f - s + spokes) % spokes; // 0 = the leading spoke
            const qreal angle = 2 * M_PI * s / spokes - M_PI / 2;
            QColor c = colours::Orange;
            // Alpha falls from 255 at age 0 to 57 at age 11, so the oldest spoke stays faintly
            // visible.
            c.setAlpha(255 - age * 18);
            p.setPen(QPen(c, 3.0, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(centre + QPointF(std::cos(angle), std::sin(angle)) * 6,
                       centre + QPointF(std::cos(angle), std::sin(angle)) * 12);
        }

        drawCaption(p, QRectF(46, 7, 140, 20), QStringLiteral("正在加载…"), captionFont(14, true),
                    QColor(206, 74, 20), false, Qt::AlignLeft | Qt::AlignVCenter);

        // Track with a highlight that slides from left to right and wraps.
        const QRectF track(47, 31, 136, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(252, 226, 206));
        p.drawRoundedRect(track, 3, 3);
        p.save();
        p.setClipRect(track);
        const qreal segment = 40;
        // Runs from x 7, one segment left of the track, and would reach the track's right end,
        // 183, at f 12. Frame 0 takes that place, so the wrap happens while the highlight is
        // clipped away.
        const qreal x = track.left() - segment + (track.width() + segment) * f / frameCount;
        QLinearGradient glow(x, 0, x + segment, 0);
        glow.setColorAt(0.0, QColor(255, 150, 80, 0));
        glow.setColorAt(0.5, colours::Orange);
        glow.setColorAt(1.0, QColor(255, 150, 80, 0));
        p.setBrush(glow);
        p.drawRoundedRect(QRectF(x, track.top(), segment, track.height()), 3, 3);
        p.restore();
        p.end();
        frames << GifFrame{image, 8};
    }
    return frames;
}

QImage creditIcon(int level)
{
    // Level 7 gives count 2 and kind 1: two diamonds.
    const int count = (level - 1) % 5 + 1;
    const int kind = (level - 1) / 5; // 0 hearts, 1 diamonds, 2 blue crowns, 3 golden crowns
    QImage image = transparentCanvas(count * 16, 16);
    QPainter p(&image);
    prepare(p);
    for (int i = 0; i < count; ++i) {
        const QRectF cell(i * 16 + 1, 1, 14, 14);
        switch (kind) {
        case 0: glyphs::heart(p, cell, QColor(232, 40, 40), QColor(170, 20, 20)); break;
        case 1: glyphs::diamond(p, cell, QColor(44, 132, 236), QColor(20, 80, 170)); break;
        case 2: glyphs::crown(p, cell, QColor(52, 110, 214), QColor(22, 62, 150)); break;
        default: glyphs::crown(p, cell, QColor(255, 196, 30), QColor(190, 110, 0)); break;
        }
    }
    return image;
}

} // namespace skingen

} // namespace mirelo
