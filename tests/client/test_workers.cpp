#include "fixture_server.h"
#include "uDownimg.h"
#include "worker_list.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace {

bool WaitFor(const std::function<bool()> &done, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

class WorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning());
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath("temp"));
        tempPath = root.path() + "/temp/";
    }

    // A worker registered in the list, its notices collected on this thread.
    TImgDown *MakeWorker(const QList<TDownPic> &jobs, PictureFetchLimits limits = {})
    {
        auto *worker = new TImgDown(tempPath, &workers, limits);
        workers.RegisterWorker(worker->ThreadId(), worker);
        QObject::connect(worker, &TImgDown::pictureReady, &receiver,
                         [this](const QString &id) { ready << id; }, Qt::QueuedConnection);
        for (const TDownPic &job : jobs)
            worker->AddJob(job);
        return worker;
    }

    // Starts the worker and waits until it has ended and released itself.
    bool RunToEnd(TImgDown *worker)
    {
        QPointer<TImgDown> watch(worker);
        worker->Start();
        return WaitFor([&] { return watch.isNull(); });
    }

    TDownPic Job(const QString &id, const QString &path) const { return TDownPic{id, server.url(path)}; }

    QStringList CacheFiles() const
    {
        return QDir(tempPath).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    FixtureServer server;
    QTemporaryDir root;
    QString tempPath;
    WorkerList workers;
    QObject receiver;
    QStringList ready;
};

TEST(PictureCache, FileNamesAndSafeIds)
{
    EXPECT_EQ(PictureCacheFile("/app/temp/", "12345"), "/app/temp/12345.jpg");
    EXPECT_EQ(PictureCacheFile("/app/temp/", "Ab-_9"), "/app/temp/Ab-_9.jpg");
    for (const QString &id : {QString(), QStringLiteral(".."), QStringLiteral("../x"), QStringLiteral("a/b"),
                              QStringLiteral("a\\b"), QStringLiteral(".hidden"), QStringLiteral("1 2"),
                              QStringLiteral("１２"), QStringLiteral("a\nb")}) {
        EXPECT_FALSE(IsSafeCacheId(id)) << id.toStdString();
        EXPECT_TRUE(PictureCacheFile("/app/temp/", id).isEmpty()) << id.toStdString();
    }
}

TEST(PictureCache, ThreadIdsAreUnique)
{
    TImgDown a(QDir::tempPath() + "/", nullptr);
    TImgDown b(QDir::tempPath() + "/", nullptr);
    EXPECT_NE(a.ThreadId(), b.ThreadId());
    EXPECT_FALSE(a.WasStarted());
}

