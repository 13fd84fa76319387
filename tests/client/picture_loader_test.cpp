// The picture loader against a real HTTP server on loopback: pictures are
// fetched concurrently (at most six connections a host, started in the
// list's order), stored whole, handed back decoded, and every bound holds
// for each transfer.

#include "client/picture_cache_folder.h"
#include "client/picture_decoder.h"
#include "client/picture_limits.h"
#include "client/picture_loader.h"
#include "fixture_server.h"
#include "pictures.h"
#include "wait_for.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <time.h>

namespace mirelo {

namespace {

using testsupport::FixtureServer;
using testsupport::makeJpeg;
using testsupport::waitUntil;

// Gives each test its own HTTP server, cache folder and loader. The server's paths stand for the
// ways a transfer can go: a picture, an error status, a page that is not a picture, a redirect,
// and an answer held back until releaseStalled. The loader's two signals are collected in ready,
// sizes and failed, which the tests compare once the loader is idle.
class LoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning());
        server.serve("/pic/.*", makeJpeg(), "image/jpeg");
        server.serve("/status/500/.*", "error", "text/plain", 500);
        server.serve("/html/.*", "<html><body>Not a picture</body></html>", "text/html");
        server.redirect("/redirect/(.*)", "/pic/$1");
        server.serveHeld("/stall/.*", makeJpeg(), "image/jpeg");
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath("temp"));
        // The closing slash is needed, because file names are appended to this path directly.
        tempPath = root.path() + "/temp/";
        // The folder member starts without a path, since the temporary directory is known only
        // now; it is set before the loader is built on it.
        folder.setFolder(tempPath);
        loader = std::make_unique<PictureLoader>(folder);
        // The loader as context object makes the lambdas run in the thread it belongs to, so the
        // lists are filled while the test waits and need no lock.
        QObject::connect(loader.get(), &PictureLoader::pictureReady, loader.get(),
                         [this](const QString &id, const QImage &picture) {
                             ready << id;
                             sizes << picture.size();
                         });
        QObject::connect(loader.get(), &PictureLoader::pictureFailed, loader.get(),
                         [this](const QString &id) { failed << id; });
    }

    // Sets the limits before the jobs, so that the first transfer already runs under them. Leaving
    // the argument out puts the defaults back, so a test with its own limits has to pass them on
    // every call. The result is false when the loader did not become idle in time.
    bool runLoader(const QList<PictureJob> &jobs, PictureFetchLimits limits = {})
    {
        loader->setLimits(limits);
        loader->replaceJobs(jobs);
        return waitUntil([&] { return loader->isIdle(); });
    }

    PictureJob Job(const QString &id, const QString &path) const { return PictureJob{id, server.url(path)}; }

    // Hidden and system files are listed too, so a temporary file left behind shows up in the
    // comparisons.
    QStringList cacheFiles() const
    {
        return QDir(tempPath).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // Transfers running side by side finish in no fixed order, so results of fetched pictures are
    // compared sorted.
    static QStringList sortedList(QStringList list)
    {
        list.sort();
        return list;
    }

    FixtureServer server;
    QTemporaryDir root;
    QString tempPath;
    PictureCacheFolder folder{QString(), 0};
    // Declared after the server, the directory and the folder, and therefore destroyed before
    // them.
    std::unique_ptr<PictureLoader> loader;
    QStringList ready, failed;
    QList<QSize> sizes;
};

TEST(PictureCacheNames, FileNamesAndSafeIds)
{
    EXPECT_EQ(pictureCacheFile("/app/temp/", "12345"), "/app/temp/12345.jpg");
    EXPECT_EQ(pictureCacheFile("/app/temp/", "Ab-_9"), "/app/temp/Ab-_9.jpg");
    // An empty path is the sign of a refused id. The full-width digits count as digits in Unicode,
    // so a test for "any digit" would let them through; only plain ASCII ones pass.
    for (const QString &id : {QString(), QStringLiteral(".."), QStringLiteral("../x"), QStringLiteral("a/b"),
                              QStringLiteral("a\\b"), QStringLiteral(".hidden"), QStringLiteral("1 2"),
                              QStringLiteral("１２"), QStringLiteral("a\nb")}) {
        EXPECT_FALSE(isSafeCacheId(id)) << id.toStdString();
        EXPECT_TRUE(pictureCacheFile("/app/temp/", id).isEmpty()) << id.toStdString();
    }
}

