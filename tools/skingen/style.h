#pragma once

// The look shared by every picture of the default skin: a warm orange theme
// with white captions, one caption font, and small painting helpers.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace mirelo {

namespace skingen {

namespace colours {
inline const QColor Orange{255, 106, 26};
inline const QColor OrangeLight{255, 150, 80};
inline const QColor OrangeDeep{226, 66, 24};
inline const QColor OrangeDark{176, 48, 14};
inline const QColor Cream{255, 246, 238};
inline const QColor Peach{255, 226, 204};
inline const QColor Gold{255, 206, 64};
inline const QColor Ink{92, 44, 18};
inline const QColor White{255, 255, 255};
// Background of the window's panels, shown in the corners of rounded buttons.
inline const QColor Panel{255, 255, 255};
} // namespace colours

// Family used for every caption; falls back to the default sans-serif when
// the Chinese font is not installed.
QString captionFamily();
QFont captionFont(int pixelSize, bool bold = false);

// Opaque canvas (BMP/JPEG entries) or transparent one (PNG/GIF entries).
QImage opaqueCanvas(int width, int height, const QColor &fill);
QImage transparentCanvas(int width, int height);

// Antialiasing for shapes, text and scaled pictures.
void prepare(QPainter &painter);

// Vertical gradient over [top, bottom] with evenly spread colour stops.
QLinearGradient verticalGradient(qreal top, qreal bottom, std::initializer_list<QColor> stops);

// The toolbar's base gradient for a 66-pixel band; toolbar buttons paint the
// same band below themselves so that their normal state blends in.
QLinearGradient toolbarGradient(qreal offsetY);
// The sort bar's base gradient for a 25-pixel band, likewise.
QLinearGradient sortBarGradient(qreal offsetY);

// Centred caption, optionally with a soft dark shadow one pixel below.
void drawCaption(QPainter &painter, const QRectF &box, const QString &text, const QFont &font,
                 const QColor &colour, bool shadow = false, Qt::Alignment align = Qt::AlignCenter);

} // namespace skingen

} // namespace mirelo
