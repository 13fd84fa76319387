#include "client/curl_transfer.h"
#include "client/http_fetch.h"
#include "fixture_server.h"
#include "pictures.h"

#include <QElapsedTimer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mirelo {

namespace {

using testsupport::FixtureServer;
using testsupport::makeJpeg;

TEST(EncodeRequestLine, OnlyBytesThatCannotStandRaw)
{
    struct Case {
        QString in;
        QByteArray out;
    };
    const Case cases[] = {
        {"http://h/r?a=1&t=2010-05-01 09:05:03", "http://h/r?a=1&t=2010-05-01%2009:05:03"},
        {QStringLiteral("http://h/?nick=店"), "http://h/?nick=%E5%BA%97"},
        {"http://h/?k=%E5%A5%B3&x=a+b", "http://h/?k=%E5%A5%B3&x=a+b"}, // "%" and "+" stay
        {QString("a\tb\x7f") + QChar(0x01), "a%09b%7F%01"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(encodeRequestLine(c.in), c.out) << c.in.toStdString();
}

class FetchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning());
        server.serve("/text", "hello", "text/plain");
        server.serve("/status/404/.*", "error", "text/plain", 404);
        server.serve("/pic/.*", makeJpeg(), "image/jpeg");
        server.redirect("/redirect/(.*)", "/pic/$1");
        server.serveHeld("/stall/.*", makeJpeg(), "image/jpeg");
    }
    FixtureServer server;
};

TEST_F(FetchTest, PlainAnswerWithStatus)
{
    const FetchResult ok = fetchUrl(server.url("/text"));
    EXPECT_TRUE(ok.ok) << ok.error.toStdString();
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "hello");

    // Any HTTP status completes the transfer; the reader decides what the body means.
    const FetchResult notFound = fetchUrl(server.url("/status/404/x"));
    EXPECT_TRUE(notFound.ok);
    EXPECT_EQ(notFound.status, 404);
    EXPECT_EQ(notFound.body, "error");
}

TEST_F(FetchTest, ATransferSlotOpensItsConnectionWhenFirstUsedAndAgainAfterClosing)
{
    CurlTransfer slot;
    slot.wakeUp(); // nothing to wake before the first transfer
    QByteArray body;
    TransferResult r = slot.get(encodeRequestLine(server.url("/text")), TransferLimits(), body);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(body, "hello");
    r = slot.get(encodeRequestLine(server.url("/text")), TransferLimits(), body);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(server.countConnections(), 1); // kept alive between transfers

    slot.close();
    r = slot.get(encodeRequestLine(server.url("/text")), TransferLimits(), body);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(body, "hello");
    EXPECT_EQ(server.countConnections(), 2); // a new connection after closing
}

TEST_F(FetchTest, SpaceInTheAddressReachesTheServerEncoded)
{
    const FetchResult r = fetchUrl(server.url("/pic/a b"));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(server.requests().contains("/pic/a b")) << server.requests().join(',').toStdString();
}

TEST_F(FetchTest, RedirectsAreFollowedWithinTheLimit)
{
    const FetchResult r = fetchUrl(server.url("/redirect/z.jpg"));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.body, makeJpeg());

    FetchOptions noRedirects;
    noRedirects.maxRedirects = 0;
    EXPECT_FALSE(fetchUrl(server.url("/redirect/z.jpg"), noRedirects).ok);
}

TEST(Fetch, OnlyHttpAndHttpsAreFetched)
{
    FixtureServer server;
    ASSERT_TRUE(server.isRunning());
    server.redirect("/redirect-file", "file:///etc/hostname");
    for (const QString &address : {QStringLiteral("file:///etc/hostname"), QStringLiteral("ftp://127.0.0.1/x"),
                                   QStringLiteral("gopher://127.0.0.1/x"), server.url("/redirect-file"),
                                   QString()}) {
        const FetchResult r = fetchUrl(address);
        EXPECT_FALSE(r.ok) << address.toStdString();
        EXPECT_TRUE(r.body.isEmpty()) << address.toStdString();
        EXPECT_FALSE(r.error.isEmpty()) << address.toStdString();
    }
}

