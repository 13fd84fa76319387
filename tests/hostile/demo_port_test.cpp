// The demo gateway's port, squatted by another local user. As found in
// review: a listener on 127.0.0.1:8790 got every request of an installed
// client (keywords, app key, nick, signatures) and fed it items, pictures and
// links; two sandboxes listened on one port. The client now starts its own
// sandbox on a port the kernel gives, talks only to it, and the skin's demo
// links follow that port.

#include "app/demo_gateway.h"
#include "client/http_fetch.h"
#include "common/app_services.h"
#include "common/request_builder.h"
#include "common/settings.h"
#include "connection_probe.h"
#include "hostile_fixture.h"
#include "sandbox_process.h"
#include "test_support.h"

#include <QTcpServer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace mirelo {

using namespace hostile;

namespace {

const QString SandboxProgram = testsupport::sandboxBin();

QString gatewayAddress(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:%1/router/rest?").arg(port);
}

// Every link of the skin that named the demo gateway.
QStringList demoLinks(const Settings &settings)
{
    return {settings.womenswearUrl(), settings.menswearUrl(), settings.crownShopsUrl(), settings.mallUrl(),
            settings.gamesPageUrl(), settings.helpPageUrl(), settings.similarItemsTemplate(), settings.helpUrl()};
}

TEST(HostileDemoPort, TheClientTalksOnlyToTheSandboxItStarted)
{
    struct Case
    {
        const char *name;
        // Takes the skin's port; returns the connections it saw so far (-1: none to count).
        std::function<quint16()> squat;
        std::function<int()> connections;
    };
    ConnectionProbe probe;
    SandboxProcess squattingSandbox(QStringList{});
    ASSERT_TRUE(squattingSandbox.isRunning());
    QTcpServer free;
    ASSERT_TRUE(free.listen(QHostAddress::LocalHost, 0));
    const quint16 freePort = free.serverPort();
    free.close();
    const Case cases[] = {
        {"another user's listener on the skin's port", [&] { return quint16(probe.port()); },
         [&] { return probe.connections(); }},
        {"another sandbox on the skin's port", [&] { return squattingSandbox.port(); }, [] { return -1; }},
        {"nothing on the skin's port", [&] { return freePort; }, [] { return -1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const quint16 skinPort = c.squat();
        DemoGateway demo;
        ASSERT_TRUE(demo.startFor(gatewayAddress(skinPort), SandboxProgram));
        EXPECT_NE(demo.port(), 0);
        EXPECT_NE(demo.port(), skinPort);
        if (c.connections() >= 0) {
            EXPECT_EQ(c.connections(), 0) << "the client connected to the squatter";
        }

        // The default skin's gateway and links follow the sandbox's port, and
        // a search reaches the sandbox the client started.
        NestedApp app({"--gateway", gatewayAddress(skinPort)});
        ASSERT_TRUE(app.isValid());
        auto services = app.makeServices(false);
        Settings &settings = services->settings();
        settings.moveOrigin(DemoGateway::origin(skinPort), DemoGateway::origin(demo.port()));
        EXPECT_EQ(services->requests().gatewayUrl(), gatewayAddress(demo.port()));
        for (const QString &link : demoLinks(settings))
            EXPECT_TRUE(link.startsWith(DemoGateway::origin(demo.port()) + "/")) << link.toStdString();
        const FetchResult answer =
            fetchUrl(services->requests().buildItemSearchUrl(QueryKeyword, "shoes", "0", 1), services->requests().answerFetch());
        EXPECT_TRUE(answer.ok) << answer.error.toStdString();
        EXPECT_TRUE(answer.body.contains("<taobaoke_item>")) << answer.body.left(300).constData();
        if (c.connections() >= 0) {
            EXPECT_EQ(c.connections(), 0) << "the search went to the squatter";
        }
    }
}

TEST(HostileDemoPort, ASecondSandboxOnAPortInUseFails)
{
    SandboxProcess first(QStringList{});
    ASSERT_TRUE(first.isRunning());
    QByteArray out, err;
    const int code = testsupport::runProgram(
        SandboxProgram, {"--host", "127.0.0.1", "--port", QString::number(first.port())}, &out, &err, 20000);
    EXPECT_EQ(code, 1) << out.constData();
    EXPECT_EQ(err, QStringLiteral("mirelo-sandbox: cannot listen on 127.0.0.1:%1: address in use\n")
                       .arg(first.port())
                       .toUtf8());
    EXPECT_FALSE(out.contains("listening on"));
}

TEST(HostileDemoPort, AppDirMovesTheDemoLinksWithTheGateway)
{
    struct Case
    {
        const char *name;
        QString gateway;
        QString linkOrigin; // where the links lead afterwards
    };
    const Case cases[] = {
        {"the sandbox on another port", gatewayAddress(9877), "http://127.0.0.1:9877"},
        {"the sandbox on its own port", gatewayAddress(8790), "http://127.0.0.1:8790"},
        {"a distributor's gateway", "http://gw.example.com/router/rest?", "http://127.0.0.1:8790"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NestedApp app({"--gateway", c.gateway});
        ASSERT_TRUE(app.isValid());
        auto services = app.makeServices(false);
        EXPECT_EQ(services->requests().gatewayUrl(), c.gateway);
        for (const QString &link : demoLinks(services->settings()))
            EXPECT_TRUE(link.startsWith(c.linkOrigin + "/")) << link.toStdString();
    }
}

} // namespace

} // namespace mirelo