TEST_F(LoaderTest, FetchesEachPictureIntoTheCacheAndHandsItBackDecoded)
{
    // The size applies to the decoded picture handed back, not to the file: further down the
    // cached bytes are still those the server sent.
    loader->setPictureSize(QSize(80, 80));
    ASSERT_TRUE(runLoader({Job("1", "/pic/one"), Job("2", "/pic/two"), Job("3", "/redirect/three")}));
    EXPECT_EQ(sortedList(ready), (QStringList{"1", "2", "3"}));
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(sizes, QList<QSize>(3, QSize(80, 80))) << "decoded to the picture size";
    EXPECT_EQ(cacheFiles(), (QStringList{"1.jpg", "2.jpg", "3.jpg"}));
    QFile file(tempPath + "3.jpg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), makeJpeg()) << "the bytes are stored as received";
    // "_b.jpg" is appended to the address; the redirect was followed to the picture
    EXPECT_EQ(sortedList(server.requests()), (QStringList{"/pic/one_b.jpg", "/pic/three_b.jpg", "/pic/two_b.jpg",
                                                      "/redirect/three_b.jpg"}));
    EXPECT_LE(server.countConnections(), PictureLoader::ConnectionsPerHost);
}

TEST_F(LoaderTest, AtMostSixConnectionsAHostStartedInTheListsOrderAndKept)
{
    QList<PictureJob> jobs;
    for (int i = 0; i < 10; ++i)
        jobs << Job(QString::number(i), QStringLiteral("/stall/%1").arg(i));
    // The server answers none of these, so no connection becomes free and the number of requests
    // stands still at the limit until the release.
    loader->replaceJobs(jobs);
    ASSERT_TRUE(waitUntil([&] { return server.countRequests("/stall/") == PictureLoader::ConnectionsPerHost; }));
    // The first six of the list are the ones under way.
    EXPECT_EQ(sortedList(server.requests()), (QStringList{"/stall/0_b.jpg", "/stall/1_b.jpg", "/stall/2_b.jpg",
                                                      "/stall/3_b.jpg", "/stall/4_b.jpg", "/stall/5_b.jpg"}));
    server.releaseStalled();
    ASSERT_TRUE(waitUntil([&] { return loader->isIdle(); }));
    EXPECT_EQ(ready.size(), 10);
    // Ten requests for ten jobs: each picture was asked for exactly once.
    EXPECT_EQ(server.countRequests("/stall/"), 10);
    EXPECT_EQ(server.countConnections(), PictureLoader::ConnectionsPerHost) << "the later jobs reused them";

    // The connections are kept for the next list.
    ready.clear();
    ASSERT_TRUE(runLoader({Job("a", "/pic/a"), Job("b", "/pic/b")}));
    EXPECT_EQ(sortedList(ready), (QStringList{"a", "b"}));
    EXPECT_EQ(server.countConnections(), PictureLoader::ConnectionsPerHost);
}

TEST_F(LoaderTest, CachedPicturesAreNotFetchedAgain)
{
    QList<PictureJob> jobs;
    QStringList expected;
    for (int i = 1; i <= 5; ++i) {
        const QString id = QString::number(100 + i);
        QFile file(tempPath + id + ".jpg");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The third file holds bytes that are no picture. It still counts as cached, so its job
        // fails without a request.
        file.write(i == 3 ? QByteArray("whatever is there") : makeJpeg());
        jobs << Job(id, "/pic/" + id);
        if (i != 3)
            expected << id;
    }
    ASSERT_TRUE(runLoader(jobs));
    // Compared unsorted: pictures from the cache are reported in the order of the jobs, unlike
    // fetched ones.
    EXPECT_EQ(ready, expected) << "in the list's order";
    EXPECT_EQ(failed, QStringList{"103"}) << "a cached file that does not decode gives no picture";
    EXPECT_TRUE(server.requests().isEmpty()) << "whatever the cache holds is never fetched again";
}

TEST_F(LoaderTest, AFailedPictureLeavesOnlyItsOwnRowWithoutPicture)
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
        for (const QString &name : cacheFiles()) // the folder itself stays: the loader keeps it open
            QFile::remove(tempPath + name);
        ready.clear();
        failed.clear();
        // The server's request list grows over all the cases, so each case counts from where the
        // previous one ended.
        const int before = server.requests().size();

        QList<PictureJob> jobs;
        QStringList others;
        for (int i = 1; i <= 40; ++i) {
            const QString id = QString::number(i);
            if (i == 3) {
                jobs << PictureJob{id, c.failingPath.isEmpty() ? QString() : server.url(c.failingPath)};
            } else {
                jobs << Job(id, "/pic/" + id);
                others << id;
            }
        }
        ASSERT_TRUE(runLoader(jobs));
        EXPECT_EQ(sortedList(ready), sortedList(others)) << "every other picture arrives";
        EXPECT_EQ(failed, QStringList{"3"});
        QStringList files;
        for (const QString &id : others)
            files << id + ".jpg";
        EXPECT_EQ(cacheFiles(), sortedList(files)) << "no file for the failed one, and no temporary left behind";
        // A bad status or a page is known only from the answer, so that job costs a request as
        // well. The empty address is turned down before anything is sent, which leaves 39.
        EXPECT_EQ(server.requests().size() - before, c.failingPath.isEmpty() ? 39 : 40);
    }
}

