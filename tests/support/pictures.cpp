#include "pictures.h"

#include <QBuffer>
#include <QImage>

namespace testsupport {

QByteArray MakeJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return out;
}

QByteArray JpegClaiming(int width, int height, int bytes)
{
    // Noise grows the file: a side of about sqrt(bytes / 2) makes about bytes.
    int side = 8;
    QByteArray out;
    for (;;) {
        QImage image(side, side, QImage::Format_RGB32);
        quint32 state = 12345;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                state = state * 1664525u + 1013904223u;
                image.setPixel(x, y, state | 0xff000000u);
            }
        }
        out.clear();
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 90);
        if (out.size() >= bytes || side >= 512)
            break;
        side += 8;
    }
    // The baseline frame header: FF C0, length, precision, height, width.
    const qsizetype sof = out.indexOf(QByteArray("\xff\xc0", 2));
    if (sof < 0)
        return QByteArray();
    out[sof + 5] = char(height >> 8);
    out[sof + 6] = char(height & 0xff);
    out[sof + 7] = char(width >> 8);
    out[sof + 8] = char(width & 0xff);
    return out;
}

QByteArray WithJunkTail(const QByteArray &jpeg, qint64 size)
{
    QByteArray out = jpeg;
    out.reserve(qsizetype(size));
    quint32 state = 99;
    while (out.size() < size) {
        state = state * 1664525u + 1013904223u;
        out.append(char(state >> 24));
    }
    return out;
}

} // namespace testsupport
