// Pictures and answers that try to take memory, disk or time without end: a
// frame header claiming a huge picture, a valid header with a megabyte of junk
// behind it, more pictures than the cache folder may hold, and peers that
// trickle a byte now and then. Each meets a bound the client sets.

#include "client/answer_reader.h"
#include "common/app_services.h"
#include "common/page_loader.h"
#include "fixture_server.h"
#include "hostile_fixture.h"
#include "skin/skin_archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <QRegularExpression>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace mirelo {

using namespace hostile;

#ifndef HOSTILE_WINDOW_CHILD
#define HOSTILE_WINDOW_CHILD "" // built without the window
#endif

// The window's memory bound. Under AddressSanitizer freed memory waits in a
// quarantine of up to 256 MB, shadow memory adds an eighth and every block
// carries red zones (485 and 630 MB measured), so the bound is wider there;
// without the picture bounds the window took 4.6 GB.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 windowMemoryBoundKb = 800 * 1024;
#else
constexpr qint64 windowMemoryBoundKb = 300 * 1024;
#endif

namespace {

constexpr qint64 MB = 1024 * 1024;

QByteArray itemXml(const QString &id, const QString &picUrl)
{
    return ("<taobaoke_item><num_iid>" + id + "</num_iid><title>t</title><pic_url>" + picUrl +
            "</pic_url></taobaoke_item>")
        .toUtf8();
}

QByteArray Page(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><taobaoke_items_get_response><taobaoke_items>" + items +
           "</taobaoke_items></taobaoke_items_get_response>";
}

bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Sets a file's modification time to seconds ago, so that it is older than
// anything written by the test.
bool backdateFile(const QString &path, int secondsAgo)
{
    timeval now;
    ::gettimeofday(&now, nullptr);
    const timeval times[2] = {{now.tv_sec - secondsAgo, 0}, {now.tv_sec - secondsAgo, 0}};
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

qint64 folderBytes(const QString &folder)
{
    qint64 total = 0;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        total += info.size();
    return total;
}

class PictureBoundsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning());
        ASSERT_TRUE(app.isValid());
        services = app.makeServices();
        hooks.addRow = [this](const QString &id) { rows << id; };
        hooks.loadPictures = true;
        QObject::connect(&services->pictures(), &PictureLoader::pictureReady, &receiver,
                         [this](const QString &id, const QImage &) { ready << id; });
        server.serve("/pic/good_b.jpg", makeJpeg(32, 32), "image/jpeg");
    }

    // Loads the page at path as the window does, and waits for its pictures.
    bool loadAndWait(const QString &path, int timeoutMs = 60000)
    {
        services->pages().items().clear();
        rows.clear();
        ready.clear();
        const bool loaded = loadItemPageInto(*services, server.url(path), hooks);
        const bool ended = waitUntil([&] { return services->pictures().isIdle(); }, timeoutMs);
        return ended && loaded;
    }

    FixtureServer server;
    NestedApp app;
    std::unique_ptr<AppServices> services;
    PageLoadHooks hooks;
    QObject receiver;
    QStringList rows, ready;
};

// ---- memory

