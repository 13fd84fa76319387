// The skin archive reader over libzip. Any failure of a single entry is
// reported as false, never raised: a missing picture just leaves its control
// without one.

#include "uzipfile.h"

#include "exception.h"
#include "skin_entry.h"

#include <build_settings.h>

#include <QThread>
#include <atomic>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>
#include <zip.h>

TZipFile::TZipFile(const QString &archiveFile) : TZipFile(archiveFile, BuildSettings::SkinPassword()) {}

TZipFile::TZipFile(const QString &archiveFile, const std::string &password)
    : m_fileName(archiveFile), m_password(password)
{
    QString reason;
    m_archive = skinentry::OpenArchive(archiveFile, m_password, &reason);
    if (!m_archive)
        throw Exception(QStringLiteral("Cannot open the skin archive \"%1\": %2").arg(archiveFile, reason));
}

TZipFile::~TZipFile()
{
    if (m_archive)
        zip_discard(m_archive); // opened read-only: nothing to write back
}

bool TZipFile::ReadBytes(const QString &entry, QByteArray &bytes) const
{
    if (m_prefetched.contains(entry)) {
        bytes = m_prefetched.take(entry);
        return true;
    }
    return skinentry::Read(m_archive, entry, bytes);
}

QHash<QString, QByteArray> TZipFile::ReadEntries(const QStringList &entries) const
{
    std::vector<std::optional<QByteArray>> read(size_t(entries.size()));
    std::atomic<qsizetype> next{0};
    std::atomic<qint64> total{0};
    // Each thread takes the next name until none is left, so a thread that
    // could not open its handle, or starts late, leaves its share to the others.
    auto work = [&](zip *archive) {
        for (qsizetype i = next++; i < entries.size(); i = next++) {
            QByteArray bytes;
            if (!skinentry::Read(archive, entries.at(i), bytes))
                continue;
            if ((total += bytes.size()) > MaxBatchBytes)
                continue; // left for its own read
            read[size_t(i)] = std::move(bytes);
        }
    };

    // One libzip handle must not be used by two threads: the calling thread
    // reads through the reader's own, every other thread opens its own.
    const qsizetype threadCount = std::min<qsizetype>(std::max(QThread::idealThreadCount(), 1), entries.size());
    std::vector<std::thread> helpers;
    for (qsizetype t = 1; t < threadCount; ++t) {
        try {
            helpers.emplace_back([this, &work] {
                zip *own = skinentry::OpenArchive(m_fileName, m_password);
                if (!own)
                    return;
                try {
                    work(own);
                } catch (...) {
                    // an entry not read here is read on its own later
                }
                zip_discard(own);
            });
        } catch (const std::system_error &) {
            break; // no more threads: fewer of them share the work
        }
    }
    try {
        work(m_archive);
    } catch (...) {
        // as above
    }
    for (std::thread &helper : helpers)
        helper.join();

    QHash<QString, QByteArray> result;
    result.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (read[size_t(i)])
            result.insert(entries.at(i), std::move(*read[size_t(i)]));
    }
    return result;
}

void TZipFile::PrefetchOnce(const QStringList &entries)
{
    m_prefetched = ReadEntries(entries);
}

void TZipFile::DropPrefetched()
{
    m_prefetched.clear();
}

bool TZipFile::ReadEntry(const QString &name, QBuffer &stream) const
{
    QByteArray bytes;
    if (!ReadBytes(name, bytes))
        return false;
    if (!stream.isOpen() && !stream.open(QIODevice::ReadWrite))
        return false;
    if (stream.write(bytes) != bytes.size())
        return false;
    return stream.seek(0);
}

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
