/*
 * Learns how many entries a ZIP archive declares and how large its central directory is, without
 * parsing an entry. readZipDirectory searches the end of the file backwards for the end record,
 * then looks just before it for a ZIP64 locator and follows that to the wider counts.
 * zipDirectoryProblem compares the result with the caller's limits. When readZipDirectory returns
 * false, the directory passed in keeps its old values.
 */
#include "skin/zip_directory.h"

#include <QByteArray>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace mirelo {

namespace {

constexpr qint64 EndRecordBytes = 22;
constexpr qint64 MaxCommentBytes = 0xffff;
constexpr qint64 Zip64LocatorBytes = 20;
constexpr qint64 Zip64EndRecordBytes = 56;

// Works from the last byte down, so the bytes 34 12 (hex) give 0x1234. At most 8 bytes fit the
// result.
quint64 little(const char *p, int bytes)
{
    quint64 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | quint8(p[i]);
    return value;
}

// pread may deliver less than asked, so it is repeated until length bytes are in; reaching the end
// of the file before that counts as failure. The descriptor's own position does not move.
bool readAt(int fd, qint64 offset, qint64 length, QByteArray *bytes)
{
    bytes->resize(qsizetype(length));
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, bytes->data() + done, size_t(length - done), off_t(offset + done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

bool readZipDirectory(int fd, ZipDirectory *directory)
{
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < EndRecordBytes)
        return false;
    const qint64 size = info.st_size;
    // At most 22 + 65535 = 65557 bytes are read; a shorter file is read whole.
    const qint64 tailStart = std::max<qint64>(0, size - EndRecordBytes - MaxCommentBytes);
    QByteArray tail;
    if (!readAt(fd, tailStart, size - tailStart, &tail))
        return false;
    // The last signature whose record fits the file is the one readers take.
    qsizetype at = tail.size() - EndRecordBytes;
    for (; at >= 0; --at) {
        if (tail.at(at) == 'P' && tail.at(at + 1) == 'K' && tail.at(at + 2) == 5 && tail.at(at + 3) == 6)
            break;
    }
    if (at < 0)
        return false;
    const char *end = tail.constData() + at;
    directory->entries = little(end + 10, 2);
    directory->bytes = little(end + 12, 4);

    // A ZIP64 locator right before the record points to the ZIP64 end record,
    // whose counts replace the 16- and 32-bit ones.
    const qint64 endOffset = tailStart + at;
    QByteArray locator;
    if (endOffset < Zip64LocatorBytes || !readAt(fd, endOffset - Zip64LocatorBytes, Zip64LocatorBytes, &locator) ||
        !locator.startsWith(QByteArray("PK\x06\x07", 4)))
        return true;
    const quint64 zip64Offset = little(locator.constData() + 8, 8);
    QByteArray record;
    if (zip64Offset > quint64(size - Zip64EndRecordBytes) ||
        !readAt(fd, qint64(zip64Offset), Zip64EndRecordBytes, &record) ||
        !record.startsWith(QByteArray("PK\x06\x06", 4))) {
        // A locator pointing nowhere: the archive is damaged; claim the most.
        directory->entries = directory->bytes = ~quint64(0);
        return true;
    }
    // The larger claim counts: a ZIP64 record can raise the plain record's numbers but not lower
    // them.
    directory->entries = std::max(directory->entries, little(record.constData() + 32, 8));
    directory->bytes = std::max(directory->bytes, little(record.constData() + 40, 8));
    return true;
}

QString zipDirectoryProblem(const ZipDirectory &directory, quint64 maxEntries, quint64 maxBytes)
{
    // The limits are inclusive: with maxEntries 1000, 1000 entries pass and 1001 are refused.
    if (directory.entries > maxEntries)
        return QStringLiteral("it declares %1 entries, more than %2").arg(directory.entries).arg(maxEntries);
    if (directory.bytes > maxBytes)
        return QStringLiteral("its directory takes %1 bytes, more than %2").arg(directory.bytes).arg(maxBytes);
    return QString();
}

} // namespace mirelo
