#include "bounded_server.h"

#include "connection_queue.h"
#include "idle_connections.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace mirelo {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

thread_local bool t_closeAfterResponse = false;

// Waits until the socket can be read (or written); false on timeout or error.
bool waitFor(socket_t sock, short events, milliseconds timeout)
{
    pollfd entry{sock, events, 0};
    const auto end = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
        const int ready = ::poll(&entry, 1, int(std::max<milliseconds::rep>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

void addressOf(int (*query)(int, sockaddr *, socklen_t *), socket_t sock, std::string &ip, int &port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ip.clear();
    port = 0;
    if (query(sock, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

// A connection's byte stream with the limits of one request: once the
// request has had its bytes or its time, reads fail and cpp-httplib gives up
// on the request (400, or the connection is dropped). Bytes read ahead (a
// head the poller gathered, a pipelined next request) are read first.
class LimitedStream : public httplib::Stream
{
public:
    LimitedStream(socket_t sock, const BoundedServer::Limits &limits, std::string readAhead)
        : m_sock(sock), m_limits(limits), m_pending(std::move(readAhead))
    {
    }

    // Between requests: takes in what has arrived without waiting, and says
    // whether the next request's head is whole. *open is false once the
    // peer has ended the connection (or it failed).
    bool nextHeadArrived(bool *open)
    {
        compact();
        *open = true;
        char chunk[4096];
        while (m_pending.size() < m_limits.requestBytes &&
               !requestHeadComplete(m_pending, m_limits.requestBytes)) {
            const std::size_t room = std::min(sizeof chunk, m_limits.requestBytes - m_pending.size());
            const ssize_t n = ::recv(m_sock, chunk, room, MSG_DONTWAIT);
            if (n > 0) {
                m_pending.append(chunk, std::size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            *open = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            break;
        }
        return requestHeadComplete(m_pending, m_limits.requestBytes);
    }

    // What was read ahead and not yet taken by a request.
    std::string takeReadAhead()
    {
        compact();
        return std::move(m_pending);
    }

    void startRequest()
    {
        m_budget = m_limits.requestBytes;
        m_deadline = Clock::now() + m_limits.requestTime;
    }

    bool is_readable() const override { return m_begin < m_pending.size() || waitFor(m_sock, POLLIN, readWait()); }

    bool is_writable() const override { return waitFor(m_sock, POLLOUT, m_limits.writeStall); }

    ssize_t read(char *ptr, size_t size) override
    {
        if (m_budget == 0 || size == 0)
            return -1;
        if (m_begin == m_pending.size()) {
            if (!waitFor(m_sock, POLLIN, readWait()))
                return -1;
            char chunk[4096];
            ssize_t n;
            do {
                n = ::recv(m_sock, chunk, sizeof chunk, 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0)
                return n;
            m_pending.assign(chunk, size_t(n));
            m_begin = 0;
        }
        const size_t count = std::min({size, m_pending.size() - m_begin, m_budget});
        std::memcpy(ptr, m_pending.data() + m_begin, count);
        m_begin += count;
        m_budget -= count;
        return ssize_t(count);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t n;
        do {
            n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        addressOf(::getpeername, m_sock, ip, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        addressOf(::getsockname, m_sock, ip, port);
    }
    socket_t socket() const override { return m_sock; }

private:
    // The stall limit, cut short by what is left of the request's time.
    milliseconds readWait() const
    {
        const auto left = std::chrono::duration_cast<milliseconds>(m_deadline - Clock::now());
        return std::clamp(left, milliseconds(0), m_limits.readStall);
    }

    void compact()
    {
        m_pending.erase(0, m_begin);
        m_begin = 0;
    }

    socket_t m_sock;
    BoundedServer::Limits m_limits;
    std::string m_pending; // read from the socket; bytes before m_begin are taken
    size_t m_begin = 0;
    size_t m_budget = 0;
    Clock::time_point m_deadline = Clock::now();
};

} // namespace

BoundedServer::BoundedServer(const Limits &limits, std::size_t threads) : m_limits(limits)
{
    // cpp-httplib's own options add SO_REUSEPORT, with which a second
    // sandbox (or anyone) could listen on the same port and take a share of
    // the requests. SO_REUSEADDR alone only allows a restart while old
    // connections linger.
    set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    new_task_queue = [this, threads] {
        const IdleConnections::Limits waiting{m_limits.idle, m_limits.requestTime, m_limits.requestBytes};
        auto *queue = new ConnectionQueue(threads, waiting, [this](socket_t sock, std::size_t left, std::string head) {
            serve(sock, left, std::move(head));
        });
        m_queue = queue;
        return queue;
    };
    // A declared body over the limit is refused (413) without being read.
    set_payload_max_length(limits.requestBytes);
    set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.idle).count());
    // After a refused request the rest of it may still be on its way: the
    // connection cannot be read on, so it ends with the response.
    set_logger([](const httplib::Request &, const httplib::Response &response) {
        switch (response.status) {
        case 400: case 405: case 413: case 414: case 431:
            t_closeAfterResponse = true;
            break;
        default:
            break;
        }
    });
}

int BoundedServer::bindToAnyPort(const std::string &host)
{
    const int port = bind_to_any_port(host);
    return port > 0 && widenBacklog() ? port : -1;
}

bool BoundedServer::bindToPort(const std::string &host, int port)
{
    return bind_to_port(host, port) && widenBacklog();
}

bool BoundedServer::widenBacklog()
{
    // listen() again on a listening socket only changes its backlog.
    return ::listen(svr_sock_, SOMAXCONN) == 0;
}

void BoundedServer::closeAfterResponse()
{
    t_closeAfterResponse = true;
}

bool BoundedServer::process_and_close_socket(socket_t sock)
{
    serve(sock, keep_alive_max_count_, std::string());
    return true;
}

void BoundedServer::serve(socket_t sock, std::size_t requestsLeft, std::string head)
{
    LimitedStream stream(sock, m_limits, std::move(head));
    for (; requestsLeft > 0 && svr_sock_ != INVALID_SOCKET; --requestsLeft) {
        bool open = true;
        if (!stream.nextHeadArrived(&open)) {
            if (!open)
                break; // ended (or failed) before a whole request
            // No whole head yet: the connection waits for it without a thread.
            m_queue.load()->park(sock, requestsLeft, stream.takeReadAhead());
            return;
        }
        stream.startRequest();
        t_closeAfterResponse = false;
        bool closed = false;
        const bool result = process_request(stream, requestsLeft == 1, closed, nullptr);
        if (!result || closed || t_closeAfterResponse)
            break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

} // namespace mirelo
