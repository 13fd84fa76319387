#pragma once

// Reads the whole of a regular file of at most maxBytes from fd, once, so
// that the size test and whoever decodes the bytes see the same file; closes
// fd. False for anything else (a device, a FIFO, a larger or shrinking file).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirelo {

inline bool readBoundedAndClose(int fd, qint64 maxBytes, QByteArray &bytes)
{
    if (fd < 0)
        return false;
    struct stat status;
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= maxBytes;
    if (ok) {
        bytes.resize(qsizetype(status.st_size));
        qsizetype done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += n > 0 ? n : 0;
        }
    }
    ::close(fd);
    return ok;
}

// The same for a path; a link is not followed.
inline bool readBoundedFile(const QString &path, qint64 maxBytes, QByteArray &bytes)
{
    return readBoundedAndClose(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC),
                               maxBytes, bytes);
}

} // namespace mirelo
