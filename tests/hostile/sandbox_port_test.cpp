// The sandbox's port against hostile clients. Demonstrated before: one 400 MB
// POST raised the sandbox to 552 MB, and 16 connections trickling their
// headers filled its thread pool so that a page request waited 12 s. Now only
// GET and HEAD are served, a request is at most 64 KB, and a slow or idle
// connection is closed within a few seconds. Found in CI: a burst of idle
// connections past a listen backlog of 5 left some open on the client's side,
// unseen by the sandbox; the backlog is now the system's maximum.

#include "sandbox_process.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mirelo {

using namespace hostile;

namespace {

constexpr qint64 MiB = 1024 * 1024;

class Connection
{
public:
    explicit Connection(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Connection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool valid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Sends as much as the peer takes within timeoutMs; the bytes sent.
    qint64 send(const QByteArray &bytes, int timeoutMs = 5000)
    {
        qint64 sent = 0;
        while (sent < bytes.size()) {
            pollfd entry{m_fd, POLLOUT, 0};
            if (::poll(&entry, 1, timeoutMs) <= 0 || (entry.revents & (POLLERR | POLLHUP)))
                return sent;
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return sent;
            sent += n;
        }
        return sent;
    }

    // What arrives until the peer closes, the head is complete (headOnly), or timeoutMs.
    QByteArray receive(int timeoutMs, bool headOnly = false)
    {
        QByteArray received;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            pollfd entry{m_fd, POLLIN, 0};
            if (::poll(&entry, 1, int(std::max<qint64>(1, timeoutMs - timer.elapsed()))) <= 0)
                break;
            char chunk[4096];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                m_closed = true;
                break;
            }
            received.append(chunk, n);
            if (headOnly && received.contains("\r\n\r\n"))
                break;
        }
        return received;
    }

    // Whether the peer ends the connection within timeoutMs (anything it sends first is read and dropped).
    bool closedWithin(int timeoutMs)
    {
        receive(timeoutMs);
        return m_closed;
    }

private:
    int m_fd = -1;
    bool m_closed = false;
};