TEST_F(FetchTest, StalledAnswerFailsAfterTheStallTime)
{
    FetchOptions options;
    options.stallTimeoutMs = 300;
    QElapsedTimer clock;
    clock.start();
    const FetchResult r = fetchUrl(server.url("/stall/a"), options);
    const qint64 elapsed = clock.elapsed();
    EXPECT_FALSE(r.ok);
    EXPECT_GE(elapsed, 250);
    // The server would hold the answer back for two minutes; the bound leaves
    // room for sanitizer builds on loaded cores.
    EXPECT_LT(elapsed, 20000);
}

// A byte now and then never trips the stall limit; the total limit ends the
// transfer however the bytes arrive, and a transfer within it is untouched.
TEST_F(FetchTest, TrickledAnswerFailsAtTheTotalTime)
{
    struct Case
    {
        const char *path;
        long totalMs;
        bool ok;
        qint64 minMs, maxMs;
    };
    const Case cases[] = {
        {"/trickle/1000", 800, false, 750, 6000}, // would take 40 s
        {"/trickle/10", 3000, true, 350, 3000},
        {"/trickle/10", 0, true, 350, 6000}, // no total limit
    };
    // A byte every 40 ms.
    server.serveTrickle("/trickle/1000", QByteArray(1000, 'z'), 40, "text/plain");
    server.serveTrickle("/trickle/10", QByteArray(10, 'z'), 40, "text/plain");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path + std::string(" within ") + std::to_string(c.totalMs));
        FetchOptions options;
        options.stallTimeoutMs = 300; // far longer than the gap between two bytes
        options.totalTimeoutMs = c.totalMs;
        QElapsedTimer clock;
        clock.start();
        const FetchResult r = fetchUrl(server.url(QString::fromLatin1(c.path)), options);
        const qint64 elapsed = clock.elapsed();
        EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
        EXPECT_GE(elapsed, c.minMs);
        EXPECT_LT(elapsed, c.maxMs);
        if (c.ok)
            EXPECT_EQ(r.body, QByteArray(10, 'z'));
        else
            EXPECT_TRUE(r.body.isEmpty());
    }
}

TEST_F(FetchTest, BodyOverTheLimitFails)
{
    struct Case {
        const char *path;
        qint64 size;
        bool ok;
    };
    const Case cases[] = {
        {"/big/", 1000, true},          {"/big/", 1001, false},
        {"/big-chunked/", 1000, true},  {"/big-chunked/", 1001, false},
        {"/big-chunked/", 100000, false},
    };
    FetchOptions options;
    options.maxBodyBytes = 1000;
    for (const Case &c : cases) {
        const QString path = QString::fromLatin1(c.path) + QString::number(c.size);
        // "/big/": the length declared; "/big-chunked/": in chunks, no length declared.
        server.serveGenerated(path, c.size, path.startsWith("/big/"),
                              [](qint64, qint64 length) { return QByteArray(length, 'x'); });
        const FetchResult r = fetchUrl(server.url(path), options);
        EXPECT_EQ(r.ok, c.ok) << c.path << c.size << ": " << r.error.toStdString();
        EXPECT_EQ(r.body.size(), c.ok ? c.size : 0) << c.path << c.size;
    }
}

// A loopback port held by a socket that is bound but does not listen: a
// connection to it is refused, and no other test can take the port meanwhile
// (a port freed a moment ago could be taken by a test running in parallel).
class RefusingPort
{
public:
    RefusingPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~RefusingPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

TEST(Fetch, RefusedConnectionFails)
{
    RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    const FetchResult r = fetchUrl(QStringLiteral("http://127.0.0.1:%1/text").arg(refusing.port()));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
}

} // namespace

} // namespace mirelo
