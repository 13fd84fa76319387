#include "skin/skin_entry.h"

#include "skin/zip_directory.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

namespace mirelo {

namespace skinentry {

zip *openArchive(const QString &archiveFile, const std::string &password, QString *error)
{
    // The directory is checked on the descriptor libzip then reads, so the
    // file checked is the file opened.
    const int fd = ::open(QFile::encodeName(archiveFile).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    ZipDirectory directory;
    if (readZipDirectory(fd, &directory)) {
        const QString problem = zipDirectoryProblem(directory, MaxEntries, MaxDirectoryBytes);
        if (!problem.isEmpty()) {
            ::close(fd);
            if (error)
                *error = problem;
            return nullptr;
        }
    }
    int code = 0;
    zip_t *archive = zip_fdopen(fd, 0, &code); // on success the archive owns fd
    if (!archive) {
        ::close(fd);
        if (error) {
            zip_error_t zerror;
            zip_error_init_with_code(&zerror, code);
            *error = QString::fromLocal8Bit(zip_error_strerror(&zerror));
            zip_error_fini(&zerror);
        }
        return nullptr;
    }
    if (zip_set_default_password(archive, password.c_str()) != 0) {
        if (error)
            *error = QStringLiteral("cannot set the password");
        zip_discard(archive);
        return nullptr;
    }
    return archive;
}

bool read(zip *archive, const QString &name, QByteArray &bytes)
{
    bytes.clear();
    if (!archive || name.isEmpty())
        return false;
    const zip_int64_t index = zip_name_locate(archive, name.toUtf8().constData(), 0);
    if (index < 0)
        return false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0)
        return false;
    if (!(stat.valid & ZIP_STAT_ENCRYPTION_METHOD) || stat.encryption_method == ZIP_EM_NONE)
        return false;
    if (!(stat.valid & ZIP_STAT_SIZE) || stat.size > zip_uint64_t(MaxEntryBytes))
        return false;
    const qint64 declared = qint64(stat.size);

    zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!file)
        return false;

    // libzip hands out whatever the compressed data inflates to, whatever the
    // entry declares (for AES entries it checks neither size nor CRC), so the
    // bytes are counted here: asking for one byte more than declared is
    // enough to see a lie without ever holding more than the bound.
    QByteArray data;
    data.reserve(qsizetype(declared));
    char chunk[16384];
    bool ok = true;
    for (;;) {
        const qint64 wanted = std::min<qint64>(qint64(sizeof chunk), declared - data.size() + 1);
        const zip_int64_t n = zip_fread(file, chunk, zip_uint64_t(wanted));
        if (n < 0 || data.size() + n > declared) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        data.append(chunk, qsizetype(n));
    }
    // Reaching the end lets libzip check the CRC (traditional encryption) or
    // the authentication code (AES), which is how a wrong password shows.
    if (zip_fclose(file) != 0)
        ok = false;
    if (!ok || data.size() != declared)
        return false;
    bytes = std::move(data);
    return true;
}

} // namespace skinentry

} // namespace mirelo
