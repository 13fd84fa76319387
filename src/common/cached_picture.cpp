#include "common/cached_picture.h"

#include "client/jpeg_check.h"
#include "client/read_bounded.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirelo {

QImage readCachedPicture(const QString &path, const PictureFetchLimits &limits, const char *format,
                         const QSize &scaledTo, const QRect &clip)
{
    QByteArray bytes;
    if (path.isEmpty() || !readBoundedFile(path, limits.maxPictureBytes, bytes))
        return QImage();
    // A JPEG with more scans than a real encoder writes would hold its reader
    // for seconds: it is not decoded.
    if (bytes.startsWith("\xff\xd8") && !jpegPictureReads(bytes, limits.maxScans, nullptr, limits.maxScanPixels))
        return QImage();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format ? QByteArray(format) : QByteArray());
    reader.setDecideFormatFromContent(format == nullptr);
    // The header's size, before anything is decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > limits.maxPictureSide || size.height() > limits.maxPictureSide)
        return QImage();
    if (scaledTo.isValid())
        reader.setScaledSize(scaledTo);
    if (clip.isValid()) {
        const QRect part = clip.intersected(QRect(QPoint(0, 0), size));
        if (part.isEmpty())
            return QImage();
        reader.setClipRect(part);
    }
    return reader.read();
}

} // namespace mirelo
