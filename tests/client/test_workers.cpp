/*
 * Runs picture workers, threads that fetch queued pictures into a cache directory, against a local
 * HTTP server and checks files, notices, requests and shutdown. The fixture queues jobs on a
 * worker, registers it in a shared list and starts it; the worker fetches on its own thread, while
 * its notices come back as queued signals that need this thread's event loop. A worker that
 * reaches its end releases itself, and the others are released through the list, so tests watch
 * workers with QPointer and read ids before the run. The cache path rules and the list's
 * bookkeeping are tested without starting a thread.
 */
#include "fixture_server.h"
#include "picture_worker.h"
#include "picture_workers.h"
#include "pictures.h"
#include "wait_for.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using testsupport::FixtureServer;
using testsupport::MakeJpeg;
using testsupport::WaitFor;

class WorkerTest : public ::testing::Test
{
protected:
    // A failed ASSERT here keeps the test body from running, so no test works with a dead server
    // or a missing directory.
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning());
        server.serve("/pic/.*", MakeJpeg(), "image/jpeg");
        server.serve("/status/500/.*", "error", "text/plain", 500);
        server.serve("/html/.*", "<html><body>Not a picture</body></html>", "text/html");
        // The captured tail is carried over: "/redirect/three_b.jpg" leads to "/pic/three_b.jpg".
        server.redirect("/redirect/(.*)", "/pic/$1");
        server.serveHeld("/stall/.*", MakeJpeg(), "image/jpeg");
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath("temp"));
        // The closing slash is needed because id and ".jpg" are appended directly to this path.
        tempPath = root.path() + "/temp/";
    }

    // A worker registered in the list, its notices collected on this thread.
    PictureWorker *MakeWorker(const QList<PictureJob> &jobs, PictureFetchLimits limits = {})
    {
        // The raw pointer has no owner in the test: a started worker deletes itself at its end,
        // and the list releases one that is still registered.
        auto *worker = new PictureWorker(tempPath, &workers, limits);
        workers.registerWorker(worker->threadId(), worker);
        // The signal comes from the worker's thread. The queued connection runs the lambda on the
        // receiver's thread instead, so the list of ready ids needs no lock, but it grows only
        // while this thread processes events.
        QObject::connect(worker, &PictureWorker::pictureReady, &receiver,
                         [this](const QString &id) { ready << id; }, Qt::QueuedConnection);
        for (const PictureJob &job : jobs)
            worker->addJob(job);
        return worker;
    }

    // Starts the worker and waits until it has ended and released itself.
    bool RunToEnd(PictureWorker *worker)
    {
        // The watch must exist before the start, since a short run could be over, and the pointer
        // dangling, soon afterwards.
        QPointer<PictureWorker> watch(worker);
        worker->startJobs();
        return WaitFor([&] { return watch.isNull(); });
    }

    PictureJob Job(const QString &id, const QString &path) const { return PictureJob{id, server.url(path)}; }

    QStringList CacheFiles() const
    {
        // Hidden and system files are listed too, so that a leftover temporary file would show up
        // in the comparisons. Sorting by name makes the result independent of the order of
        // writing.
        return QDir(tempPath).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // Members are destroyed in reverse order: the receiver goes first, which cuts the signal
    // connections, then the worker list stops what still runs, while directory and server still
    // exist.
    FixtureServer server;
    QTemporaryDir root;
    QString tempPath;
    PictureWorkers workers;
    QObject receiver;
    QStringList ready;
};

TEST(PictureCache, FileNamesAndSafeIds)
{
    EXPECT_EQ(pictureCacheFile("/app/temp/", "12345"), "/app/temp/12345.jpg");
    EXPECT_EQ(pictureCacheFile("/app/temp/", "Ab-_9"), "/app/temp/Ab-_9.jpg");
    // Besides path tricks, the list holds full-width digits: a check that accepts every Unicode
    // digit would let them through.
    for (const QString &id : {QString(), QStringLiteral(".."), QStringLiteral("../x"), QStringLiteral("a/b"),
                              QStringLiteral("a\\b"), QStringLiteral(".hidden"), QStringLiteral("1 2"),
                              QStringLiteral("１２"), QStringLiteral("a\nb")}) {
        EXPECT_FALSE(isSafeCacheId(id)) << id.toStdString();
        EXPECT_TRUE(pictureCacheFile("/app/temp/", id).isEmpty()) << id.toStdString();
    }
}

