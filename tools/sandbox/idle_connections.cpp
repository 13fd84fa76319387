/*
 * Watches connections that wait for a request, all on one thread. park puts a socket in m_incoming
 * under the mutex and wakes the thread through an eventfd; run moves it to its own list, polls,
 * and collects bytes until the head is whole, the peer ends or the deadline passes. The socket is
 * then either handed to the resume callback, which owns it from there, or closed.
 */
#include "idle_connections.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mirelo {

namespace {

using Clock = std::chrono::steady_clock;

void closeConnection(socket_t sock)
{
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

} // namespace

// Reaching the byte limit also counts as complete, so an oversized head is handed on instead of
// waiting for an end that readHead would never read.
bool requestHeadComplete(const std::string &bytes, std::size_t requestBytes)
{
    return bytes.size() >= requestBytes || bytes.find("\r\n\r\n") != std::string::npos ||
           bytes.find("\n\n") != std::string::npos;
}

IdleConnections::IdleConnections(const Limits &limits, Resume resume)
    : m_limits(limits), m_resume(std::move(resume)), m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    m_thread = std::thread([this] { run(); });
}

IdleConnections::~IdleConnections()
{
    stop();
    ::close(m_wakeFd);
}

// Takes over the socket, and closes it if already stopped. The head is not tested here, and run
// looks at it only after the socket shows activity, so a head already whole should be served, not
// parked.
void IdleConnections::park(socket_t sock, std::size_t requestsLeft, std::string head)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_stopped) {
            // A head begun has the request's time from now; none, the idle limit.
            const auto limit = head.empty() ? m_limits.idle : m_limits.requestTime;
            m_incoming.push_back({sock, requestsLeft, Clock::now() + limit, std::move(head)});
            sock = INVALID_SOCKET;
        }
    }
    if (sock != INVALID_SOCKET)
        closeConnection(sock);
    else
        wake();
}

// Joins the watching thread, so it must not be called from the resume callback, which runs on that
// thread.
void IdleConnections::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped)
            return;
        m_stopped = true;
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
}

void IdleConnections::wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

bool IdleConnections::readHead(Parked &p)
{
    char chunk[4096];
    while (p.head.size() < m_limits.requestBytes) {
        const std::size_t room = std::min(sizeof chunk, m_limits.requestBytes - p.head.size());
        const ssize_t n = ::recv(p.sock, chunk, room, MSG_DONTWAIT);
        if (n > 0) {
            if (p.head.empty()) // the request's time runs from its first byte
                p.deadline = std::min(p.deadline, Clock::now() + m_limits.requestTime);
            p.head.append(chunk, std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // No more bytes for now means still open; 0 (the peer has finished sending) or another
        // error gives false.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

void IdleConnections::run()
{
    std::vector<Parked> parked;
    std::vector<pollfd> entries;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Taken over before the stop test, so that connections parked just before a stop are
            // closed with the rest below.
            parked.insert(parked.end(), m_incoming.begin(), m_incoming.end());
            m_incoming.clear();
            if (m_stopped)
                break;
        }
        const auto now = Clock::now();
        // Closed once past the limit; the others are polled with the wake-up.
        auto past = std::remove_if(parked.begin(), parked.end(), [now](const Parked &p) {
            if (p.deadline > now)
                return false;
            closeConnection(p.sock);
            return true;
        });
        parked.erase(past, parked.end());
        auto next = now + std::chrono::hours(1);
        // The wake-up descriptor takes entry 0, so parked[i] belongs to entries[i + 1].
        entries.assign(1, pollfd{m_wakeFd, POLLIN, 0});
        for (const Parked &p : parked) {
            entries.push_back(pollfd{p.sock, POLLIN, 0});
            next = std::min(next, p.deadline);
        }
        // The cast cuts off fractions: with 0.4 ms left it gives 0, and poll would spin until the
        // deadline. The extra millisecond prevents that.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
        const int ready = ::poll(entries.data(), entries.size(), int(std::min<long long>(wait, 60 * 60 * 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        // One read resets the eventfd's counter, however many wake-ups came in; left unread, it
        // would make every later poll return at once.
        if (entries[0].revents) {
            uint64_t count;
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
        }
        // A connection with a whole head goes back to a pool thread; one that
        // ended is closed; the rest stay, with what they sent so far.
        std::vector<Parked> waiting;
        for (size_t i = 0; i < parked.size(); ++i) {
            Parked &p = parked[i];
            if (!entries[i + 1].revents) {
                waiting.push_back(std::move(p));
                continue;
            }
            // The head is tested before open, so a client that sends a whole request and then
            // shuts its sending side is still served.
            const bool open = readHead(p);
            if (requestHeadComplete(p.head, m_limits.requestBytes))
                m_resume(p.sock, p.requestsLeft, std::move(p.head));
            else if (!open)
                closeConnection(p.sock);
            else
                waiting.push_back(std::move(p));
        }
        parked.swap(waiting);
    }
    for (const Parked &p : parked)
        closeConnection(p.sock);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Parked &p : m_incoming)
        closeConnection(p.sock);
    m_incoming.clear();
}

} // namespace mirelo