TEST_F(LoaderTest, AHostThatTimesOutEndsItsRemainingJobs)
{
    PictureFetchLimits quick;
    // Short enough for the held answers to run into the limit quickly.
    quick.stallTimeoutMs = 300;
    QList<PictureJob> jobs;
    for (int i = 0; i < 20; ++i)
        jobs << Job(QString::number(i), QStringLiteral("/stall/%1").arg(i));
    // The path would be answered at once, but it is on the same host and behind the stalled jobs,
    // so it fails with them: 20 stalled and this one make the 21 failures.
    jobs << Job("after", "/pic/after");
    ASSERT_TRUE(runLoader(jobs, quick));
    EXPECT_TRUE(ready.isEmpty());
    EXPECT_EQ(failed.size(), 21);
    EXPECT_EQ(server.countRequests("/stall/"), PictureLoader::ConnectionsPerHost)
        << "the jobs after the first deadline were never sent";
    EXPECT_EQ(server.countRequests("/pic/"), 0);

    // The next list tries the host again.
    server.releaseStalled();
    failed.clear();
    ASSERT_TRUE(runLoader({Job("next", "/pic/next")}, quick));
    EXPECT_EQ(ready, QStringList{"next"});
}

TEST_F(LoaderTest, AHostThatRefusesConnectionsFailsEveryJobOfItsOwn)
{
    QList<PictureJob> jobs;
    // Both hosts are on loopback and differ only in the port, so the port has to count as part of
    // the host; otherwise these refusals would take the live job down too.
    for (int i = 0; i < 30; ++i)
        jobs << PictureJob{QString::number(i), QStringLiteral("http://127.0.0.1:1/p%1").arg(i)};
    jobs << Job("live", "/pic/live"); // another host
    ASSERT_TRUE(runLoader(jobs));
    EXPECT_EQ(ready, QStringList{"live"});
    EXPECT_EQ(failed.size(), 30);
    EXPECT_EQ(cacheFiles(), QStringList{"live.jpg"});
}

TEST_F(LoaderTest, PictureOverTheLimitFails)
{
    PictureFetchLimits limits;
    // One byte less than the picture has, the smallest excess there can be.
    limits.maxPictureBytes = makeJpeg().size() - 1;
    ASSERT_TRUE(runLoader({Job("1", "/pic/one")}, limits));
    EXPECT_TRUE(ready.isEmpty());
    EXPECT_EQ(failed, QStringList{"1"});
    EXPECT_TRUE(cacheFiles().isEmpty());
}

TEST_F(LoaderTest, UnsafeIdsNeverBecomeFilesNorRequests)
{
    QList<PictureJob> jobs;
    // All four ids share one address that the server would answer with a picture, so a request for
    // it would show in the list below.
    for (const QString &id : {QStringLiteral("../x"), QStringLiteral("a/b"), QString(), QStringLiteral("..")})
        jobs << Job(id, "/pic/evil");
    jobs << Job("7", "/pic/seven");
    ASSERT_TRUE(runLoader(jobs));

    EXPECT_EQ(ready, QStringList{"7"});
    EXPECT_EQ(failed.size(), 4);
    EXPECT_EQ(server.requests(), QStringList{"/pic/seven_b.jpg"});
    EXPECT_EQ(cacheFiles(), QStringList{"7.jpg"});
    // Looks one level above the cache, where "../x" would have put its file.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"temp"});
}

TEST_F(LoaderTest, ANewListDropsThePreviousListsUnstartedJobs)
{
    QList<PictureJob> first;
    for (int i = 0; i < 10; ++i)
        first << Job(QStringLiteral("old%1").arg(i), QStringLiteral("/stall/%1").arg(i));
    loader->replaceJobs(first);
    // Waiting for all six to be under way makes it certain which jobs are replaced: four that have
    // not started.
    ASSERT_TRUE(waitUntil([&] { return server.countRequests("/stall/") == PictureLoader::ConnectionsPerHost; }));

    loader->replaceJobs({Job("new", "/pic/new")});
    // Released only after the new list is in place. Earlier, a finished transfer could have made
    // room for one of the old jobs.
    server.releaseStalled();
    ASSERT_TRUE(waitUntil([&] { return loader->isIdle(); }));
    EXPECT_EQ(server.countRequests("/stall/"), PictureLoader::ConnectionsPerHost)
        << "the four jobs not started were dropped";
    EXPECT_TRUE(ready.contains("new"));
    EXPECT_EQ(ready.size(), 1 + PictureLoader::ConnectionsPerHost) << "the started ones still arrive";
    EXPECT_TRUE(failed.isEmpty()) << "dropped jobs have no notice";
}

