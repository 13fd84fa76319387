// Shutdown while the picture loader is mid-transfer on stalled pictures: the
// transfers are aborted, its threads end before anything they use is
// released, and the process is ready to end long before a stalled transfer
// would give up. The server holds the pictures back for two minutes and the
// loader's stall limit
// is 30 s; the bounds of 15 s leave room for sanitizer builds on loaded cores
// and still tell an aborted transfer from one that runs into its limit.

#include "common/app_services.h"
#include "fixture_server.h"
#include "hostile_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>

namespace mirelo {

using namespace hostile;

namespace {

class ShutdownTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning());
        ASSERT_TRUE(app.isValid());
        server.serveStall("/stall/a_b.jpg");
        server.serveStall("/stall/b_b.jpg");
        server.serve("/pic/ok_b.jpg", makeJpeg(), "image/jpeg");
    }

    PictureJob Job(const QString &id, const QString &path) const { return PictureJob{id, server.url(path)}; }

    FixtureServer server;
    NestedApp app;
};

TEST_F(ShutdownTest, ReleasingTheServicesObjectAbortsStalledTransfers)
{
    auto services = app.makeServices();
    QStringList notices;
    QObject::connect(&services->pictures(), &PictureLoader::pictureReady, &services->pictures(),
                     [&](const QString &id, const QImage &) { notices << id; });
    services->pictures().replaceJobs({Job("a", "/stall/a"), Job("b", "/stall/b")});
    ASSERT_TRUE(waitUntil([&] { return server.countRequests("/stall/") == 2; }, 30000))
        << "both transfers are under way";
    // Queued behind them on a host with free connections, but given after
    // the release has begun: never started.
    services->pictures().addJobs({Job("ok", "/pic/ok")});
    EXPECT_EQ(services->pictures().threadCount() >= 1, true);

    QElapsedTimer timer;
    timer.start();
    services.reset(); // the loader stopped, settings, cache: what closing the window does
    const qint64 ms = timer.elapsed();
    std::printf("[ figure ] release with two stalled transfers took %lld ms\n", static_cast<long long>(ms));
    EXPECT_LT(ms, 15000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(notices.contains("a"));
    EXPECT_FALSE(notices.contains("b"));
    EXPECT_FALSE(QDir(app.temp()).exists()) << "the cache is cleared at the release";
}

TEST_F(ShutdownTest, AClientProcessClosingWithStalledTransfersEndsAtOnce)
{
    QProcess child;
    child.start(QStringLiteral(HOSTILE_SHUTDOWN_CHILD),
                {app.app(), server.url("/stall/a"), server.url("/stall/b")});
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(waitUntil([&] { return server.countRequests("/stall/") == 2; }, 30000))
        << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.state(), QProcess::Running);

    QElapsedTimer timer;
    timer.start();
    child.write("close\n");
    child.closeWriteChannel();
    ASSERT_TRUE(child.waitForFinished(60000));
    const qint64 ms = timer.elapsed();
    std::printf("[ figure ] client process with two stalled transfers ended %lld ms after the close\n",
                static_cast<long long>(ms));
    EXPECT_LT(ms, 15000);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
}

TEST_F(ShutdownTest, ReleasingRacingTransfersThatEndOnTheirOwn)
{
    // Transfers that finish at the same moment as the loader is stopped:
    // nothing is used after its release, no thread is left over, and what
    // arrived in the cache is whole.
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        auto services = app.makeServices();
        services->settings().setKeepCache(true);
        QList<PictureJob> jobs;
        for (int j = 0; j < round % 5 * 3; ++j)
            jobs << Job(QStringLiteral("%1%2").arg(round + 10).arg(j), "/pic/ok");
        services->pictures().replaceJobs(jobs);
        if (round % 2)
            QThread::msleep(round % 7);
        services.reset();
        QCoreApplication::processEvents();
    }
    for (const QString &name : cacheFiles(app.temp())) {
        QFile file(app.temp() + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), makeJpeg()) << name.toStdString();
        EXPECT_TRUE(name.endsWith(".jpg")) << name.toStdString();
    }
}

} // namespace

} // namespace mirelo
