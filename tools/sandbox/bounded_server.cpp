#include "bounded_server.h"

#include "connection_queue.h"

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
// on the request (400, or the connection is dropped).
class LimitedStream : public httplib::Stream
{
public:
    LimitedStream(socket_t sock, const BoundedServer::Limits &limits) : m_sock(sock), m_limits(limits) {}

    // Between requests: whether the next one has begun to arrive.
    bool requestArrived() const { return m_begin < m_end || waitFor(m_sock, POLLIN, milliseconds(0)); }

    void startRequest()
    {
        m_budget = m_limits.requestBytes;
        m_deadline = Clock::now() + m_limits.requestTime;
    }

    bool is_readable() const override { return m_begin < m_end || waitFor(m_sock, POLLIN, readWait()); }

    bool is_writable() const override { return waitFor(m_sock, POLLOUT, m_limits.writeStall); }

    ssize_t read(char *ptr, size_t size) override
    {
        if (m_budget == 0 || size == 0)
            return -1;
        if (m_begin == m_end) {
            if (!waitFor(m_sock, POLLIN, readWait()))
                return -1;
            ssize_t n;
            do {
                n = ::recv(m_sock, m_buffer.data(), m_buffer.size(), 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0)
                return n;
            m_begin = 0;
            m_end = size_t(n);
        }
        const size_t count = std::min({size, m_end - m_begin, m_budget});
        std::memcpy(ptr, m_buffer.data() + m_begin, count);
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

    socket_t m_sock;
    BoundedServer::Limits m_limits;
    std::array<char, 4096> m_buffer{};
    size_t m_begin = 0;
    size_t m_end = 0;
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
        auto *queue = new ConnectionQueue(threads, m_limits.idle,
                                          [this](socket_t sock, std::size_t left) { serve(sock, left); });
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
    serve(sock, keep_alive_max_count_);
    return true;
}

void BoundedServer::serve(socket_t sock, std::size_t requestsLeft)
{
    LimitedStream stream(sock, m_limits);
    for (; requestsLeft > 0 && svr_sock_ != INVALID_SOCKET; --requestsLeft) {
        if (!stream.requestArrived()) {
            // Nothing buffered: the connection waits without a thread.
            m_queue.load()->park(sock, requestsLeft);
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
