// Picture hosts that speak HTTP/2 and never end a picture. As found in review,
// such a host pushed 10.1 GB into the client over 6 connections in 30 s (10.3 s
// of CPU), while over HTTP/1.1 a picture was cut after about 9 MB. Three hosts
// send 40 endless pictures here: one that ignores RST_STREAM and goes on
// sending on every stream within the connection's window (FloodingH2Server),
// nghttpx (the HTTP/2 proxy of nghttp2) in front of a fixture, and the fixture
// itself over HTTP/1.1. The transfers must end at once, nothing be stored,
// and the flooding host get no more than the transfers times the bound into
// the client, its connections closed. A well-behaved HTTP/2 host, for its
// part, gets a page's pictures at once on one connection.

#include "child_process.h"
#include "flooding_h2_server.h"
#include "hostile_fixture.h"
#include "pictures.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mirelo {

using namespace hostile;
using testsupport::ChildProcess;

namespace {

constexpr qint64 MiB = 1024 * 1024;

QString findProgram(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
}

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// The client's established TCP connections to a loopback port, from the
// kernel's table (the server end is another process).
int connectionsTo(int port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    int count = 0;
    const QByteArray remote = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[2].endsWith(remote) && fields[3] == "01")
            ++count;
    }
    return count;
}

// A certificate for 127.0.0.1 made for the test, for nghttpx and the
// flooding host; empty paths when openssl or nghttpx is missing.
class Http2Pictures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        nghttpx = findProgram(QStringLiteral("nghttpx"));
        const QString openssl = findProgram(QStringLiteral("openssl"));
        if (nghttpx.isEmpty() || openssl.isEmpty())
            GTEST_SKIP() << "needs nghttpx (nghttp2-proxy) and openssl";
        ASSERT_TRUE(dir.isValid());
        key = dir.filePath(QStringLiteral("key.pem"));
        certificate = dir.filePath(QStringLiteral("cert.pem"));
        ASSERT_EQ(testsupport::runProgram(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                                   "-out", certificate, "-days", "1", "-subj", "/CN=127.0.0.1",
                                                   "-addext", "subjectAltName=IP:127.0.0.1"}),
                  0);
    }

    // Starts nghttpx (TLS, h2 by ALPN) in front of the server; its port, or 0.
    // It may open as many connections to the server as a page has pictures
    // (its own default is 8), so that what the server sees at once is what
    // the client asked for at once.
    int startFront(const FixtureServer &server)
    {
        const int port = freePort();
        if (port <= 0 ||
            !proxy.start(nghttpx, {QStringLiteral("--frontend=127.0.0.1,%1").arg(port),
                                   QStringLiteral("--backend=127.0.0.1,%1").arg(server.port()), "--workers=1",
                                   "--no-ocsp", "--backend-connections-per-host=64", "--log-level=ERROR",
                                   "--errorlog-file=/dev/null", key, certificate}))
            return 0;
        return waitUntil([&] { return accepts(port); }, 10000) ? port : 0;
    }

    QString nghttpx, key, certificate;
    QTemporaryDir dir;
    ChildProcess proxy;
};

// A host that answers over HTTP/2 takes a page's pictures on its one
// connection, not six at a time as over HTTP/1.1: the loader learns the
// protocol from the first answer and multiplexes the rest.
TEST_F(Http2Pictures, AHostThatAnswersOverHttp2GetsThePagesPicturesOnOneConnection)
{
    FixtureServer server;
    ASSERT_TRUE(server.isRunning());
    server.serve("/pic/first_b.jpg", testsupport::makeJpeg(), "image/jpeg");
    server.serveHeld("/held/.*", testsupport::makeJpeg(), "image/jpeg");
    const int port = startFront(server);
    ASSERT_GT(port, 0) << proxy.standardError().constData();
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(port);

    NestedApp app;
    ASSERT_TRUE(app.isValid());
    ASSERT_TRUE(QDir().mkpath(app.temp()));
    PictureFetchLimits limits;
    limits.certificateFile = certificate;
    LoaderRun run(app.temp(), {}, limits);
    run.loader().replaceJobs({PictureJob{QStringLiteral("1"), base + QStringLiteral("/pic/first")}});
    ASSERT_TRUE(waitUntil([&] { return run.loader().isIdle(); }, 20000));
    ASSERT_EQ(run.ready(), QStringList{QStringLiteral("1")});

    // The next page: 40 pictures the server holds back.
    QList<PictureJob> page;
    for (int i = 0; i < 40; ++i)
        page.append(PictureJob{QString::number(100 + i), base + QStringLiteral("/held/%1").arg(100 + i)});
    run.loader().replaceJobs(page);
    // The fixture holds at most eight requests at once (its thread pool's
    // size): more than the six a host gets over HTTP/1.1 shows the
    // pictures multiplexed.
    constexpr int HeldAtOnce = 8;
    static_assert(HeldAtOnce > PictureLoader::ConnectionsPerHost);
    const bool multiplexed = waitUntil([&] { return server.countRequests("/held/") >= HeldAtOnce; }, 10000);
    const int connections = connectionsTo(port);
    server.releaseStalled();
    EXPECT_TRUE(multiplexed) << "only " << server.countRequests("/held/") << " pictures were asked for at once";
    EXPECT_EQ(connections, 1) << "the pictures did not share the host's one HTTP/2 connection";
    ASSERT_TRUE(waitUntil([&] { return run.loader().isIdle(); }, 20000));
    EXPECT_EQ(run.ready().size(), 41);
}

