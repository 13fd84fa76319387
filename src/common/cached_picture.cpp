#include "cached_picture.h"

#include "jpeg_check.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole file, read once: the size test and the decoding see the same bytes.
bool ReadBoundedFile(const QString &path, qint64 maxBytes, QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= maxBytes;
    if (ok) {
        bytes.resize(qsizetype(status.st_size));
        qsizetype done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += n > 0 ? n : 0;
        }
    }
    ::close(fd);
    return ok;
}

} // namespace

QImage readCachedPicture(const QString &path, const PictureFetchLimits &limits, const char *format,
                         const QSize &scaledTo, const QRect &clip)
{
    QByteArray bytes;
    if (path.isEmpty() || !ReadBoundedFile(path, limits.maxPictureBytes, bytes))
        return QImage();
    // A JPEG with more scans than a real encoder writes would hold its reader
    // for seconds: it is not decoded.
    if (bytes.startsWith("\xff\xd8") && !jpegPictureReads(bytes, limits.maxScans))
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