TEST(PictureCache, ThreadIdsAreUnique)
{
    PictureWorker a(QDir::tempPath() + "/", nullptr);
    PictureWorker b(QDir::tempPath() + "/", nullptr);
    EXPECT_NE(a.threadId(), b.threadId());
    EXPECT_FALSE(a.wasStarted());
}

TEST_F(WorkerTest, FetchesEachPictureIntoTheCacheInOrder)
{
    PictureWorker *worker = MakeWorker({Job("1", "/pic/one"), Job("2", "/pic/two"), Job("3", "/redirect/three")});
    ASSERT_TRUE(RunToEnd(worker));
    // The worker being gone does not mean its notices have been delivered, so they are awaited
    // separately.
    ASSERT_TRUE(WaitFor([&] { return ready.size() == 3; }));
    EXPECT_EQ(ready, (QStringList{"1", "2", "3"}));
    EXPECT_EQ(CacheFiles(), (QStringList{"1.jpg", "2.jpg", "3.jpg"}));
    QFile file(tempPath + "3.jpg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), MakeJpeg()) << "the bytes are stored as received";
    // "_b.jpg" is appended to the address; the redirect was followed to the picture
    EXPECT_EQ(server.requests(), (QStringList{"/pic/one_b.jpg", "/pic/two_b.jpg", "/redirect/three_b.jpg",
                                              "/pic/three_b.jpg"}));
    EXPECT_EQ(server.countConnections(), 1) << "one connection kept alive across the jobs";
    EXPECT_EQ(workers.count(), 0);
}

TEST_F(WorkerTest, CachedPicturesAreNotFetchedAgain)
{
    QList<PictureJob> jobs;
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
    // Each case puts its bad address third of 40 jobs, so two successes come before it and 37 jobs
    // remain that must not run.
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
        // The cases reuse the same ids. Without emptying the directory, 1.jpg and 2.jpg from the
        // previous case would count as cached and their requests would be missing.
        QDir(tempPath).removeRecursively();
        QDir().mkpath(tempPath);
        ready.clear();
        // The server's request list keeps growing over the cases, so only the difference belongs
        // to this one.
        const int before = server.requests().size();

        QList<PictureJob> jobs;
        for (int i = 1; i <= 40; ++i) {
            const QString id = QString::number(i);
            if (i == 3)
                jobs << PictureJob{id, c.failingPath.isEmpty() ? QString() : server.url(c.failingPath)};
            else
                jobs << Job(id, "/pic/" + id);
        }
        PictureWorker *worker = MakeWorker(jobs);
        const quint64 id = worker->threadId();
        ASSERT_TRUE(RunToEnd(worker));
        // Waiting for at least two and then draining the event queue gives a wrong third notice
        // the chance to arrive before the exact comparison.
        ASSERT_TRUE(WaitFor([&] { return ready.size() >= 2; }));
        QCoreApplication::processEvents();

        EXPECT_EQ(ready, (QStringList{"1", "2"}));
        EXPECT_EQ(CacheFiles(), (QStringList{"1.jpg", "2.jpg"})) << "no file, and no temporary left behind";
        const int tried = server.requests().size() - before;
        // An empty address fails before any request goes out, leaving 2; the other cases send the
        // failing request as well, making 3.
        EXPECT_EQ(tried, c.failingPath.isEmpty() ? 2 : 3) << "jobs after the failure are not tried";
        EXPECT_FALSE(workers.contains(id));
        EXPECT_EQ(workers.count(), 0);
    }
}

