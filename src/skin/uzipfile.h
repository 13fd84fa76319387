#pragma once

// TZipFile: the reader of the password-protected skin archive. It opens the
// archive once, read-only, and hands out single entries. Nothing is cached.

#include <QBuffer>
#include <QImage>
#include <QString>
#include <string>

struct zip;

class TZipFile
{
public:
    // Opens the archive with the build's password. Throws Exception with a
    // message naming the file when it is missing or cannot be opened.
    explicit TZipFile(const QString &archiveFile);
    TZipFile(const QString &archiveFile, const std::string &password);
    ~TZipFile();
    TZipFile(const TZipFile &) = delete;
    TZipFile &operator=(const TZipFile &) = delete;

    QString fileName() const { return m_fileName; }

    // Extracts the entry (no extension added) into the stream at its current
    // position, then rewinds the stream. False on any failure.
    bool ReadEntry(const QString &name, QBuffer &stream) const;

    // Picture readers: the extension is added (".bmp", ".gif", ".jpg", ".png")
    // and the entry is loaded as that picture kind. False on any failure.
    bool ReadBitmap(const QString &name, QImage &picture) const;
    bool ReadGif(const QString &name, QImage &picture) const;
    bool ReadJpeg(const QString &name, QImage &picture) const;
    bool ReadPng(const QString &name, QImage &picture) const;

    // Raw bytes of an entry; empty and false on failure.
    bool ReadBytes(const QString &entry, QByteArray &bytes) const;

private:
    bool readPicture(const QString &name, const char *extension, const char *format, QImage &picture) const;

    QString m_fileName;
    std::string m_password;
    zip *m_archive = nullptr;
};
