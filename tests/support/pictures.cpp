/*
 * Encodes small QImage pictures to JPEG in memory, then edits the encoded bytes for what the
 * encoder will not produce: other dimensions in the frame header, filler after the picture, or a
 * repeated scan. Noise and filler come from fixed seeds, so they do not vary between runs. The two
 * builders that search the encoded bytes return an empty array when they do not find what they
 * need.
 */
#include "pictures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QList>

namespace mirelo {

namespace testsupport {

QByteArray makeJpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return out;
}

QByteArray jpegClaiming(int width, int height, int bytes)
{
    // Noise grows the file: a side of about sqrt(bytes / 2) makes about bytes.
    int side = 8;
    QByteArray out;
    for (;;) {
        QImage image(side, side, QImage::Format_RGB32);
        // Seeded anew each round, so a given side always has the same noise.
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
        // At side 512 the loop ends even if the file is still shorter than bytes.
        if (out.size() >= bytes || side >= 512)
            break;
        side += 8;
    }
    // The baseline frame header: FF C0, length, precision, height, width.
    const qsizetype sof = out.indexOf(QByteArray("\xff\xc0", 2));
    if (sof < 0)
        return QByteArray();
    // Both numbers are 16-bit, high byte first: height 5000 is 0x1388, stored as 0x13, 0x88.
    // Higher bits are dropped.
    out[sof + 5] = char(height >> 8);
    out[sof + 6] = char(height & 0xff);
    out[sof + 7] = char(width >> 8);
    out[sof + 8] = char(width & 0xff);
    return out;
}

QByteArray withJunkTail(const QByteArray &jpeg, qint64 size)
{
    QByteArray out = jpeg;
    out.reserve(qsizetype(size));
    quint32 state = 99;
    // A jpeg already of this size or larger comes back uncut.
    while (out.size() < size) {
        state = state * 1664525u + 1013904223u;
        out.append(char(state >> 24));
    }
    return out;
}

QByteArray progressiveJpegWithScans(int side, int scans)
{
    // One flat colour: the refinement scans are a few bytes each, so the
    // file stays small however many scans it holds.
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(50);
    if (!writer.write(image))
        return QByteArray();
    // The start of every scan, and the end of the picture.
    const auto *p = reinterpret_cast<const unsigned char *>(jpeg.constData());
    const qsizetype n = jpeg.size();
    QList<qsizetype> scanStarts;
    qsizetype end = -1;
    // Steps over the start-of-image marker, which has no length field.
    qsizetype at = 2;
    while (at + 1 < n) {
        if (p[at] != 0xFF) {
            ++at;
            continue;
        }
        const unsigned char marker = p[at + 1];
        // Stuffed zeros and restart markers carry no length either. After a fill byte only one
        // step is taken, as the second FF may begin a marker.
        if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7)) {
            at += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (marker == 0xD9) {
            end = at;
            break;
        }
        if (marker == 0xDA)
            scanStarts << at;
        // The length counts its own two bytes but not the marker: 00 0C moves on by 14.
        const qsizetype length = (p[at + 2] << 8) | p[at + 3];
        at += 2 + length;
    }
    // Scans can only be added, so an encoder that already wrote more than asked gives an empty
    // result.
    if (end < 0 || scanStarts.isEmpty() || scanStarts.size() > scans)
        return QByteArray();
    const QByteArray lastScan = jpeg.mid(scanStarts.last(), end - scanStarts.last());
    QByteArray out = jpeg.left(end);
    out.reserve(out.size() + lastScan.size() * (scans - scanStarts.size()) + 2);
    // With 10 scans written and 100 asked for, 90 copies follow, placed before the end marker
    // because decoding stops there.
    for (qsizetype i = scanStarts.size(); i < scans; ++i)
        out += lastScan;
    out += "\xff\xd9";
    return out;
}

} // namespace testsupport

} // namespace mirelo
