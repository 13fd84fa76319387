#pragma once

// Writes all of bytes to fd, going on after interrupted and short writes.
// False on failure, with errno set (EIO when the file took nothing).

#include <QByteArray>
#include <cerrno>
#include <unistd.h>

namespace mirelo {

inline bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

} // namespace mirelo
