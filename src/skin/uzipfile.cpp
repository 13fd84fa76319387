// The skin archive reader over libzip. Every read goes back to the archive
// (nothing is cached) and any failure of a single entry is reported as false,
// never raised: a missing picture just leaves its control without one.

#include "uzipfile.h"

#include "exception.h"

#include <build_settings.h>

#include <QFile>
#include <zip.h>

TZipFile::TZipFile(const QString &archiveFile) : TZipFile(archiveFile, BuildSettings::SkinPassword()) {}

TZipFile::TZipFile(const QString &archiveFile, const std::string &password)
    : m_fileName(archiveFile), m_password(password)
{
    int error = 0;
    m_archive = zip_open(QFile::encodeName(archiveFile).constData(), ZIP_RDONLY, &error);
    if (!m_archive) {
        zip_error_t zerror;
        zip_error_init_with_code(&zerror, error);
        const QString reason = QString::fromLocal8Bit(zip_error_strerror(&zerror));
        zip_error_fini(&zerror);
        throw Exception(QStringLiteral("Cannot open the skin archive \"%1\": %2").arg(archiveFile, reason));
    }
    if (zip_set_default_password(m_archive, m_password.c_str()) != 0) {
        zip_discard(m_archive);
        m_archive = nullptr;
        throw Exception(QStringLiteral("Cannot set the password of the skin archive \"%1\"").arg(archiveFile));
    }
}

TZipFile::~TZipFile()
{
    if (m_archive)
        zip_discard(m_archive); // opened read-only: nothing to write back
}

bool TZipFile::ReadBytes(const QString &entry, QByteArray &bytes) const
{
    bytes.clear();
    if (!m_archive || entry.isEmpty())
        return false;
    const QByteArray name = entry.toUtf8();
    zip_file_t *file = zip_fopen(m_archive, name.constData(), 0);
    if (!file)
        return false;

    // Reading to the end lets libzip check the CRC (traditional encryption)
    // or the authentication code (AES), which is how a wrong password shows.
    QByteArray data;
    char chunk[16384];
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        data.append(chunk, qsizetype(n));
    }
    if (zip_fclose(file) != 0)
        ok = false;
    if (!ok)
        return false;
    bytes = std::move(data);
    return true;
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
