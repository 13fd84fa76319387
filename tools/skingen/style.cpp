/*
 * Supplies the fonts, blank canvases, gradients and caption drawing used to paint pictures in one
 * common look. The functions stand alone, except that captionFont asks captionFamily for the
 * family, which is looked up once and then kept. Gradients are in the painter's own coordinates,
 * so callers pass positions that match their canvas.
 */
#include "style.h"

#include <QFontDatabase>

namespace mirelo {

namespace skingen {

QString captionFamily()
{
    // Runs on the first call only. The font database needs a QGuiApplication, so one must exist by
    // then.
    static const QString family = [] {
        const QString wanted = QStringLiteral("WenQuanYi Zen Hei");
        if (QFontDatabase::families().contains(wanted))
            return wanted;
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QFont captionFont(int pixelSize, bool bold)
{
    QFont font(captionFamily());
    // Pixels rather than points, so the text size does not depend on the screen's resolution.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

QImage opaqueCanvas(int width, int height, const QColor &fill)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

QImage transparentCanvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the fill is required.
    image.fill(Qt::transparent);
    return image;
}

void prepare(QPainter &painter)
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
}

QLinearGradient verticalGradient(qreal top, qreal bottom, std::initializer_list<QColor> stops)
{
    QLinearGradient gradient(0, top, 0, bottom);
    const int count = int(stops.size());
    int i = 0;
    for (const QColor &colour : stops) {
        // Three stops land at 0, 0.5 and 1. A single stop goes to 0, which avoids dividing by
        // zero.
        gradient.setColorAt(count == 1 ? 0.0 : qreal(i) / (count - 1), colour);
        ++i;
    }
    return gradient;
}

QLinearGradient toolbarGradient(qreal offsetY)
{
    // offsetY is how far the canvas top lies below the band's top: with 10 the gradient runs from
    // -10 to 56, so row 0 gets the colour of band row 10.
    QLinearGradient gradient(0, -offsetY, 0, 66 - offsetY);
    gradient.setColorAt(0.0, QColor(255, 150, 78));
    gradient.setColorAt(0.48, QColor(255, 112, 36));
    gradient.setColorAt(0.52, QColor(250, 98, 28));
    gradient.setColorAt(1.0, QColor(222, 64, 22));
    return gradient;
}

QLinearGradient sortBarGradient(qreal offsetY)
{
    QLinearGradient gradient(0, -offsetY, 0, 25 - offsetY);
    gradient.setColorAt(0.0, QColor(255, 255, 255));
    gradient.setColorAt(1.0, QColor(250, 234, 220));
    return gradient;
}

void drawCaption(QPainter &painter, const QRectF &box, const QString &text, const QFont &font,
                 const QColor &colour, bool shadow, Qt::Alignment align)
{
    painter.save();
    painter.setFont(font);
    // The shadow is drawn first so that the caption covers it.
    if (shadow) {
        painter.setPen(QColor(90, 30, 0, 110));
        painter.drawText(box.translated(0, 1), int(align), text);
    }
    painter.setPen(colour);
    painter.drawText(box, int(align), text);
    painter.restore();
}

} // namespace skingen

} // namespace mirelo