TEST_F(PictureBoundsTest, APictureClaimingMoreThan2000PixelsASideIsNotStored)
{
    struct Case
    {
        int width, height;
        bool stored;
    };
    const Case cases[] = {{6000, 5000, false}, {2001, 2001, false}, {2001, 10, false}, {10, 2001, false},
                          {65500, 65500, false}, {2000, 2000, true}, {310, 310, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        for (const QString &name : cacheFiles(app.temp()))
            QFile::remove(app.temp() + name);
        const QByteArray claim = jpegClaiming(c.width, c.height);
        ASSERT_FALSE(claim.isEmpty());
        const QString path = QStringLiteral("/claim/%1x%2").arg(c.width).arg(c.height);
        server.serve(path + "_b.jpg", claim, "image/jpeg");
        server.serve(path + "/after_b.jpg", makeJpeg(), "image/jpeg");

        LoaderRun run(app.temp(), {PictureJob{"first", server.url("/pic/good")}, PictureJob{"claim", server.url(path)},
                                   PictureJob{"after", server.url(path + "/after")}});
        ASSERT_TRUE(run.runToEnd());
        EXPECT_TRUE(run.ready().contains("first"));
        EXPECT_TRUE(run.ready().contains("after")) << "a refusal ends no other job";
        if (c.stored) {
            EXPECT_EQ(cacheFiles(app.temp()), (QStringList{"after.jpg", "claim.jpg", "first.jpg"}));
        } else {
            EXPECT_EQ(run.failed(), QStringList{"claim"}) << "refused as any bad picture";
            EXPECT_EQ(cacheFiles(app.temp()), (QStringList{"after.jpg", "first.jpg"}));
        }
    }
}

// Files that an older client stored, or that someone put there, are read
// within the same bounds: over 2000 px a side or over 1 MB reads as the
// placeholder, and what is read for a row is only its 80 x 80 picture.
TEST_F(PictureBoundsTest, CacheFilesPastTheBoundsReadAsThePlaceholder)
{
    QImage placeholder;
    ASSERT_TRUE(app.skin().readJpeg(QStringLiteral("loadimg"), placeholder));
    ASSERT_FALSE(placeholder.isNull());

    struct Case
    {
        const char *id;
        QByteArray bytes;
        bool read;
    };
    const Case cases[] = {
        {"claims6000x5000", jpegClaiming(6000, 5000), false},
        {"claims2001x300", jpegClaiming(2001, 300), false},
        {"claims2000x2000", jpegClaiming(2000, 2000), true},
        {"plain", makeJpeg(31, 17), true},
        {"junkOver1MB", withJunkTail(makeJpeg(31, 17), MB + 1), false},
        {"junkUpTo1MB", withJunkTail(makeJpeg(31, 17), MB), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(writeFileBytes(app.temp() + c.id + ".jpg", c.bytes));
        QImage thumbnail;
        EXPECT_EQ(services->pictureCache().loadItemPicture(c.id, thumbnail, QSize(80, 80)), c.read);
        EXPECT_EQ(thumbnail.size(), c.read ? QSize(80, 80) : placeholder.size());
    }

    // A symlink under a cache name is not followed, even to a good picture.
    ASSERT_TRUE(writeFileBytes(app.outer() + "elsewhere.jpg", makeJpeg(31, 17)));
    ASSERT_TRUE(QFile::link(app.outer() + "elsewhere.jpg", app.temp() + "linked.jpg"));
    QImage linked;
    EXPECT_FALSE(services->pictureCache().loadItemPicture("linked", linked));
    EXPECT_EQ(linked.size(), placeholder.size());
}

struct ChildFigures
{
    QMap<QString, qint64> values;
    qint64 operator[](const char *key) const { return values.value(QString::fromLatin1(key), -1); }
};

// The real main window in a process of its own (offscreen), so that its
// resident memory is its own.
ChildFigures runWindowChild(const QString &appDir, int wheelDelta, int steps, int jump, QString *log)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(HOSTILE_WINDOW_CHILD),
                {appDir, QString::number(wheelDelta), QString::number(steps), QString::number(jump)});
    ChildFigures figures;
    if (!child.waitForStarted(10000) || !child.waitForFinished(180000)) {
        child.kill();
        child.waitForFinished(5000);
        *log = QStringLiteral("the child did not finish");
        return figures;
    }
    *log = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
    for (const QString &line : log->split(QLatin1Char('\n'))) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.size() == 2)
            figures.values.insert(parts[0], parts[1].toLongLong());
    }
    return figures;
}