TEST_F(LoaderTest, CancelAbandonsATransferAndDropsAQueuedJob)
{
    loader->replaceJobs({Job("held", "/stall/held")});
    ASSERT_TRUE(waitUntil([&] { return server.countRequests("/stall/") == 1; }));
    loader->cancel("held");
    // The held answer is not released, so the loader can become idle only because the transfer was
    // given up.
    ASSERT_TRUE(waitUntil([&] { return loader->isIdle(); }, 15000)) << "the stall would last two minutes";
    // Cancelling a transfer under way is reported as a failure, whereas a job dropped by a new
    // list gets no signal.
    EXPECT_EQ(failed, QStringList{"held"});
    EXPECT_TRUE(cacheFiles().isEmpty());
}

// The CPU time the calling thread has used so far.
qint64 threadCpuNs()
{
    // Time spent blocked or asleep does not count, so waiting for the network or for another
    // thread adds nothing to this clock.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

TEST_F(LoaderTest, PicturesAreDecodedOffTheThreadThatAskedForThem)
{
    // Large pictures that stay inside every bound (scans times pixels
    // included) but cost real decoding time.
    const QByteArray large = testsupport::progressiveJpegWithScans(1100, 12);
    // 14,520,000 pixels over all the scans. Past the bound the picture would be refused and there
    // would be no decoding to measure.
    ASSERT_LE(12LL * 1100 * 1100, PictureFetchLimits{}.maxScanPixels);
    server.serve("/large/.*", large, "image/jpeg");
    const QSize rowSize(80, 80);
    loader->setPictureSize(rowSize);

    // What decoding them costs on this thread, measured here and now: as
    // many as take about 300 ms.
    const PictureFetchLimits limits;
    int count = 0;
    const qint64 decodeStart = threadCpuNs();
    // Repeats until 300 ms of CPU time are used, so the amount of work adapts to the machine; 200
    // pictures is the ceiling on a very fast one.
    while (threadCpuNs() - decodeStart < 300'000'000 && count < 200) {
        ASSERT_FALSE(decodePicture(large, limits, rowSize).isNull()) << "the picture is refused by the decoder";
        ++count;
    }
    const qint64 decodingHere = threadCpuNs() - decodeStart;
    ASSERT_GE(count, 4);

    QList<PictureJob> jobs;
    // Each job has an id and an address of its own, so none of them is met from the cache and all
    // are decoded.
    for (int i = 0; i < count; ++i)
        jobs << Job(QString::number(i), QStringLiteral("/large/%1").arg(i));
    const qint64 loadStart = threadCpuNs();
    ASSERT_TRUE(runLoader(jobs));
    // Covers the event handling inside runLoader as well. If the loader decoded on this thread,
    // this would come close to decodingHere instead of staying under a third of it, which is about
    // 100 ms for 300.
    const qint64 spentHere = threadCpuNs() - loadStart;
    ASSERT_EQ(ready.size(), count);
    EXPECT_EQ(sizes.first(), rowSize);
    // Taking the decoded pictures costs this thread a small part of decoding them.
    EXPECT_LT(spentHere, decodingHere / 3) << count << " pictures: " << spentHere / 1000000 << " ms on this thread, "
                                           << decodingHere / 1000000 << " ms to decode them here";
}

TEST_F(LoaderTest, StopAbortsTransfersInProgressAndWaits)
{
    loader->replaceJobs({Job("1", "/stall/a"), Job("2", "/stall/b")});
    // Both transfers must have reached the server first, or stop might find nothing to abort.
    ASSERT_TRUE(waitUntil([&] { return server.countRequests("/stall/") == 2; }));
    // A third job, held by the server too: whether or not its transfer has
    // begun when stop comes, it can never finish before it.
    loader->addJobs({Job("3", "/stall/c")});
    EXPECT_EQ(loader->threadCount() >= 1, true);

    QElapsedTimer clock;
    clock.start();
    loader->stop();
    // The server holds both answers back for two minutes and the stall limit
    // is 30 s: without the abort stop would wait 30 s at least. The bound
    // leaves room for sanitizer builds on loaded cores.
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(loader->threadCount(), 0) << "both threads ended before stop returned";
    loader->replaceJobs({Job("4", "/pic/four")}); // taken no more
    // Delivers whatever signals are still queued, so the empty lists below mean that none were
    // sent and not merely that none had arrived yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ready.isEmpty());
    EXPECT_TRUE(failed.isEmpty()) << "no notice after the stop";
    EXPECT_TRUE(cacheFiles().isEmpty());
    EXPECT_EQ(server.countRequests("/pic/"), 0) << "a job given after the stop was fetched";
    loader.reset(); // a second stop does nothing
}

} // namespace

} // namespace mirelo
