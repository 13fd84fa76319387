#pragma once

// Files the programs read by name (a skin archive, a settings file, a secret
// file, a database) may be anything: a FIFO or a terminal that blocks the
// open or the read for good, a device that never ends, a file of gigabytes.
// Each is opened without blocking and must be a regular file of at most a
// bound before a byte of it is read. Header-only, so that the tools that link
// no client library use the same rules.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirelo {

// An open descriptor for reading (blocking again, as regular files always
// are), or -1 with the reason in *error: the name cannot be opened, is not a
// regular file, or holds more than maxBytes.
inline int openRegularFile(const QString &path, qint64 maxBytes, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return -1;
    };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info{};
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        return fail(QString::fromLocal8Bit(std::strerror(code)));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("it is not a regular file"));
    }
    if (info.st_size > maxBytes) {
        ::close(fd);
        return fail(QStringLiteral("it holds more than %1 bytes").arg(maxBytes));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The whole of such a file, read once; a file that grows past maxBytes
// meanwhile is refused after maxBytes + 1 bytes.
inline bool readRegularFile(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error)
{
    const int fd = openRegularFile(path, maxBytes, error);
    if (fd < 0)
        return false;
    QByteArray read;
    char chunk[16384];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            ok = false;
            break;
        }
        if (n == 0)
            break;
        read.append(chunk, qsizetype(n));
        if (read.size() > maxBytes) {
            if (error)
                *error = QStringLiteral("it holds more than %1 bytes").arg(maxBytes);
            ok = false;
            break;
        }
    }
    ::close(fd);
    if (ok && bytes)
        *bytes = read;
    return ok;
}

// Whether a secret read from a file holds only printable text: a NUL, a line
// end inside it or another control byte means the file is not the secret
// (a device, a binary file, two lines), and a secret cut at a NUL further on
// would sign with less than the user meant.
inline qsizetype firstControlByte(const QByteArray &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uchar c = uchar(text.at(i));
        if (c < 0x20 || c == 0x7F)
            return i;
    }
    return -1;
}

} // namespace mirelo