TEST_F(WorkerTest, PictureOverTheLimitFails)
{
    PictureFetchLimits limits;
    // One byte less than the picture served, the smallest excess that must fail.
    limits.maxPictureBytes = MakeJpeg().size() - 1;
    ASSERT_TRUE(RunToEnd(MakeWorker({Job("1", "/pic/one")}, limits)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(ready.isEmpty());
    EXPECT_TRUE(CacheFiles().isEmpty());
}

// Unlike a failed fetch, an unsafe id does not end the worker: job 7 comes last to prove that the
// queue goes on.
TEST_F(WorkerTest, UnsafeIdsNeverBecomeFiles)
{
    QList<PictureJob> jobs;
    for (const QString &id : {QStringLiteral("../x"), QStringLiteral("a/b"), QString(), QStringLiteral("..")})
        jobs << Job(id, "/pic/evil");
    jobs << Job("7", "/pic/seven");
    ASSERT_TRUE(RunToEnd(MakeWorker(jobs)));
    ASSERT_TRUE(WaitFor([&] { return ready.size() == 1; }));

    EXPECT_EQ(ready, QStringList{"7"}) << "the unsafe jobs are skipped without notice, the next one runs";
    EXPECT_EQ(server.requests(), QStringList{"/pic/seven_b.jpg"});
    EXPECT_EQ(CacheFiles(), QStringList{"7.jpg"});
    // "../x" would land beside the temp directory, so the parent is checked as well.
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
    QList<QPointer<PictureWorker>> watched;
    for (const char *name : {"/stall/a", "/stall/b"}) {
        PictureWorker *worker = MakeWorker({Job("1", name), Job("2", "/pic/two")});
        // A direct connection counts on the ending thread itself. A queued one would wait for this
        // thread's event loop and could still read 0 right after stopWorkers.
        QObject::connect(worker, &QThread::finished, worker, [] { ++g_finished; }, Qt::DirectConnection);
        watched << worker;
        worker->startJobs();
    }
    // Both requests must have reached the server first, otherwise the stop could hit a worker that
    // has no transfer to abort.
    ASSERT_TRUE(WaitFor([&] { return server.countRequests("/stall/") == 2; }));

    QElapsedTimer clock;
    clock.start();
    workers.stopWorkers();
    // The server holds both answers back for two minutes and the stall limit
    // is 30 s: without the abort stopWorkers would wait 30 s at least. The
    // bound leaves room for sanitizer builds on loaded cores.
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(finished.load(), 2) << "both threads ended before stopWorkers returned";
    EXPECT_TRUE(watched[0].isNull());
    EXPECT_TRUE(watched[1].isNull());
    EXPECT_EQ(workers.count(), 0);
    QCoreApplication::processEvents(); // a queued deleteLater of a deleted worker is harmless
    EXPECT_TRUE(CacheFiles().isEmpty());
    EXPECT_EQ(server.countRequests("/pic/"), 0) << "a stopped worker starts no further job";
}

TEST_F(WorkerTest, NeverStartedWorkerIsReleasedAtOnce)
{
    // The worker is registered but startJobs is never called, so there is no running thread whose
    // end could release it.
    QPointer<PictureWorker> worker = MakeWorker({Job("1", "/stall/a"), Job("2", "/pic/b")});
    ASSERT_EQ(workers.count(), 1);
    QElapsedTimer clock;
    clock.start();
    workers.stopWorkers();
    EXPECT_LT(clock.elapsed(), 15000) << "its first job would stall for two minutes";
    EXPECT_TRUE(worker.isNull());
    EXPECT_EQ(workers.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().isEmpty()) << "its jobs are released unrun";
    EXPECT_TRUE(ready.isEmpty());
}

TEST_F(WorkerTest, DestroyingTheListStopsItsWorkers)
{
    // Held by pointer so that the test can destroy the list at a chosen moment, with one worker in
    // mid-transfer and one never started.
    auto list = std::make_unique<PictureWorkers>();
    auto *started = new PictureWorker(tempPath, list.get());
    started->addJob(Job("1", "/stall/x"));
    list->registerWorker(started->threadId(), started);
    auto *idle = new PictureWorker(tempPath, list.get());
    list->registerWorker(idle->threadId(), idle);
    QPointer<PictureWorker> a(started), b(idle);
    started->startJobs();
    ASSERT_TRUE(WaitFor([&] { return server.countRequests("/stall/") == 1; }));
    list.reset();
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
}

TEST(WorkerRegister, RegisterAndUnregisterById)
{
    PictureWorkers list;
    auto *a = new PictureWorker(QDir::tempPath() + "/", &list);
    auto *b = new PictureWorker(QDir::tempPath() + "/", &list);
    list.registerWorker(a->threadId(), a);
    list.registerWorker(b->threadId(), b);
    EXPECT_EQ(list.count(), 2);
    // Unregistering drops the entry without deleting the worker, which is why it can still be
    // asked for its id below.
    list.unregisterWorker(a->threadId());
    list.unregisterWorker(a->threadId()); // nothing left to remove
    EXPECT_FALSE(list.contains(a->threadId()));
    EXPECT_TRUE(list.contains(b->threadId()));
    EXPECT_EQ(list.count(), 1);
    delete a; // no longer registered: its owner releases it
    // b is still registered and released by the list's destructor
}

} // namespace
