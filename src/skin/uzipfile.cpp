// The skin archive reader over libzip. Any failure of a single entry is
// reported as false, never raised: a missing picture just leaves its control
// without one.

#include "uzipfile.h"

#include "exception.h"
#include "skin_batch.h"
#include "skin_entry.h"

#include <build_settings.h>

#include <QThread>
#include <algorithm>
#include <zip.h>

TZipFile::TZipFile(const QString &archiveFile) : TZipFile(archiveFile, BuildSettings::SkinPassword()) {}

TZipFile::TZipFile(const QString &archiveFile, const std::string &password)
    : m_fileName(archiveFile), m_password(password)
{
    QString reason;
    m_archive = skinentry::OpenArchive(archiveFile, m_password, &reason);
    // A throwing constructor gets no destructor call, and m_archive is null here, so no handle is
    // left open. The two-argument arg fills both places in one pass, so a "%2" inside the file
    // name stays as it is.
    if (!m_archive)
        throw Exception(QStringLiteral("Cannot open the skin archive \"%1\": %2").arg(archiveFile, reason));
}

TZipFile::~TZipFile()
{
    m_prefetched.reset();
    if (m_archive)
        zip_discard(m_archive); // opened read-only: nothing to write back
}

bool TZipFile::ReadBytes(const QString &entry, QByteArray &bytes) const
{
    // take waits while the entry is pending. When the batch was not asked for it, failed on it or
    // already gave it out, the entry is read through this object's own handle instead.
    if (m_prefetched && m_prefetched->take(entry, bytes))
        return true;
    return skinentry::Read(m_archive, entry, bytes);
}

namespace {

int readerThreads()
{
    return std::max(QThread::idealThreadCount(), 1);
}

} // namespace

QHash<QString, QByteArray> TZipFile::ReadEntries(const QStringList &entries) const
{
    SkinBatch batch(m_fileName, m_password, entries, readerThreads(), MaxBatchBytes);
    QHash<QString, QByteArray> result;
    // A name listed twice is taken once: the second take is false and the first result stays.
    // Names that fail are absent from the result.
    for (const QString &name : entries) {
        QByteArray bytes;
        if (batch.take(name, bytes))
            result.insert(name, std::move(bytes));
    }
    return result;
}

void TZipFile::PrefetchOnce(const QStringList &entries)
{
    // Assignment alone would build the new batch before destroying the old one, with both sets of
    // threads running at once.
    m_prefetched.reset(); // a batch still running is stopped first
    m_prefetched = std::make_unique<SkinBatch>(m_fileName, m_password, entries, readerThreads(), MaxBatchBytes);
}

void TZipFile::DropPrefetched()
{
    m_prefetched.reset();
}

// Blocks until no entry of the batch is pending, although it only reports a number.
qsizetype TZipFile::prefetchedCount() const
{
    return m_prefetched ? m_prefetched->held() : 0;
}

bool TZipFile::ReadEntry(const QString &name, QBuffer &stream) const
{
    QByteArray bytes;
    if (!ReadBytes(name, bytes))
        return false;
    if (!stream.isOpen() && !stream.open(QIODevice::ReadWrite))
        return false;
    // A stream already open for reading only makes write return -1, which differs even from the
    // size of an empty entry.
    if (stream.write(bytes) != bytes.size())
        return false;
    return stream.seek(0);
}

// Name "load" with extension ".gif" reads the entry "load.gif". When that read fails, picture is
// left as it was.
bool TZipFile::readPicture(const QString &name, const char *extension, const char *format, QImage &picture) const
{
    QByteArray bytes;
    if (!ReadBytes(name + QLatin1String(extension), bytes))
        return false;
    return picture.loadFromData(bytes, format);
}

bool TZipFile::ReadBitmap(const QString &name, QImage &picture) const
{
    return readPicture(name, ".bmp", "BMP", picture);
}

bool TZipFile::ReadGif(const QString &name, QImage &picture) const
{
    return readPicture(name, ".gif", "GIF", picture);
}

bool TZipFile::ReadJpeg(const QString &name, QImage &picture) const
{
    return readPicture(name, ".jpg", "JPG", picture);
}

bool TZipFile::ReadPng(const QString &name, QImage &picture) const
{
    return readPicture(name, ".png", "PNG", picture);
}
