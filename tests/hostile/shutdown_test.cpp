// Shutdown while workers are mid-transfer on stalled pictures: the transfers
// are aborted, every thread ends before anything it uses is released, and the
// process is ready to end long before a stalled transfer would give up. The
// server holds the pictures back for two minutes and the workers' stall limit
// is 30 s; the bounds of 15 s leave room for sanitizer builds on loaded cores
// and still tell an aborted transfer from one that runs into its limit.

#include "hostile_fixture.h"
#include "fixture_server.h"
#include "app_services.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <gtest/gtest.h>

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
        server.serve("/pic/ok_b.jpg", MakeJpeg(), "image/jpeg");
    }

    // A worker of common's register, as the page loader makes it.
    PictureWorker *Worker(AppServices &common, const QList<PictureJob> &jobs)
    {
        auto *worker = new PictureWorker(common.pictureCache().path(), &common.workers(), common.pictureCache().limits());
        common.workers().registerWorker(worker->threadId(), worker);
        for (const PictureJob &job : jobs)
            worker->addJob(job);
        return worker;
    }

    PictureJob Job(const QString &id, const QString &path) const { return PictureJob{id, server.url(path)}; }

    FixtureServer server;
    NestedApp app;
};

TEST_F(ShutdownTest, ReleasingTheServicesObjectAbortsStalledTransfers)
{
    auto common = app.makeCommon();
    QPointer<PictureWorker> a = Worker(*common, {Job("a", "/stall/a"), Job("ok", "/pic/ok")});
    QPointer<PictureWorker> b = Worker(*common, {Job("b", "/stall/b"), Job("ok", "/pic/ok")});
    QPointer<PictureWorker> never = Worker(*common, {Job("ok", "/pic/ok")}); // its page failed before the start
    a->startJobs();
    b->startJobs();
    ASSERT_TRUE(WaitFor([&] { return server.countRequests("/stall/") == 2; }, 30000))
        << "both workers are mid-transfer";
    EXPECT_EQ(common->workers().count(), 3);

    QElapsedTimer timer;
    timer.start();
    common.reset(); // stopWorkers, settings, cache: what closing the window does
    const qint64 ms = timer.elapsed();
    std::printf("[ figure ] release with two stalled transfers took %lld ms\n", static_cast<long long>(ms));
    EXPECT_LT(ms, 15000);
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
    EXPECT_TRUE(never.isNull());
    EXPECT_EQ(server.countRequests("/pic/ok"), 0) << "a stopped worker starts no further job";
    EXPECT_FALSE(QDir(app.temp()).exists()) << "the cache is cleared at the release";
}

TEST_F(ShutdownTest, AClientProcessClosingWithStalledTransfersEndsAtOnce)
{
    QProcess child;
    child.start(QStringLiteral(HOSTILE_SHUTDOWN_CHILD),
                {app.app(), server.url("/stall/a"), server.url("/stall/b")});
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(WaitFor([&] { return server.countRequests("/stall/") == 2; }, 30000))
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

TEST_F(ShutdownTest, StopWorkersRacingWorkersThatEndOnTheirOwn)
{
    // Workers that finish at the same moment as they are stopped: none is
    // released twice, none while it runs, none is left over.
    auto common = app.makeCommon();
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        QList<QPointer<PictureWorker>> watched;
        for (int w = 0; w < 3; ++w) {
            QList<PictureJob> jobs;
            for (int j = 0; j < round % 5; ++j)
                jobs << Job(QStringLiteral("r%1w%2j%3").arg(round).arg(w).arg(j), "/pic/ok");
            PictureWorker *worker = Worker(*common, jobs);
            watched << worker;
            worker->startJobs();
        }
        if (round % 2)
            QThread::msleep(round % 7);
        common->workers().stopWorkers();
        QCoreApplication::processEvents(); // lets the ones that ended on their own go
        ASSERT_TRUE(WaitFor([&] {
            for (const auto &w : watched) {
                if (!w.isNull())
                    return false;
            }
            return true;
        }, 30000));
        EXPECT_EQ(common->workers().count(), 0);
    }
    // Whatever arrived is whole.
    for (const QString &name : CacheFiles(common->pictureCache().path())) {
        QFile file(common->pictureCache().path() + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), MakeJpeg()) << name.toStdString();
        EXPECT_TRUE(name.endsWith(".jpg")) << name.toStdString();
    }
}

} // namespace
