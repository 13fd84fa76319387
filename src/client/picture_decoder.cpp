/*
 * Turns JPEG bytes into an image; the file variant only reads the bytes and hands them on, so both
 * take the same checks, and every failure returns a null image.
 */
#include "client/picture_decoder.h"

#include "client/jpeg_check.h"
#include "client/read_bounded.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirelo {

QImage decodePicture(const QByteArray &bytes, const PictureFetchLimits &limits, const QSize &scaledTo)
{
    QSize frame;
    if (bytes.size() > limits.maxPictureBytes || !jpegPictureReads(bytes, limits.maxScans, &frame, limits.maxScanPixels))
        return QImage();
    if (frame.width() > limits.maxPictureSide || frame.height() > limits.maxPictureSide)
        return QImage();
    // Read only after the decode returns: a slow decode runs to its end and just its result is
    // dropped.
    QElapsedTimer clock;
    clock.start();
    QByteArray data = bytes; // shared, not copied
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "JPEG");
    // With detection off, only the JPEG handler is tried, whatever the bytes look like.
    reader.setDecideFormatFromContent(false);
    if (scaledTo.isValid())
        reader.setScaledSize(scaledTo);
    QImage picture = reader.read();
    // The checks above bound the work; this catches what they let through.
    if (limits.decodeBudgetMs > 0 && clock.elapsed() > limits.decodeBudgetMs)
        return QImage();
    return picture;
}

QImage decodePictureFile(const QString &path, const PictureFetchLimits &limits, const QSize &scaledTo)
{
    QByteArray bytes;
    // pictureCacheFile gives an empty path for an unsafe id.
    if (path.isEmpty() || !readBoundedFile(path, limits.maxPictureBytes, bytes))
        return QImage();
    return decodePicture(bytes, limits, scaledTo);
}

} // namespace mirelo
