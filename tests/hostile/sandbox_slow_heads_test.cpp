// The sandbox's port under clients that send their requests slowly. As found
// in review, another local user holding 300 connections that each sent one
// byte a second made a normal request wait 11 to 17 s (2,000 of them: 152 s),
// every trickling request holding one of the 64 threads for up to 5 s. The
// request heads are gathered by the poller that watches idle connections,
// and a thread is taken only with a whole head in hand.

#include "other_user.h"
#include "sandbox_process.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mirelo {

using namespace hostile;

namespace {

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A process of another user (nobody, when the test may become it) holding
// count connections to the port, each sending its request one byte a second
// and never finishing it; a connection the sandbox closes is opened again.
class SlowClients
{
public:
    SlowClients(quint16 port, int count, int seconds)
    {
        const hostile::UserIds other = hostile::otherUserIds();
        m_pid = ::fork();
        if (m_pid != 0)
            return;
        if (::geteuid() == 0)
            hostile::becomeUser(other);
        const char request[] = "GET /help HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        std::vector<int> fds(size_t(count), -1);
        std::vector<size_t> sent(size_t(count), 0);
        for (int second = 0; second < seconds; ++second) {
            for (size_t i = 0; i < fds.size(); ++i) {
                // One the sandbox has closed is opened again at once.
                pollfd state{fds[i], POLLIN | POLLRDHUP, 0};
                if (fds[i] >= 0 && ::poll(&state, 1, 0) > 0) {
                    ::close(fds[i]);
                    fds[i] = -1;
                }
                if (fds[i] < 0) {
                    fds[i] = connectTo(port);
                    sent[i] = 0;
                }
                if (fds[i] < 0)
                    continue;
                const char byte = sent[i] < sizeof request - 1 ? request[sent[i]] : 'a';
                if (::send(fds[i], &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
                    ++sent[i];
                } else {
                    ::close(fds[i]);
                    fds[i] = -1;
                }
            }
            ::sleep(1);
        }
        ::_exit(0);
    }
    ~SlowClients()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = -1;
};

// Milliseconds until a whole answer to GET target came (-1: none within 10 s).
qint64 timedGet(quint16 port, const QByteArray &target, QByteArray *answer)
{
    QElapsedTimer timer;
    timer.start();
    const int fd = connectTo(port);
    if (fd < 0)
        return -1;
    const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
        ::close(fd);
        return -1;
    }
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, int(std::max<qint64>(1, 10000 - timer.elapsed()))) <= 0)
            break;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            ::close(fd);
            return n == 0 ? timer.elapsed() : -1;
        }
        answer->append(chunk, n);
    }
    ::close(fd);
    return -1;
}

TEST(HostileSandboxSlowHeads, ANormalRequestIsAnsweredWithinASecondBesideThreeHundredSlowOnes)
{
    SandboxProcess sandbox({"--items", "200"});
    ASSERT_TRUE(sandbox.isRunning());
    SlowClients slow(sandbox.port(), 300, 14);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500)); // every slow connection has begun

    // Requests spread over the slow clients' run, past the 5 s a request may
    // take, so that connections the sandbox closed have been opened again.
    qint64 longest = 0;
    QList<qint64> times;
    for (int i = 0; i < 8; ++i) {
        QByteArray answer;
        const qint64 ms = timedGet(sandbox.port(), "/help", &answer);
        times << ms;
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << "request " << i << ": " << answer.left(200).constData();
        EXPECT_GE(ms, 0) << "request " << i << " got no whole answer within 10 s";
        EXPECT_LT(ms, 1000) << "request " << i;
        longest = std::max(longest, ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    QByteArray list;
    for (const qint64 ms : times)
        list += QByteArray::number(ms) + ' ';
    std::printf("normal requests beside 300 connections trickling a byte a second: %s ms (longest %lld)\n",
                list.constData(), static_cast<long long>(longest));
}

} // namespace

} // namespace mirelo
