#include "client/thread_notice.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace mirelo {

ThreadNotice::ThreadNotice(QObject *parent) : QObject(parent)
{
    m_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_fd < 0)
        qFatal("ThreadNotice: no eventfd (%d)", errno); // no way to wake the thread at all
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ThreadNotice::wake);
}

ThreadNotice::~ThreadNotice()
{
    delete m_notifier;
    ::close(m_fd);
}

void ThreadNotice::post()
{
    const std::uint64_t one = 1;
    ssize_t written;
    do {
        written = ::write(m_fd, &one, sizeof one);
    } while (written < 0 && errno == EINTR);
    // EAGAIN only when the counter is at its maximum: a wake is pending anyway.
}

void ThreadNotice::wake()
{
    std::uint64_t count = 0;
    ssize_t got;
    do {
        got = ::read(m_fd, &count, sizeof count);
    } while (got < 0 && errno == EINTR);
    if (got == sizeof count)
        emit posted();
}

} // namespace mirelo