// Forty 8 KB pictures that claim 6000 x 5000 pixels, then twelve scroll steps
// with the mouse over every picture in view: the window stays far below 300 MB,
// whether the pictures come from the picture server or were in the cache from
// an older client.
TEST(PictureMemory, FortyPicturesClaimingHugeSizesKeepTheWindowSmall)
{
    if (QString::fromLatin1(HOSTILE_WINDOW_CHILD).isEmpty())
        GTEST_SKIP() << "built without the window";
    FixtureServer server;
    ASSERT_TRUE(server.isRunning());
    const QByteArray claim = jpegClaiming(6000, 5000);
    ASSERT_GE(claim.size(), 7 * 1024);
    QByteArray items;
    for (int i = 0; i < 40; ++i) {
        items += itemXml(QStringLiteral("huge%1").arg(i), server.url(QStringLiteral("/huge/%1").arg(i)));
        server.serve(QStringLiteral("/huge/%1_b.jpg").arg(i), claim, "image/jpeg");
    }
    server.serve("/gw", Page(items));

    for (const bool cachedBefore : {false, true}) {
        SCOPED_TRACE(cachedBefore ? "old files in the cache" : "fetched by the loader");
        NestedApp app({QStringLiteral("--gateway"), server.url("/gw?")});
        ASSERT_TRUE(app.isValid());
        ASSERT_TRUE(QDir().mkpath(app.temp()));
        if (cachedBefore) {
            for (int i = 0; i < 40; ++i)
                ASSERT_TRUE(writeFileBytes(app.temp() + QStringLiteral("huge%1.jpg").arg(i), claim));
        }
        QString log;
        const ChildFigures f = runWindowChild(app.app(), -120, 12, 0, &log);
        ASSERT_EQ(f["rows"], 40) << log.toStdString();
        EXPECT_EQ(f["jobs_left"], 0);
        EXPECT_GT(f["scrolled_to"], 0) << "the wheel moved the list";
        EXPECT_EQ(f["rows_with_picture"], 0) << "every row keeps the placeholder";
        EXPECT_EQ(f["preview_width"], 0) << "the preview never took one of them";
        EXPECT_LE(f["picture_bytes_held"], f["picture_budget"]);
        EXPECT_GT(f["peak_rss_kb"], 0);
        EXPECT_LT(f["peak_rss_kb"], windowMemoryBoundKb) << log.toStdString();
        if (!cachedBefore) {
            EXPECT_EQ(cacheFiles(app.temp()), QStringList{}) << "nothing was stored";
        }
        std::printf("[ figure ] window with 40 pictures claiming 6000 x 5000 (%s): peak RSS %lld MB, "
                    "at the end %lld MB, pictures held %lld bytes\n",
                    cachedBefore ? "old cache files" : "fetched", static_cast<long long>(f["peak_rss_kb"]) / 1024,
                    static_cast<long long>(f["rss_kb"]) / 1024, static_cast<long long>(f["picture_bytes_held"]));
    }
}

// 10,000 items whose cached pictures each claim the largest size accepted,
// 2000 x 2000 (16 MB each when decoded whole): big scroll steps over the list
// with the mouse over every picture in view. Only the rows' 80 x 80 pictures
// are kept, within the budget, and the preview holds what its box shows.
TEST(PictureMemory, TenThousandItemsWithLargestPicturesKeepTheWindowSmall)
{
    if (QString::fromLatin1(HOSTILE_WINDOW_CHILD).isEmpty())
        GTEST_SKIP() << "built without the window";
#if defined(__SANITIZE_THREAD__)
    // A figure of memory with 10,000 rows: under ThreadSanitizer the shadow
    // memory makes it meaningless, and the instrumented child needs minutes.
    // The thread hand-overs of the window child are checked by the
    // forty-picture case; the plain and ASan runs keep this one.
    GTEST_SKIP() << "a memory figure, not a thread check";
#endif
    FixtureServer server;
    ASSERT_TRUE(server.isRunning());
    QByteArray items;
    for (int i = 0; i < 10000; ++i)
        items += itemXml(QStringLiteral("i%1").arg(i), server.url(QStringLiteral("/none/%1").arg(i)));
    server.serve("/gw", Page(items));

    NestedApp app({QStringLiteral("--gateway"), server.url("/gw?")});
    ASSERT_TRUE(app.isValid());
    ASSERT_TRUE(QDir().mkpath(app.temp()));
    // One file under 10,000 names (hard links): the cache holds a picture for every item.
    const QString first = app.temp() + QStringLiteral("i0.jpg");
    ASSERT_TRUE(writeFileBytes(first, jpegClaiming(2000, 2000)));
    for (int i = 1; i < 10000; ++i)
        ASSERT_EQ(::link(QFile::encodeName(first).constData(),
                         QFile::encodeName(app.temp() + QStringLiteral("i%1.jpg").arg(i)).constData()),
                  0);

    QString log;
    const ChildFigures f = runWindowChild(app.app(), -120, 12, 84 * 800, &log);
    ASSERT_EQ(f["rows"], 10000) << log.toStdString();
    EXPECT_EQ(server.countRequests("/none/"), 0) << "every picture was in the cache";
    EXPECT_GT(f["scrolled_to"], 84 * 8000) << "the steps went deep into the list";
    EXPECT_GT(f["rows_with_picture"], 12) << "the rows in view read their pictures";
    EXPECT_LE(f["picture_bytes_held"], f["picture_budget"]);
    EXPECT_LE(f["preview_width"], 220);
    EXPECT_LE(f["preview_height"], 220);
    EXPECT_GT(f["preview_width"], 0);
    EXPECT_LT(f["peak_rss_kb"], windowMemoryBoundKb) << log.toStdString();
    std::printf("[ figure ] window with 10,000 items, pictures claiming 2000 x 2000: peak RSS %lld MB, "
                "%lld rows read their picture, pictures held %lld bytes\n",
                static_cast<long long>(f["peak_rss_kb"]) / 1024, static_cast<long long>(f["rows_with_picture"]),
                static_cast<long long>(f["picture_bytes_held"]));
}