// The sandbox's resident memory, sampled while work runs on another thread.
class MemoryWatch
{
public:
    explicit MemoryWatch(const SandboxProcess &sandbox) : m_pid(sandbox.pid()), m_before(sandbox.residentKiB())
    {
        m_peak = m_before;
        m_thread = std::thread([this] {
            while (!m_stop) {
                m_peak = std::max<qint64>(m_peak, processStatusKiB(m_pid, "VmRSS"));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~MemoryWatch() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    qint64 before() const { return m_before; }
    qint64 growthKiB() const { return m_peak - m_before; }

private:
    qint64 m_pid;
    qint64 m_before;
    std::atomic<qint64> m_peak{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

QByteArray httpGet(quint16 port, const QByteArray &target)
{
    Connection connection(port);
    connection.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    return connection.receive(10000);
}

TEST(HostileSandboxPort, OnlyGetAndHeadAreServed)
{
    SandboxProcess sandbox({"--items", "200"});
    ASSERT_TRUE(sandbox.isRunning());
    for (const char *method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
        SCOPED_TRACE(method);
        Connection connection(sandbox.port());
        // A large body is announced; the answer comes before any of it is sent.
        connection.send(QByteArray(method) + " /router/rest HTTP/1.1\r\nHost: a\r\nContent-Length: 419430400\r\n\r\n");
        const QByteArray head = connection.receive(5000, true);
        EXPECT_TRUE(head.startsWith("HTTP/1.1 405")) << head.constData();
        EXPECT_TRUE(head.contains("Allow: GET, HEAD")) << head.constData();
        EXPECT_TRUE(connection.closedWithin(5000)) << "the unread body must end the connection";
    }
    Connection head(sandbox.port());
    head.send("HEAD /help HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    const QByteArray answer = head.receive(5000);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.constData();
    EXPECT_TRUE(answer.endsWith("\r\n\r\n")) << "no body after the head of a HEAD answer";
    EXPECT_TRUE(httpGet(sandbox.port(), "/help").startsWith("HTTP/1.1 200"));
}

TEST(HostileSandboxPort, OversizedRequestsAreCutOffWithoutTheSandboxGrowing)
{
    SandboxProcess sandbox({"--items", "200"});
    ASSERT_TRUE(sandbox.isRunning());
    const QByteArray block(MiB, 'a');
    struct Case
    {
        const char *name;
        QByteArray head;
        QByteArray repeated; // sent 400 times after the head, without waiting for an answer
    };
    QByteArray headerLines;
    while (headerLines.size() < MiB)
        headerLines += "X-Filler: " + QByteArray(1000, 'b') + "\r\n";
    const Case cases[] = {
        {"400 MB POST", "POST /router/rest HTTP/1.1\r\nHost: a\r\nContent-Length: 419430400\r\n\r\n", block},
        {"400 MB GET body", "GET /help HTTP/1.1\r\nHost: a\r\nContent-Length: 419430400\r\n\r\n", block},
        {"400 MB chunked POST", "POST /router/rest HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n",
         QByteArray::number(MiB, 16) + "\r\n" + block + "\r\n"},
        {"400 MB of header lines", "GET /help HTTP/1.1\r\nHost: a\r\n", headerLines},
        {"400 MB request line", "GET /", block},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryWatch memory(sandbox);
        Connection connection(sandbox.port());
        ASSERT_TRUE(connection.valid());
        QElapsedTimer timer;
        timer.start();
        qint64 sent = connection.send(c.head);
        for (int i = 0; i < 400; ++i) {
            const qint64 n = connection.send(c.repeated, 3000);
            sent += n;
            if (n < c.repeated.size())
                break;
        }
        const qint64 ms = timer.elapsed();
        memory.stop();
        EXPECT_LT(sent, 64 * MiB) << "the sandbox kept reading";
        EXPECT_LT(memory.growthKiB(), 16 * 1024);
        std::printf("%s: the sandbox stopped taking it after %.1f MB in %lld ms; its memory grew by %lld KiB "
                    "(from %lld KiB)\n",
                    c.name, double(sent) / MiB, static_cast<long long>(ms), static_cast<long long>(memory.growthKiB()),
                    static_cast<long long>(memory.before()));
    }
    EXPECT_TRUE(httpGet(sandbox.port(), "/help").startsWith("HTTP/1.1 200")) << "the sandbox serves on";
}

TEST(HostileSandboxPort, SlowConnectionsNeitherStayNorHoldUpAPageRequest)
{
    SandboxProcess sandbox({"--items", "200"});
    ASSERT_TRUE(sandbox.isRunning());

    // 16 connections trickle a header byte every 300 ms and never finish; 16
    // more connect at the same moment and send nothing at all. A burst like
    // this overflowed a listen backlog of 5, and an idle connection whose
    // handshake the kernel then dropped stayed open on the client's side for
    // ever: the sandbox never saw it, so it could not close it.
    constexpr int Slow = 16;
    constexpr int Idle = 16;
    constexpr qint64 StillOpen = -1;
    constexpr qint64 NotConnected = -2;
    std::atomic<bool> stop{false};
    std::vector<qint64> endedAfterMs(Slow + Idle, StillOpen);
    std::vector<std::thread> clients;
    for (int i = 0; i < Slow + Idle; ++i) {
        clients.emplace_back([&, i] {
            Connection connection(sandbox.port());
            if (!connection.valid()) {
                endedAfterMs[i] = NotConnected;
                return;
            }
            QElapsedTimer timer;
            timer.start();
            const bool idle = i >= Slow;
            if (!idle)
                connection.send("GET /help HTTP/1.1\r\nHost: a\r\nX-Slow: ");
            while (!stop && timer.elapsed() < 20000) {
                if (!idle && connection.send("a", 1000) != 1)
                    break;
                if (connection.closedWithin(300))
                    break;
            }
            if (timer.elapsed() < 20000 && !stop)
                endedAfterMs[i] = timer.elapsed();
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    QElapsedTimer timer;
    timer.start();
    const QByteArray page = httpGet(sandbox.port(), "/help");
    const qint64 pageMs = timer.elapsed();
    EXPECT_TRUE(page.startsWith("HTTP/1.1 200")) << page.left(200).constData();
    EXPECT_LT(pageMs, 2000) << "the page request waited for the slow connections";

    for (std::thread &client : clients)
        client.join();
    stop = true;
    qint64 latest = 0;
    for (int i = 0; i < Slow + Idle; ++i) {
        SCOPED_TRACE(i < Slow ? "slow connection " + std::to_string(i) : "idle connection " + std::to_string(i - Slow));
        EXPECT_NE(endedAfterMs[i], NotConnected) << "could not connect";
        EXPECT_NE(endedAfterMs[i], StillOpen) << "the connection was still open after 20 s";
        EXPECT_LT(endedAfterMs[i], 12000);
        latest = std::max(latest, endedAfterMs[i]);
    }
    std::printf("page request beside %d slow and %d idle connections: %lld ms; they were closed after %lld ms "
                "at the latest\n",
                Slow, Idle, static_cast<long long>(pageMs), static_cast<long long>(latest));
}

// Whether the peer has closed the connection (or sent something), without waiting.
bool hasNews(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
}

TEST(HostileSandboxPort, IdleConnectionsHoldNoThreadAPictureRequestNeeds)
{
    // As found in review: 300 idle connections made a picture request wait
    // 19 s, each holding one of the 64 pool threads until its idle limit
    // (5 s). Idle connections now wait without a thread, so the picture is
    // served while every one of them is still open.
    struct Case
    {
        const char *name;
        bool afterARequest; // kept alive after one request, else never a byte sent
    };
    const Case cases[] = {
        {"300 connections that never send", false},
        {"300 kept-alive connections after one request each", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SandboxProcess sandbox({"--items", "200"});
        ASSERT_TRUE(sandbox.isRunning());
        std::vector<std::unique_ptr<Connection>> idle;
        for (int i = 0; i < 300; ++i) {
            idle.push_back(std::make_unique<Connection>(sandbox.port()));
            ASSERT_TRUE(idle.back()->valid()) << "connection " << i;
            if (c.afterARequest) {
                // HEAD: nothing is left to read once the head is in.
                idle.back()->send("HEAD /help HTTP/1.1\r\nHost: a\r\n\r\n");
                ASSERT_TRUE(idle.back()->receive(10000, true).startsWith("HTTP/1.1 200")) << "connection " << i;
            }
        }
        const QByteArray picture = httpGet(sandbox.port(), "/img/4000000011.jpg"); // the catalogue's first item
        EXPECT_TRUE(picture.startsWith("HTTP/1.1 200")) << picture.left(200).constData();
        EXPECT_TRUE(picture.contains("Content-Type: image/jpeg")) << picture.left(400).constData();
        int closed = 0;
        for (const auto &connection : idle)
            closed += hasNews(connection->fd()) ? 1 : 0;
        EXPECT_EQ(closed, 0) << "the picture was served only once idle connections had been closed";
        // They are still closed at the idle limit.
        for (const auto &connection : idle)
            EXPECT_TRUE(connection->closedWithin(20000));
    }
}

} // namespace

} // namespace mirelo