TEST_F(Http2Pictures, AnEndlessPictureIsCutAtTheBoundOverHttp2AsOverHttp1)
{

    // Every picture of the fixture is endless (2 GB, its length not declared).
    FixtureServer server;
    ASSERT_TRUE(server.isRunning());
    const QString route = QStringLiteral("/pic/[0-9]+_b\\.jpg");
    server.serveGenerated(route, 2048 * MiB, false, [](qint64, qint64 length) { return QByteArray(length, 'x'); });

    const int port = startFront(server);
    ASSERT_GT(port, 0) << proxy.standardError().constData();

    // A host that ignores RST_STREAM and floods every stream it has seen.
    FloodingH2Server flood(certificate, key);
    ASSERT_TRUE(flood.isRunning());

    struct Case
    {
        const char *name;
        QString base;
    };
    const Case cases[] = {
        {"HTTP/2 over TLS, a host that ignores RST_STREAM", QStringLiteral("https://127.0.0.1:%1/pic/").arg(flood.port())},
        {"HTTP/2 over TLS (nghttpx in front of the fixture)", QStringLiteral("https://127.0.0.1:%1/pic/").arg(port)},
        {"HTTP/1.1 (the fixture itself)", server.url(QStringLiteral("/pic/"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NestedApp app;
        ASSERT_TRUE(app.isValid());
        ASSERT_TRUE(QDir().mkpath(app.temp()));
        PictureFetchLimits limits;
        limits.certificateFile = certificate;
        limits.totalTimeoutMs = 20000; // below the page's: what is measured is the size bound
        QList<PictureJob> jobs;
        for (int i = 0; i < 40; ++i)
            jobs.append(PictureJob{QString::number(100 + i), c.base + QString::number(100 + i)});
        const qint64 sentBefore = server.bytesSent(route);
        const qint64 takenBefore = flood.dataBytes();
        QElapsedTimer clock;
        clock.start();
        LoaderRun run(app.temp(), jobs, limits);
        ASSERT_TRUE(run.runToEnd(40000));
        const qint64 ms = clock.elapsed();
        QTest::qWait(1000); // the loader idle, its connections as it left them
        const qint64 sent = server.bytesSent(route) - sentBefore;
        const qint64 taken = flood.dataBytes() - takenBefore;
        EXPECT_EQ(run.ready(), QStringList{});
        EXPECT_EQ(cacheFiles(app.temp()), QStringList{});
        EXPECT_LT(ms, 10000) << "the transfers ran to their deadline";
        // What the flooding host wrote into its connections: each transfer
        // its 1 MB, and what was in flight when it was cut.
        EXPECT_LT(taken, 40 * 2 * MiB) << "the flooding host wrote " << taken / MiB << " MiB";
        EXPECT_EQ(flood.liveConnections(), 0) << "connections to the flooding host stayed open";
        std::printf("%s: 40 endless pictures ended after %lld ms; the fixture sent %.1f MiB, the flooding host wrote "
                    "%.1f MiB (%d connections, %d streams so far, %d open)\n",
                    c.name, static_cast<long long>(ms), double(sent) / MiB, double(taken) / MiB, flood.connections(),
                    flood.streams(), flood.liveConnections());
    }
}

} // namespace

} // namespace mirelo