// ---- disk

// The demonstration: a valid header and 1 MB of junk behind it, 300 items.
TEST_F(PictureBoundsTest, JunkBehindAValidHeaderPastOneMegabyteIsNotStored)
{
    const QByteArray junk = withJunkTail(makeJpeg(32, 32), MB + 50 * 1024);
    QByteArray items;
    for (int i = 0; i < 300; ++i) {
        items += itemXml(QStringLiteral("j%1").arg(i), server.url(QStringLiteral("/junk/%1").arg(i)));
        server.serve(QStringLiteral("/junk/%1_b.jpg").arg(i), junk, "image/jpeg");
    }
    server.serve("/page", Page(items));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(loadAndWait("/page"));
    EXPECT_EQ(rows.size(), 300);
    EXPECT_TRUE(ready.isEmpty());
    EXPECT_EQ(cacheFiles(app.temp()), QStringList{}) << "no file, no partial file";
    EXPECT_EQ(server.countRequests("/junk/"), 300) << "each refused on its own";
    std::printf("[ figure ] 300 items of a header and 1 MB of junk: temp/ holds %lld bytes after %lld ms\n",
                static_cast<long long>(folderBytes(app.temp())), static_cast<long long>(timer.elapsed()));
}

// Just under the cap, every picture is stored until the quota is full of the
// page's own pictures; then no other can be stored.
TEST_F(PictureBoundsTest, PicturesJustUnderTheCapFillTheQuotaAndNoMore)
{
    services->pictureCache().folder().setQuota(8 * MB);
    const QByteArray heavy = withJunkTail(makeJpeg(32, 32), MB - 1024);
    QByteArray items;
    // A page of forty: since a failed picture ends no other job, every one is fetched.
    for (int i = 0; i < 40; ++i) {
        items += itemXml(QString::number(1000 + i), server.url(QStringLiteral("/heavy/%1").arg(i)));
        server.serve(QStringLiteral("/heavy/%1_b.jpg").arg(i), heavy, "image/jpeg");
    }
    server.serve("/page", Page(items));
    ASSERT_TRUE(loadAndWait("/page"));
    const qint64 bytes = folderBytes(app.temp());
    EXPECT_LE(bytes, 8 * MB);
    EXPECT_EQ(ready.size(), int(8 * MB / heavy.size()));
    EXPECT_EQ(cacheFiles(app.temp()).size(), ready.size()) << "no partial file";
    EXPECT_GE(services->pictureCache().folder().usedBytes(), bytes) << "counted by the disk blocks the files take";
    EXPECT_LE(services->pictureCache().folder().usedBytes(), 8 * MB);
    std::printf("[ figure ] 40 items of just under 1 MB, quota 8 MB: temp/ holds %lld bytes in %lld files\n",
                static_cast<long long>(bytes), static_cast<long long>(cacheFiles(app.temp()).size()));
}

