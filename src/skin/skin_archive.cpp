// The skin archive reader over libzip. Any failure of a single entry is
// reported as false, never raised: a missing picture just leaves its control
// without one.

#include "skin/skin_archive.h"

#include "cipher/exception.h"
#include "skin/skin_batch.h"
#include "skin/skin_entry.h"

#include <build_settings.h>

#include <QImageReader>
#include <QThread>
#include <algorithm>
#include <zip.h>

namespace mirelo {

SkinArchive::SkinArchive(const QString &archiveFile) : SkinArchive(archiveFile, BuildSettings::SkinPassword()) {}

SkinArchive::SkinArchive(const QString &archiveFile, const std::string &password)
    : m_fileName(archiveFile), m_password(password)
{
    QString reason;
    m_archive = skinentry::openArchive(archiveFile, m_password, &reason);
    if (!m_archive)
        throw Exception(QStringLiteral("Cannot open the skin archive \"%1\": %2").arg(archiveFile, reason));
}

SkinArchive::~SkinArchive()
{
    m_prefetched.reset();
    if (m_archive)
        zip_discard(m_archive); // opened read-only: nothing to write back
}

bool SkinArchive::readBytes(const QString &entry, QByteArray &bytes) const
{
    if (m_prefetched && m_prefetched->take(entry, bytes))
        return true;
    return skinentry::read(m_archive, m_password, entry, bytes);
}

namespace {

int readerThreads()
{
    return std::max(QThread::idealThreadCount(), 1);
}

} // namespace

QHash<QString, QByteArray> SkinArchive::readEntries(const QStringList &entries) const
{
    SkinBatch batch(m_fileName, m_password, entries, readerThreads(), MaxBatchBytes);
    QHash<QString, QByteArray> result;
    for (const QString &name : entries) {
        QByteArray bytes;
        if (batch.take(name, bytes))
            result.insert(name, std::move(bytes));
    }
    return result;
}

void SkinArchive::prefetchOnce(const QStringList &entries, std::function<void()> settled)
{
    m_prefetched.reset(); // a batch still running is stopped first
    m_prefetched = std::make_unique<SkinBatch>(m_fileName, m_password, entries, readerThreads(), MaxBatchBytes,
                                               std::move(settled));
}

std::unique_ptr<SkinBatch> SkinArchive::prefetch(const QString &archiveFile, const QStringList &entries)
{
    return std::make_unique<SkinBatch>(archiveFile, BuildSettings::SkinPassword(), entries, readerThreads(),
                                       MaxBatchBytes);
}

void SkinArchive::adoptPrefetched(std::unique_ptr<SkinBatch> batch)
{
    m_prefetched = std::move(batch); // a batch still running is stopped first
}

void SkinArchive::dropPrefetched()
{
    m_prefetched.reset();
}

qsizetype SkinArchive::prefetchedCount() const
{
    return m_prefetched ? m_prefetched->held() : 0;
}

bool SkinArchive::isPrefetchSettled(const QString &entry) const
{
    return !m_prefetched || m_prefetched->isSettled(entry);
}

bool SkinArchive::readEntry(const QString &name, QBuffer &stream) const
{
    QByteArray bytes;
    if (!readBytes(name, bytes))
        return false;
    if (!stream.isOpen() && !stream.open(QIODevice::ReadWrite))
        return false;
    if (stream.write(bytes) != bytes.size())
        return false;
    return stream.seek(0);
}

namespace {

// Reads bytes as a picture of the named format only. Qt's readers otherwise
// ask every image plugin installed whether it reads the format, which loads
// them all (a dozen libraries with theirs) for pictures that are GIF, JPEG,
// PNG or BMP. size: the size the header claims, nothing decoded.
bool readAs(const QByteArray &bytes, const char *format, QSize *size, QImage *picture)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    if (size)
        *size = reader.size();
    if (picture)
        return reader.read(picture);
    return true;
}

// The size a picture's header claims; invalid when it cannot be read.
QSize claimedSize(const QByteArray &bytes, const char *format)
{
    QSize size;
    readAs(bytes, format, &size, nullptr);
    return size;
}

} // namespace

bool SkinArchive::pictureWithinBounds(const QByteArray &bytes, const char *format)
{
    // Only the header is read: a few kilobytes of RLE bitmap can claim a
    // picture of gigabytes.
    const QSize size = claimedSize(bytes, format);
    return size.isValid() && size.width() <= skinentry::MaxPictureSide &&
           size.height() <= skinentry::MaxPictureSide &&
           qint64(size.width()) * size.height() <= skinentry::MaxPicturePixels;
}

bool SkinArchive::decodePicture(const QByteArray &bytes, const char *format, QImage &picture)
{
    return readAs(bytes, format, nullptr, &picture);
}

bool SkinArchive::readPicture(const QString &name, const char *extension, const char *format, QImage &picture) const
{
    QByteArray bytes;
    if (!readBytes(name + QLatin1String(extension), bytes) || !pictureWithinBounds(bytes, format))
        return false;
    // Every picture the window shows is read once, before or soon after its
    // first paint; what they claim together is bounded too, before any is decoded.
    const QSize size = claimedSize(bytes, format);
    if ((m_decodedPixels += qint64(size.width()) * size.height()) > MaxDecodedPixels)
        return false;
    QImage decoded;
    if (!readAs(bytes, format, nullptr, &decoded))
        return false;
    picture = std::move(decoded);
    return true;
}

bool SkinArchive::readBitmap(const QString &name, QImage &picture) const
{
    return readPicture(name, ".bmp", "BMP", picture);
}

bool SkinArchive::readGif(const QString &name, QImage &picture) const
{
    return readPicture(name, ".gif", "GIF", picture);
}

bool SkinArchive::readJpeg(const QString &name, QImage &picture) const
{
    return readPicture(name, ".jpg", "JPG", picture);
}

bool SkinArchive::readPng(const QString &name, QImage &picture) const
{
    return readPicture(name, ".png", "PNG", picture);
}

bool SkinArchive::readPictureEntry(const QString &entry, QImage &picture) const
{
    static constexpr struct
    {
        const char *extension;
        const char *format;
    } kinds[] = {{".bmp", "BMP"}, {".gif", "GIF"}, {".jpg", "JPG"}, {".png", "PNG"}};
    for (const auto &kind : kinds) {
        const QLatin1String extension(kind.extension);
        if (entry.endsWith(extension))
            return readPicture(entry.chopped(extension.size()), kind.extension, kind.format, picture);
    }
    return false;
}

} // namespace mirelo
