#include "picture_decoder.h"

#include "jpeg_check.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

QImage decodePicture(const QByteArray &bytes, const PictureFetchLimits &limits, const QSize &scaledTo)
{
    QSize frame;
    if (bytes.size() > limits.maxPictureBytes || !jpegPictureReads(bytes, limits.maxScans, &frame))
        return QImage();
    if (frame.width() > limits.maxPictureSide || frame.height() > limits.maxPictureSide)
        return QImage();
    QElapsedTimer clock;
    clock.start();
    QByteArray data = bytes; // shared, not copied
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "JPEG");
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
    if (path.isEmpty() || !ReadBoundedFile(path, limits.maxPictureBytes, bytes))
        return QImage();
    return decodePicture(bytes, limits, scaledTo);
}
