#include "skin/skin_entry.h"

#include "client/regular_file.h"
#include "skin/winzip_aes.h"
#include "skin/zip_directory.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

namespace mirelo {

namespace skinentry {

zip *openArchive(const QString &archiveFile, const std::string &password, QString *error)
{
    // The directory is checked on the descriptor libzip then reads, so the
    // file checked is the file opened. A FIFO or a device at the name is
    // refused without blocking.
    const int fd = openRegularFile(archiveFile, MaxArchiveFileBytes, error);
    if (fd < 0)
        return nullptr;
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

namespace {

// The AES key length of an encryption method; 0 for any other method.
int aesKeyBits(zip_uint16_t method)
{
    switch (method) {
    case ZIP_EM_AES_128:
        return 128;
    case ZIP_EM_AES_192:
        return 192;
    case ZIP_EM_AES_256:
        return 256;
    default:
        return 0;
    }
}

// Deflate may grow incompressible data by a few bytes a block; the parts
// WinZip AES adds are 30 bytes at most.
constexpr qint64 MaxStoredBytes = MaxEntryBytes + MaxEntryBytes / 100 + 1024;

// The entry's bytes exactly as stored, still encrypted and compressed.
bool readStored(zip *archive, zip_uint64_t index, qint64 storedSize, QByteArray &stored)
{
    zip_file_t *file = zip_fopen_index(archive, index, ZIP_FL_ENCRYPTED);
    if (!file)
        return false;
    stored.resize(storedSize);
    qint64 done = 0;
    bool ok = true;
    while (done < storedSize) {
        const zip_int64_t n = zip_fread(file, stored.data() + done, zip_uint64_t(storedSize - done));
        if (n <= 0) {
            ok = false;
            break;
        }
        done += n;
    }
    zip_fclose(file);
    return ok;
}

// Inflates raw deflate data to exactly declared bytes: a stream that gives
// more or fewer, or does not end, is a damaged or lying entry.
bool inflateExactly(const QByteArray &compressed, qint64 declared, QByteArray &plain)
{
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    // One byte more than declared, so that a longer stream shows.
    plain.resize(declared + 1);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    stream.next_out = reinterpret_cast<Bytef *>(plain.data());
    stream.avail_out = uInt(plain.size());
    const int status = inflate(&stream, Z_FINISH);
    const qint64 produced = qint64(stream.total_out);
    inflateEnd(&stream);
    plain.resize(produced);
    return status == Z_STREAM_END && produced == declared;
}

// An AES entry decrypted here rather than by libzip (see winzip_aes.h).
bool readAesEntry(zip *archive, zip_uint64_t index, const zip_stat_t &stat, int keyBits, const std::string &password,
                  QByteArray &bytes)
{
    if (!(stat.valid & ZIP_STAT_COMP_SIZE) || !(stat.valid & ZIP_STAT_COMP_METHOD)
        || stat.comp_size > zip_uint64_t(MaxStoredBytes))
        return false;
    QByteArray stored;
    if (!readStored(archive, index, qint64(stat.comp_size), stored))
        return false;
    QByteArray compressed;
    if (!winzipaes::decrypt(stored, keyBits, QByteArrayView(password.data(), qsizetype(password.size())), &compressed))
        return false;
    const qint64 declared = qint64(stat.size);
    QByteArray plain;
    if (stat.comp_method == ZIP_CM_STORE) {
        if (compressed.size() != declared)
            return false;
        plain = std::move(compressed);
    } else if (stat.comp_method == ZIP_CM_DEFLATE) {
        if (!inflateExactly(compressed, declared, plain))
            return false;
    } else {
        return false;
    }
    // AE-2 entries carry no CRC (0); AE-1 entries do, and it is checked.
    if ((stat.valid & ZIP_STAT_CRC) && stat.crc != 0
        && crc32(0L, reinterpret_cast<const Bytef *>(plain.constData()), uInt(plain.size())) != stat.crc)
        return false;
    bytes = std::move(plain);
    return true;
}

} // namespace

bool read(zip *archive, const std::string &password, const QString &name, QByteArray &bytes)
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
    // Stored and deflated AES entries, which is what skins hold, are
    // decrypted here; libzip reads any other kind.
    if (const int keyBits = aesKeyBits(stat.encryption_method);
        keyBits != 0 && (stat.valid & ZIP_STAT_COMP_METHOD)
        && (stat.comp_method == ZIP_CM_STORE || stat.comp_method == ZIP_CM_DEFLATE))
        return readAesEntry(archive, zip_uint64_t(index), stat, keyBits, password, bytes);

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
