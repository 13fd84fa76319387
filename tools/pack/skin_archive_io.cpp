#include "skin_archive_io.h"

#include "bounded_file.h"
#include "command_line.h"

#include "skin/skin_archive.h"
#include "skin/skin_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QSaveFile>
#include <cstdio>
#include <zip.h>

namespace mirelo {

namespace {

std::string nativePath(const QString &path) { return QFile::encodeName(path).toStdString(); }

[[noreturn]] void fail(const QString &message) { throw CommandError(message.toStdString()); }

QString zipError(zip_t *archive) { return QString::fromUtf8(zip_strerror(archive)); }

QString openError(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Removes the temporary file unless the write went through.
struct TemporaryFile
{
    QString path;
    bool keep = false;
    ~TemporaryFile()
    {
        if (!keep)
            QFile::remove(path);
    }
};

QString temporaryNameBeside(const QString &path)
{
    const QFileInfo info(path);
    for (int n = 0;; ++n) {
        const QString candidate =
            info.absoluteDir().filePath(QStringLiteral(".%1.partial-%2-%3").arg(info.fileName()).arg(QCoreApplication::applicationPid()).arg(n));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

void renameOver(const QString &from, const QString &to)
{
    // rename(2) replaces the target in one step.
    if (std::rename(nativePath(from).c_str(), nativePath(to).c_str()) != 0)
        fail(QStringLiteral("cannot move %1 to %2").arg(from, to));
}

} // namespace

ArchiveEntries readAllEntries(const QString &path, const std::string &password)
{
    // The client's bounds: the directory is checked before libzip reads it,
    // and no entry is read past skinentry::MaxEntryBytes.
    QString reason;
    zip_t *archive = skinentry::openArchive(path, password, &reason);
    if (!archive)
        fail(QStringLiteral("cannot open archive %1: %2").arg(path, reason));

    ArchiveEntries entries;
    qint64 total = 0;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(archive, zip_uint64_t(i), 0);
        zip_file_t *file = name ? zip_fopen_index(archive, zip_uint64_t(i), 0) : nullptr;
        if (!file) {
            const QString message = QStringLiteral("cannot read entry %1 of %2: %3")
                                        .arg(QString::fromUtf8(name ? name : "?"), path, zipError(archive));
            zip_discard(archive);
            fail(message);
        }
        QByteArray bytes;
        char chunk[16384];
        zip_int64_t n;
        while ((n = zip_fread(file, chunk, sizeof chunk)) > 0) {
            bytes.append(chunk, qsizetype(n));
            total += n;
            if (bytes.size() > skinentry::MaxEntryBytes || total > SkinArchive::MaxBatchBytes) {
                zip_fclose(file);
                zip_discard(archive);
                fail(QStringLiteral("entry %1 of %2 inflates past %3 bytes, more than a skin may hold")
                         .arg(QString::fromUtf8(name), path)
                         .arg(bytes.size() > skinentry::MaxEntryBytes ? skinentry::MaxEntryBytes
                                                                      : SkinArchive::MaxBatchBytes));
            }
        }
        const bool ok = n == 0 && zip_fclose(file) == 0;
        if (!ok) {
            zip_discard(archive);
            fail(QStringLiteral("cannot read entry %1 of %2 (wrong password or damaged)")
                     .arg(QString::fromUtf8(name), path));
        }
        entries.append({QString::fromUtf8(name), bytes});
    }
    zip_discard(archive);
    return entries;
}

void writeArchiveAtomically(const QString &path, const ArchiveEntries &entries, const std::string &password)
{
    if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1))
        fail(QStringLiteral("this libzip cannot write AES-256 encrypted entries"));

    TemporaryFile temporary{temporaryNameBeside(path)};
    int code = 0;
    zip_t *archive = zip_open(nativePath(temporary.path).c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!archive)
        fail(QStringLiteral("cannot create %1: %2").arg(temporary.path, openError(code)));

    auto abandon = [&](const QString &what) {
        const QString message = QStringLiteral("%1: %2").arg(what, zipError(archive));
        zip_discard(archive);
        fail(message);
    };

    for (const auto &[name, bytes] : entries) {
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
            abandon(QStringLiteral("entry name \"%1\" is not a plain file name").arg(name));
        // libzip reads the buffer at zip_close; entries outlives that.
        zip_source_t *source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!source)
            abandon(QStringLiteral("cannot add %1").arg(name));
        const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            abandon(QStringLiteral("cannot add %1").arg(name));
        }
        if (zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_AES_256, password.c_str()) != 0)
            abandon(QStringLiteral("cannot encrypt %1").arg(name));
    }
    if (zip_close(archive) != 0)
        abandon(QStringLiteral("cannot write %1").arg(temporary.path));

    renameOver(temporary.path, path);
    temporary.keep = true;
}

void copyFileAtomically(const QString &source, const QString &path)
{
    const QByteArray bytes = readFileBounded(source, MaxArchiveBytes);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) < 0 || !out.commit())
        fail(QStringLiteral("cannot write %1: %2").arg(path, out.errorString()));
}

} // namespace mirelo
