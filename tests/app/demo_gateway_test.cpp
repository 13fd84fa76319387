// The installed client starts the local sandbox for the default skin's
// loopback gateway, and for nothing else, on a port the kernel gives.

#include "app/demo_gateway.h"
#include "child_process.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdio>
#include <gtest/gtest.h>

namespace mirelo {

namespace {

bool listens(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(2000);
}

quint16 unusedPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

const QString sandboxProgram = QStringLiteral(MIRELO_SANDBOX_BIN);

} // namespace

TEST(DemoGateway, OnlyTheSandboxsLoopbackAddressNamesAPort)
{
    const struct {
        const char *address;
        quint16 port;
    } cases[] = {
        {"http://127.0.0.1:8790/router/rest?", 8790},
        {"http://127.0.0.1:41234/router/rest?", 41234},
        {"http://gw.api.taobao.com/router/rest?", 0},
        {"https://127.0.0.1:8790/router/rest?", 0},
        {"http://localhost:8790/router/rest?", 0},
        {"http://127.0.0.1/router/rest?", 0},
        {"http://127.0.0.1:8790/other?", 0},
        {"http://user@127.0.0.1:8790/router/rest?", 0},
        {"", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DemoGateway::sandboxPort(QString::fromLatin1(c.address)), c.port) << c.address;
}

TEST(DemoGateway, StartsTheSandboxOnAPortOfItsOwnAndStopsItAtTheEnd)
{
    const quint16 port = unusedPort();
    ASSERT_NE(port, 0);
    const QString gateway = QStringLiteral("http://127.0.0.1:%1/router/rest?").arg(port);
    quint16 started = 0;
    {
        DemoGateway demo;
        ASSERT_TRUE(demo.startFor(gateway, sandboxProgram));
        EXPECT_TRUE(demo.isRunning());
        started = demo.port();
        ASSERT_NE(started, 0);
        EXPECT_TRUE(listens(started));
        EXPECT_EQ(DemoGateway::origin(started), QStringLiteral("http://127.0.0.1:%1").arg(started));
    }
    EXPECT_FALSE(listens(started)) << "the sandbox outlived the client";
}

TEST(DemoGateway, TheSandboxEndsWithAKilledClient)
{
    // A client process of its own (this test binary in a child role) that
    // starts the sandbox, says where, and is then killed, running no destructor.
    const quint16 port = unusedPort();
    ASSERT_NE(port, 0);
    QProcess client;
    client.setProgram(QCoreApplication::applicationFilePath());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DEMO_GATEWAY_CHILD_PORT"), QString::number(port));
    client.setProcessEnvironment(environment);
    client.start();
    ASSERT_TRUE(client.waitForStarted(10000));
    QElapsedTimer wait;
    wait.start();
    while (!client.canReadLine() && wait.elapsed() < 20000)
        client.waitForReadyRead(200);
    const QList<QByteArray> said = client.readLine().trimmed().split(' ');
    ASSERT_EQ(said.size(), 2) << "the child did not start the sandbox";
    const quint16 started = quint16(said[0].toUInt());
    const qint64 sandbox = said[1].toLongLong();
    ASSERT_NE(started, 0);
    ASSERT_GT(sandbox, 0);
    ASSERT_TRUE(listens(started));
    client.kill();
    client.waitForFinished(10000);
    // The sandbox process itself is watched, not its port: under load another
    // test's server may take the freed port.
    wait.restart();
    while (!testsupport::processHasEnded(sandbox) && wait.elapsed() < 20000)
        QThread::msleep(50);
    EXPECT_TRUE(testsupport::processHasEnded(sandbox)) << "the sandbox outlived its killed client";
}

TEST(DemoGateway, StartsNothingForAnotherGatewayOrAMissingProgram)
{
    DemoGateway demo;
    EXPECT_FALSE(demo.startFor(QStringLiteral("http://gw.api.taobao.com/router/rest?"), sandboxProgram));
    const quint16 port = unusedPort();
    EXPECT_FALSE(demo.startFor(QStringLiteral("http://127.0.0.1:%1/router/rest?").arg(port),
                               QStringLiteral("/nonexistent/mirelo-sandbox")));
    EXPECT_FALSE(demo.isRunning());
    EXPECT_EQ(demo.port(), 0);
}

} // namespace mirelo

using namespace mirelo;

// The child role of TheSandboxEndsWithAKilledClient: a client that starts the
// sandbox, prints its port and waits to be killed.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray childPort = qgetenv("DEMO_GATEWAY_CHILD_PORT");
    if (!childPort.isEmpty()) {
        DemoGateway demo;
        if (!demo.startFor(QStringLiteral("http://127.0.0.1:%1/router/rest?").arg(QString::fromLatin1(childPort)),
                           sandboxProgram))
            return 1;
        std::printf("%u %lld\n", unsigned(demo.port()), static_cast<long long>(demo.processId()));
        std::fflush(stdout);
        QThread::sleep(60); // killed long before
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