TEST_F(WorkerTest, FetchesEachPictureIntoTheCacheInOrder)
{
    TImgDown *worker = MakeWorker({Job("1", "/pic/one"), Job("2", "/pic/two"), Job("3", "/redirect/three")});
    ASSERT_TRUE(RunToEnd(worker));
    ASSERT_TRUE(WaitFor([&] { return ready.size() == 3; }));
    EXPECT_EQ(ready, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(CacheFiles(), (QStringList{"1.jpg", "2.jpg", "3.jpg"}));
    QFile file(tempPath + "3.jpg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), FixtureServer::Jpeg()) << "the bytes are stored as received";
    // "_b.jpg" is appended to the address; the redirect was followed to the picture
    EXPECT_EQ(server.requests(), (QStringList{"/pic/one_b.jpg", "/pic/two_b.jpg", "/redirect/three_b.jpg",
                                              "/pic/three_b.jpg"}));
    EXPECT_EQ(server.countConnections(), 1) << "one connection kept alive across the jobs";
    EXPECT_EQ(workers.count(), 0);
}

TEST_F(WorkerTest, CachedPicturesAreNotFetchedAgain)
{
    QList<TDownPic> jobs;
    QStringList expected;
    for (int i = 1; i <= 5; ++i) {
        const QString id = QString::number(100 + i);
        QFile file(tempPath + id + ".jpg");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("whatever is there"); // never tested again
        jobs << Job(id, "/pic/" + id);
        expected << id;
    }
    ASSERT_TRUE(RunToEnd(MakeWorker(jobs)));
    ASSERT_TRUE(WaitFor([&] { return ready.size() == 5; }));
    EXPECT_EQ(ready, expected);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(workers.count(), 0);
}

TEST_F(WorkerTest, AFailedJobEndsTheWorker)
{
    struct Case {
        const char *name;
        QString failingPath; // the third job's address
    };
    const Case cases[] = {
        {"error status", "/status/500/c"},
        {"html with success status", "/html/c"},
        {"empty address", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(tempPath).removeRecursively();
        QDir().mkpath(tempPath);
        ready.clear();
        const int before = server.requests().size();

        QList<TDownPic> jobs;
        for (int i = 1; i <= 40; ++i) {
            const QString id = QString::number(i);
            if (i == 3)
                jobs << TDownPic{id, c.failingPath.isEmpty() ? QString() : server.url(c.failingPath)};
            else
                jobs << Job(id, "/pic/" + id);
        }
        TImgDown *worker = MakeWorker(jobs);
        const quint64 id = worker->ThreadId();
        ASSERT_TRUE(RunToEnd(worker));
        ASSERT_TRUE(WaitFor([&] { return ready.size() >= 2; }));
        QCoreApplication::processEvents();

        EXPECT_EQ(ready, (QStringList{"1", "2"}));
        EXPECT_EQ(CacheFiles(), (QStringList{"1.jpg", "2.jpg"})) << "no file, and no temporary left behind";
        const int tried = server.requests().size() - before;
        EXPECT_EQ(tried, c.failingPath.isEmpty() ? 2 : 3) << "jobs after the failure are not tried";
        EXPECT_FALSE(workers.contains(id));
        EXPECT_EQ(workers.count(), 0);
    }
}

TEST_F(WorkerTest, PictureOverTheLimitFails)
{
    PictureFetchLimits limits;
    limits.maxPictureBytes = FixtureServer::Jpeg().size() - 1;
    ASSERT_TRUE(RunToEnd(MakeWorker({Job("1", "/pic/one")}, limits)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(ready.isEmpty());
    EXPECT_TRUE(CacheFiles().isEmpty());
}

TEST_F(WorkerTest, UnsafeIdsNeverBecomeFiles)
{
    QList<TDownPic> jobs;
    for (const QString &id : {QStringLiteral("../x"), QStringLiteral("a/b"), QString(), QStringLiteral("..")})
        jobs << Job(id, "/pic/evil");
    jobs << Job("7", "/pic/seven");
    ASSERT_TRUE(RunToEnd(MakeWorker(jobs)));
    ASSERT_TRUE(WaitFor([&] { return ready.size() == 1; }));

    EXPECT_EQ(ready, QStringList{"7"}) << "the unsafe jobs are skipped without notice, the next one runs";
    EXPECT_EQ(server.requests(), QStringList{"/pic/seven_b.jpg"});
    EXPECT_EQ(CacheFiles(), QStringList{"7.jpg"});
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"temp"});
    EXPECT_FALSE(QFile::exists(root.path() + "/x.jpg"));
    EXPECT_FALSE(QFile::exists(root.path() + "/temp/a/b.jpg"));
}

// Counted by a slot without captures: it runs on the worker thread after the
// worker's own last act, and a slot that read captured state there would race
// (for a thread checker) with the deletion of its connection.
std::atomic<int> g_finished{0};

TEST_F(WorkerTest, StopWorkersAbortsTransfersInProgress)
{
    g_finished = 0;
    std::atomic<int> &finished = g_finished;
    QList<QPointer<TImgDown>> watched;
    for (const char *name : {"/stall/a", "/stall/b"}) {
        TImgDown *worker = MakeWorker({Job("1", name), Job("2", "/pic/two")});
        QObject::connect(worker, &QThread::finished, worker, [] { ++g_finished; }, Qt::DirectConnection);
        watched << worker;
        worker->Start();
    }
    ASSERT_TRUE(WaitFor([&] { return server.countRequests("/stall/") == 2; }));

    QElapsedTimer clock;
    clock.start();
    workers.StopWorkers();
    // The server holds both answers back for two minutes and the stall limit
    // is 30 s: without the abort StopWorkers would wait 30 s at least. The
    // bound leaves room for sanitizer builds on loaded cores.
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(finished.load(), 2) << "both threads ended before StopWorkers returned";
    EXPECT_TRUE(watched[0].isNull());
    EXPECT_TRUE(watched[1].isNull());
    EXPECT_EQ(workers.count(), 0);
    QCoreApplication::processEvents(); // a queued deleteLater of a deleted worker is harmless
    EXPECT_TRUE(CacheFiles().isEmpty());
    EXPECT_EQ(server.countRequests("/pic/"), 0) << "a stopped worker starts no further job";
}

TEST_F(WorkerTest, NeverStartedWorkerIsReleasedAtOnce)
{
    QPointer<TImgDown> worker = MakeWorker({Job("1", "/stall/a"), Job("2", "/pic/b")});
    ASSERT_EQ(workers.count(), 1);
    QElapsedTimer clock;
    clock.start();
    workers.StopWorkers();
    EXPECT_LT(clock.elapsed(), 15000) << "its first job would stall for two minutes";
    EXPECT_TRUE(worker.isNull());
    EXPECT_EQ(workers.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().isEmpty()) << "its jobs are released unrun";
    EXPECT_TRUE(ready.isEmpty());
}

TEST_F(WorkerTest, DestroyingTheListStopsItsWorkers)
{
    auto list = std::make_unique<WorkerList>();
    auto *started = new TImgDown(tempPath, list.get());
    started->AddJob(Job("1", "/stall/x"));
    list->RegisterWorker(started->ThreadId(), started);
    auto *idle = new TImgDown(tempPath, list.get());
    list->RegisterWorker(idle->ThreadId(), idle);
    QPointer<TImgDown> a(started), b(idle);
    started->Start();
    ASSERT_TRUE(WaitFor([&] { return server.countRequests("/stall/") == 1; }));
    list.reset();
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
}

TEST(WorkerRegister, RegisterAndUnregisterById)
{
    WorkerList list;
    auto *a = new TImgDown(QDir::tempPath() + "/", &list);
    auto *b = new TImgDown(QDir::tempPath() + "/", &list);
    list.RegisterWorker(a->ThreadId(), a);
    list.RegisterWorker(b->ThreadId(), b);
    EXPECT_EQ(list.count(), 2);
    list.UnregisterWorker(a->ThreadId());
    list.UnregisterWorker(a->ThreadId()); // nothing left to remove
    EXPECT_FALSE(list.contains(a->ThreadId()));
    EXPECT_TRUE(list.contains(b->ThreadId()));
    EXPECT_EQ(list.count(), 1);
    delete a; // no longer registered: its owner releases it
    // b is still registered and released by the list's destructor
}

} // namespace
