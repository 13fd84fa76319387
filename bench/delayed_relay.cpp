/*
 * Relays bytes between two sockets in one thread, holding each chunk back for a set delay. run()
 * repeats three steps: write what is due, poll until a socket is ready or the next chunk falls
 * due, and queue what has arrived. Each Direction is a first-in, first-out queue whose due times
 * never decrease, with an empty chunk marking the end of the stream. One direction's source is the
 * other's target, yet either can end while the other goes on.
 */
#include "delayed_relay.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mirelo {

namespace {

// Reading stops while this much waits to go out in one direction.
constexpr size_t MaxQueuedBytes = 8 * 1024 * 1024;
constexpr size_t ReadSize = 64 * 1024;

} // namespace

DelayedRelay::DelayedRelay(int clientFd, int serverFd, Clock::duration oneWay, Clock::time_point acceptedAt)
    : m_oneWay(oneWay)
{
    m_up.from = clientFd;
    m_up.to = serverFd;
    m_down.from = serverFd;
    m_down.to = clientFd;
    // SYN out, SYN-ACK back, then the first data's own way.
    m_up.earliest = acceptedAt + 3 * oneWay;
    // With a one-way delay of 50 ms, the client's bytes go out from 150 ms on, while a server's
    // answer read at 160 ms is due at 210 ms.
    m_down.earliest = acceptedAt;
}

DelayedRelay::~DelayedRelay()
{
    ::close(m_up.from);
    ::close(m_up.to);
}

bool DelayedRelay::readFrom(Direction &direction, Clock::time_point now)
{
    char buffer[ReadSize];
    const ssize_t n = ::recv(direction.from, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    // The previous chunk's due time is a lower bound, so a later chunk never overtakes it.
    const Clock::time_point due = std::max({now + m_oneWay, direction.lastDue, direction.earliest});
    direction.lastDue = due;
    // At the end of the stream n is 0, and this queues the empty chunk that writeDue() turns into
    // a half close, behind all data read before.
    direction.chunks.push_back(Chunk{due, std::string(buffer, size_t(n))});
    direction.queuedBytes += size_t(n);
    if (n == 0)
        direction.readEnded = true;
    return true;
}

bool DelayedRelay::writeDue(Direction &direction, Clock::time_point now)
{
    direction.blocked = false;
    while (!direction.chunks.empty() && direction.chunks.front().due <= now) {
        Chunk &chunk = direction.chunks.front();
        if (chunk.bytes.empty()) {
            ::shutdown(direction.to, SHUT_WR);
            direction.writeEnded = true;
            direction.chunks.pop_front();
            continue;
        }
        // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE and could end the
        // process.
        const ssize_t n = ::send(direction.to, chunk.bytes.data(), chunk.bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                direction.blocked = true;
                return true;
            }
            return false;
        }
        direction.queuedBytes -= size_t(n);
        // If 20000 of 65536 bytes went out, the other 45536 stay at the front of the queue.
        if (size_t(n) < chunk.bytes.size()) {
            chunk.bytes.erase(0, size_t(n));
            direction.blocked = true;
            return true;
        }
        direction.chunks.pop_front();
    }
    return true;
}

void DelayedRelay::run()
{
    Direction *const directions[] = {&m_up, &m_down};
    for (;;) {
        const Clock::time_point now = Clock::now();
        for (Direction *direction : directions) {
            if (!writeDue(*direction, now))
                return;
        }
        if (m_up.writeEnded && m_down.writeEnded)
            return;

        // The client's and the server's descriptor, each with what is wanted of it.
        pollfd fds[2] = {{m_up.from, 0, 0}, {m_down.from, 0, 0}};
        Clock::time_point wake = Clock::time_point::max();
        for (Direction *direction : directions) {
            pollfd &source = fds[direction == &m_up ? 0 : 1];
            pollfd &target = fds[direction == &m_up ? 1 : 0];
            if (!direction->readEnded && direction->queuedBytes < MaxQueuedBytes)
                source.events |= POLLIN;
            // A blocked chunk is already due, so using its time as the deadline would make the
            // poll return at once, over and over.
            if (direction->blocked)
                target.events |= POLLOUT;
            else if (!direction->chunks.empty())
                wake = std::min(wake, direction->chunks.front().due);
        }
        // A descriptor nothing is wanted of is left out: a closed peer would
        // otherwise wake the poll at once, again and again.
        for (pollfd &fd : fds) {
            if (fd.events == 0)
                fd.fd = -1;
        }
        timespec timeout{};
        timespec *timeoutPointer = nullptr;
        if (wake != Clock::time_point::max()) {
            // The due time may have passed meanwhile, and ppoll rejects a negative timeout.
            const auto wait = std::max(Clock::duration::zero(), wake - Clock::now());
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            timeout.tv_sec = time_t(nanoseconds / 1000000000);
            timeout.tv_nsec = long(nanoseconds % 1000000000);
            timeoutPointer = &timeout;
        }
        if (::ppoll(fds, 2, timeoutPointer, nullptr) < 0) {
            // Due times are absolute, so starting over after a signal does not lengthen any delay.
            if (errno == EINTR)
                continue;
            return;
        }
        const Clock::time_point readAt = Clock::now();
        for (Direction *direction : directions) {
            const pollfd &source = fds[direction == &m_up ? 0 : 1];
            // POLLHUP and POLLERR are reported unasked, so source.events tells whether this
            // direction wanted to read at all.
            if ((source.revents & (POLLIN | POLLHUP | POLLERR)) && (source.events & POLLIN)
                && !readFrom(*direction, readAt))
                return;
        }
    }
}

} // namespace mirelo