// Disk bytes a file of these bytes takes in folder (whole blocks).
qint64 allocatedFor(const QString &folder, const QByteArray &bytes)
{
    const QString probe = folder + QStringLiteral("probe");
    if (!writeFileBytes(probe, bytes))
        return -1;
    struct stat status;
    const bool ok = ::stat(QFile::encodeName(probe).constData(), &status) == 0;
    QFile::remove(probe);
    return ok ? qint64(status.st_blocks) * 512 : -1;
}

QStringList sortedList(QStringList list)
{
    list.sort();
    return list;
}

// With the quota reached, a new picture makes room by removing the oldest
// files first, but never one the page on show uses; only the client's own
// regular files ("<digits>.jpg") in the folder are counted or removed.
TEST_F(PictureBoundsTest, TheQuotaEvictsTheOldestFilesNotOnThePage)
{
    const QByteArray picture = withJunkTail(makeJpeg(16, 16), 100 * 1024);
    const qint64 onDisk = allocatedFor(app.temp(), picture);
    ASSERT_GT(onDisk, 0);
    // Six files of earlier pages, 101 the oldest; 101 and 104 are on the new page.
    for (int i = 1; i <= 6; ++i) {
        const QString path = app.temp() + QStringLiteral("10%1.jpg").arg(i);
        ASSERT_TRUE(writeFileBytes(path, picture));
        ASSERT_TRUE(backdateFile(path, 1000 - i));
    }
    // A symlink to a file outside, a folder, and files of other names (the
    // oldest of all): neither counted nor touched.
    const QString outside = app.outer() + "outside.jpg";
    ASSERT_TRUE(writeFileBytes(outside, picture));
    ASSERT_TRUE(QFile::link(outside, app.temp() + "5.jpg"));
    ASSERT_TRUE(backdateFile(outside, 5000));
    ASSERT_TRUE(QDir().mkpath(app.temp() + "6.jpg"));
    for (const char *name : {"backup.tar", "old1.jpg", "12.jpeg"}) {
        ASSERT_TRUE(writeFileBytes(app.temp() + name, picture));
        ASSERT_TRUE(backdateFile(app.temp() + name, 9000));
    }

    // Room for eight: the six old ones and four new ones need two to go.
    services->pictureCache().folder().setQuota(8 * onDisk);
    QByteArray items = itemXml("101", server.url("/p/101")) + itemXml("104", server.url("/p/104"));
    for (int i = 1; i <= 4; ++i) {
        items += itemXml(QStringLiteral("20%1").arg(i), server.url(QStringLiteral("/p/20%1").arg(i)));
        server.serve(QStringLiteral("/p/20%1_b.jpg").arg(i), picture, "image/jpeg");
    }
    server.serve("/page", Page(items));
    ASSERT_TRUE(loadAndWait("/page"));

    EXPECT_EQ(sortedList(ready), (QStringList{"101", "104", "201", "202", "203", "204"}));
    const QStringList others{"12.jpeg", "5.jpg", "backup.tar", "old1.jpg"}; // the folder 6.jpg is no file
    EXPECT_EQ(cacheFiles(app.temp()), sortedList(others + QStringList{"101.jpg", "104.jpg", "105.jpg", "106.jpg", "201.jpg",
                                                                  "202.jpg", "203.jpg", "204.jpg"}))
        << "102 and 103 went, the oldest not on the page; 101, on the page, stayed";
    EXPECT_TRUE(QFileInfo(app.temp() + "5.jpg").isSymLink());
    EXPECT_EQ(QFileInfo(outside).size(), picture.size()) << "the symlink's target is untouched";
    EXPECT_TRUE(QFileInfo(app.temp() + "6.jpg").isDir());
    EXPECT_LE(services->pictureCache().folder().usedBytes(), services->pictureCache().folder().quota());

    // The next page shows six of those and three new ones, with room for
    // seven: the two files not on it go, one new picture fits, and the others
    // cannot be stored, since everything left is on show.
    services->pictureCache().folder().setQuota(7 * onDisk);
    QByteArray next = itemXml("201", server.url("/p/201")) + itemXml("105", server.url("/p/105")) +
                      itemXml("106", server.url("/p/106")) + itemXml("101", server.url("/p/101")) +
                      itemXml("104", server.url("/p/104")) + itemXml("202", server.url("/p/202"));
    for (int i = 5; i <= 7; ++i) {
        next += itemXml(QStringLiteral("30%1").arg(i), server.url(QStringLiteral("/p/30%1").arg(i)));
        server.serve(QStringLiteral("/p/30%1_b.jpg").arg(i), picture, "image/jpeg");
    }
    server.serve("/next", Page(next));
    ASSERT_TRUE(loadAndWait("/next"));
    const QStringList more = ready.filter(QRegularExpression("^30[5-7]$"));
    ASSERT_EQ(more.size(), 1) << "one of the three new pictures fits, whichever arrived first";
    EXPECT_EQ(sortedList(ready), sortedList(QStringList{"201", "105", "106", "101", "104", "202"} + more));
    EXPECT_EQ(cacheFiles(app.temp()), sortedList(others + QStringList{"101.jpg", "104.jpg", "105.jpg", "106.jpg", "201.jpg",
                                                                  "202.jpg", more[0] + ".jpg"}));
    EXPECT_LE(services->pictureCache().folder().usedBytes(), services->pictureCache().folder().quota());
}

