/*
 * Writes zip archives through libzip, with a new archive and an addition to an old one differing
 * only in the flags given to zip_open. Entries are first queued on the open archive, and zip_close
 * then writes them all. Every failure discards the queued changes and returns a message, while
 * success returns an empty string.
 */
#include "zip_archive.h"

#include <QFile>
#include <zip.h>

namespace mirelo {

namespace testsupport {

namespace {

QString putEntries(const QString &path, int openFlags, const std::map<QString, QByteArray> &entries, int method,
                   const std::string &password)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), openFlags, &error);
    if (!archive)
        return QStringLiteral("zip_open failed: %1").arg(error);
    for (const auto &[name, bytes] : entries) {
        // The 0 means libzip does not free the bytes. They are read as late as zip_close, so
        // entries must outlive it, as the caller's map does.
        zip_source_t *source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const zip_int64_t index =
            source ? zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // A successful add hands the source to the archive; after a failed one it still has to
            // be freed here.
            zip_source_free(source);
            // Copied before zip_discard, which frees the archive that owns the error text.
            const QString message = QString::fromUtf8(zip_strerror(archive));
            zip_discard(archive);
            return message;
        }
        if (method != ZIP_EM_NONE &&
            zip_file_set_encryption(archive, zip_uint64_t(index), zip_uint16_t(method), password.c_str()) != 0) {
            const QString message = QString::fromUtf8(zip_strerror(archive));
            zip_discard(archive);
            return message;
        }
    }
    if (zip_close(archive) != 0) {
        const QString message = QString::fromUtf8(zip_strerror(archive));
        // A failed close leaves the archive open, so it must be discarded.
        zip_discard(archive);
        return message;
    }
    return {};
}

} // namespace

QString writeArchive(const QString &path, const std::map<QString, QByteArray> &entries, int method,
                     const std::string &password)
{
    // ZIP_TRUNCATE drops what an existing file held.
    return putEntries(path, ZIP_CREATE | ZIP_TRUNCATE, entries, method, password);
}

QString addToArchive(const QString &path, const std::map<QString, QByteArray> &entries, int method,
                     const std::string &password)
{
    // Without ZIP_CREATE a missing file is an error, and a name already in the archive is refused,
    // not replaced.
    return putEntries(path, 0, entries, method, password);
}

} // namespace testsupport

} // namespace mirelo