// ---- time

// One byte every 50 ms never trips the stall limit; the total limit ends the
// page load (nothing listed) and the picture job (no file for it).
TEST_F(PictureBoundsTest, TrickledAnswersAndPicturesFailAtTheirTotalLimit)
{
    QByteArray items;
    for (int i = 0; i < 40; ++i)
        items += itemXml(QStringLiteral("t%1").arg(i), server.url("/pic/good"));
    server.serveTrickle("/trickle/page", Page(items), 50); // about 3 minutes in all
    FetchOptions bounds = services->requests().answerFetch();
    bounds.stallTimeoutMs = 500;
    bounds.totalTimeoutMs = 1500;
    services->requests().setAnswerFetch(bounds);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(loadItemPageInto(*services, server.url("/trickle/page"), hooks));
    const qint64 answerMs = timer.elapsed();
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(services->pages().items().count(), 0);
    EXPECT_GE(answerMs, 1400);
    EXPECT_LT(answerMs, 10000);
    EXPECT_GT(server.bytesSent("/trickle/page"), 5) << "bytes were arriving all along";

    server.serveTrickle("/trickle/pic_b.jpg", makeJpeg(64, 64), 50);
    PictureFetchLimits limits;
    limits.stallTimeoutMs = 500;
    limits.totalTimeoutMs = 1000;
    LoaderRun run(app.temp(), {PictureJob{"a", server.url("/pic/good")}, PictureJob{"slow", server.url("/trickle/pic")},
                               PictureJob{"c", server.url("/pic/good")}},
                  limits);
    timer.restart();
    ASSERT_TRUE(run.runToEnd());
    const qint64 pictureMs = timer.elapsed();
    EXPECT_EQ(sortedList(run.ready()), (QStringList{"a", "c"}));
    EXPECT_EQ(run.failed(), QStringList{"slow"});
    EXPECT_EQ(cacheFiles(app.temp()), (QStringList{"a.jpg", "c.jpg"}));
    EXPECT_GE(pictureMs, 900);
    EXPECT_LT(pictureMs, 10000);
    std::printf("[ figure ] trickled answer (1 byte / 50 ms) failed after %lld ms (limit 1500 ms); "
                "trickled picture after %lld ms (limit 1000 ms)\n",
                static_cast<long long>(answerMs), static_cast<long long>(pictureMs));
}

} // namespace

} // namespace mirelo
