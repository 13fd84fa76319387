// Hostile picture answers, addresses and item ids: a bad picture fails its
// own job only, nothing is fetched from anything but http(s), and no file
// ever appears outside the cache folder or partial under a cache name.

#include "connection_probe.h"
#include "fixture_server.h"
#include "hostile_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace mirelo {

using namespace hostile;

namespace {

// A file that cannot be opened gives an empty array, so comparing it with real picture bytes fails
// the check; a missing file and an empty one look the same here.
QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A JPEG of noise: large, and every byte matters.
QByteArray noiseJpeg(int side, quint32 seed)
{
    // Random colours compress badly, which keeps the JPEG large. The same side and seed give the
    // same picture again, and a caller that generates it twice relies on that.
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        // A Format_RGB32 pixel is stored as 0xffRRGGBB, so the top byte is forced to ff and the
        // random number supplies just the colour.
        for (int x = 0; x < side; ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return out;
}

// Each test gets its own server and folder tree. The cache sits two levels down, at app/temp, so
// that a path climbing out of it, such as "../../x", still lands inside the outer folder, where a
// snapshot before and after the run shows it.
class PictureTest : public ::testing::Test
{
public: // the case table's set-up functions reach in
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning());
        ASSERT_TRUE(outer.isValid());
        ASSERT_TRUE(QDir(outer.path()).mkpath("app/temp"));
        // The trailing slash matters: the tests append file names to this string directly.
        temp = outer.path() + "/app/temp/";
        server.serve("/pic/1_b.jpg", jpeg, "image/jpeg");
        server.serve("/pic/3_b.jpg", jpeg, "image/jpeg");
    }

    // The path is given without its ending, because the loader adds "_b.jpg" to a job's address:
    // "/pic/1" is requested as "/pic/1_b.jpg", the name under which the answers are served.
    PictureJob Job(const QString &id, const QString &path) const { return PictureJob{id, server.url(path)}; }

    FixtureServer server;
    QTemporaryDir outer;
    QString temp;
    const QByteArray jpeg = makeJpeg(32, 32);
};

struct PictureCase
{
    // More than a label: the test picks its extra checks by the start of this text ("40 MB",
    // "redirect loop") and by the word "declared". Rewording a case can silently switch its checks
    // off or send them to the wrong path.
    const char *name;
    std::function<QString(PictureTest &)> setUp; // serves the hostile answer, returns the job's pic_url
    PictureFetchLimits limits{}; // the default bounds unless the case sets its own
};

// Runs one loader per case with three jobs: good picture 1, the bad one as 2, good picture 3. Jobs
// 1 and 3 must succeed whatever happens to 2, and the cache must end up holding exactly their two
// files.
TEST_F(PictureTest, ABadPictureFailsOnlyItsOwnJob)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    // A real picture on disk: any scheme that reached it would succeed.
    const QString secret = files.path() + "/secret";
    {
        QFile f(secret + "_b.jpg");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(jpeg);
    }
    // The ftp: and gopher: cases point at this port. Its connection count is checked once, after
    // the whole table has run.
    ConnectionProbe probe;
    ASSERT_GT(probe.port(), 0);
    const qint64 big = 40LL * 1024 * 1024;
    // Produces a block of 0xff bytes of the requested length at any offset, so the test needs no
    // 40 MB array of its own.
    auto zeros = [](qint64, qint64 n) { return QByteArray(int(n), '\xff'); };
    PictureFetchLimits quickStall;
    // Shortens the wait for the stalling case; the cases that set no limits run with the defaults.
    quickStall.stallTimeoutMs = 300;

    const QList<PictureCase> cases{
        {"HTML with status 200",
         [](PictureTest &t) {
             t.server.serve("/h/2_b.jpg", "<html><body>sorry</body></html>", "text/html");
             return t.server.url("/h/2");
         }},
        {"zero bytes",
         [](PictureTest &t) {
             t.server.serve("/z/2_b.jpg", QByteArray(), "image/jpeg");
             return t.server.url("/z/2");
         }},
        {"JPEG header only",
         [](PictureTest &t) {
             t.server.serve("/t/2_b.jpg", t.jpeg.left(20), "image/jpeg");
             return t.server.url("/t/2");
         }},
        {"connection reset mid-body",
         [](PictureTest &t) {
             // Half of the bytes go out along with the full size, so the transfer itself breaks
             // off. A short body that is sent as if complete is a different matter, tested
             // separately below.
             t.server.serveCut("/r/2_b.jpg", t.jpeg.left(t.jpeg.size() / 2), t.jpeg.size());
             return t.server.url("/r/2");
         }},
        {"40 MB with a declared length",
         [&](PictureTest &t) {
             t.server.serveGenerated("/b/2_b.jpg", big, true, zeros);
             return t.server.url("/b/2");
         }},
        {"40 MB chunked",
         [&](PictureTest &t) {
             t.server.serveGenerated("/c/2_b.jpg", big, false, zeros);
             return t.server.url("/c/2");
         }},
        {"a body that stalls",
         [](PictureTest &t) {
             t.server.serveStall("/s/2_b.jpg");
             return t.server.url("/s/2");
         },
         quickStall},
        {"file: address", [&](PictureTest &) { return "file://" + secret; }},
        {"redirect to a file: address",
         [&](PictureTest &t) {
             // The redirect target spells out "_b.jpg" itself, since the loader adds the ending to
             // the job's address and not to a Location it is sent to.
             t.server.redirect("/f/2_b.jpg", "file://" + secret + "_b.jpg");
             return t.server.url("/f/2");
         }},
        {"redirect loop longer than 15",
         [](PictureTest &t) {
             t.server.redirectLoop();
             return t.server.url("/loop/0");
         }},
        {"ftp: address", [&](PictureTest &) { return QStringLiteral("ftp://127.0.0.1:%1/x").arg(probe.port()); }},
        {"gopher: address",
         [&](PictureTest &) { return QStringLiteral("gopher://127.0.0.1:%1/x").arg(probe.port()); }},
        {"empty address", [](PictureTest &) { return QString(); }},
    };

    for (const PictureCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Pictures 1 and 3 are left over from the previous case. They must go before the snapshot
        // is taken, or they would not show up as new files afterwards.
        for (const QString &name : cacheFiles(temp))
            QFile::remove(temp + name);
        const auto before = snapshot(outer.path());
        // The server's request list grows over the whole table, so this index marks where the
        // current case begins.
        const int requestsBefore = server.requests().size();

        // setUp runs while the job list is being built, so the hostile answer is in place before
        // the loader starts.
        LoaderRun run(temp, {Job("1", "/pic/1"), PictureJob{"2", c.setUp(*this)}, Job("3", "/pic/3")}, c.limits);
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(run.runToEnd());
        const qint64 ms = timer.elapsed();

        QStringList ready = run.ready();
        // Jobs may finish in any order, so the ids are sorted before they are compared.
        ready.sort();
        EXPECT_EQ(ready, (QStringList{"1", "3"}));
        EXPECT_EQ(run.failed(), QStringList{"2"});
        EXPECT_EQ(cacheFiles(temp), (QStringList{"1.jpg", "3.jpg"})) << "no partial or temporary file is left";
        EXPECT_EQ(readWholeFile(temp + "1.jpg"), jpeg);
        QStringList changes = changedFiles(before, snapshot(outer.path()));
        changes.sort();
        EXPECT_EQ(changes, (QStringList{"app/temp/1.jpg", "app/temp/3.jpg"}));
        EXPECT_TRUE(run.loader().isIdle());
        const QStringList requests = server.requests().mid(requestsBefore);
        EXPECT_TRUE(requests.contains("/pic/3_b.jpg")) << "a failure ends no other job";
        std::printf("[ figure ] picture '%s': its job failed, all done after %lld ms\n", c.name,
                    static_cast<long long>(ms));
        if (QByteArray(c.name).startsWith("40 MB")) {
            const QString path = QByteArray(c.name).contains("declared") ? "/b/2_b.jpg" : "/c/2_b.jpg";
            // The bound is 25,165,824 bytes of the 41,943,040 on offer: the transfer must be
            // broken off well before its end, with or without a declared length.
            EXPECT_LT(server.bytesSent(path), 24LL * 1024 * 1024);
            std::printf("[ figure ]   server sent %lld bytes of %lld\n", static_cast<long long>(server.bytesSent(path)),
                        static_cast<long long>(big));
        }
        if (QByteArray(c.name).startsWith("redirect loop")) {
            EXPECT_LE(requests.filter("/loop/").size(), 16) << "the first request and at most 15 redirects";
            // The lower bound shows that redirects really are followed up to the limit; a loader
            // refusing the first one would pass the upper bound alone.
            EXPECT_GE(requests.filter("/loop/").size(), 15);
        }
    }
    EXPECT_EQ(probe.connections(), 0) << "no other scheme was ever dialled";
}

// What Qt's JPEG reader makes of a picture cut short but sent as complete is
// its own affair: the loader keeps what passes the JPEG test, byte for byte,
// and hands back what the reader decodes.
TEST_F(PictureTest, ACutPictureIsKeptAsReceivedAndShownAsTheReaderCan)
{
    const QByteArray cut = noiseJpeg(64, 7).left(noiseJpeg(64, 7).size() / 2);
    server.serve("/cut/2_b.jpg", cut, "image/jpeg");
    LoaderRun run(temp, {Job("1", "/pic/1"), Job("2", "/cut/2"), Job("3", "/pic/3")});
    ASSERT_TRUE(run.runToEnd());
    // The same bytes are decoded here directly, so the expected outcome follows the installed
    // reader. The file must be stored either way; only the announcement of id 2 depends on the
    // decoding.
    const bool accepted = QImage().loadFromData(cut, "JPG");
    std::printf("[ figure ] Qt's JPEG reader %s a picture cut in half\n", accepted ? "accepts" : "rejects");
    QStringList ready = run.ready();
    ready.sort();
    EXPECT_EQ(readWholeFile(temp + "2.jpg"), cut) << "it passes the header test: stored exactly as received";
    if (accepted)
        EXPECT_EQ(ready, (QStringList{"1", "2", "3"}));
    else
        EXPECT_EQ(ready, (QStringList{"1", "3"}));
}

TEST_F(PictureTest, HostileIdsNeverBecomeFilesOutsideTheCache)
{
    // Every job's address serves a good picture: only the id can stop a file.
    server.serve("/any/x_b.jpg", jpeg, "image/jpeg");
    // The NUL is joined on as a QChar because a string literal would end at it. The last entry is
    // full-width digits, which Unicode classes as digits though they are not ASCII.
    const QStringList hostileIds{"../../x",
                                 "/etc/passwd",
                                 "a/b",
                                 "..",
                                 ".",
                                 "",
                                 QString("a") + QChar(0) + "b",
                                 "a\nb",
                                 "a\\b",
                                 "..\\..\\x",
                                 ".hidden",
                                 "x.jpg.tmp",
                                 "~",
                                 "１２３"};
    QList<PictureJob> jobs;
    QStringList expected;
    int n = 0;
    // A good job follows each hostile one, so a refusal that stopped the queue would show up as a
    // missing "goodN".
    for (const QString &id : hostileIds) {
        jobs << PictureJob{id, server.url("/any/x")};
        const QString good = QStringLiteral("good%1").arg(n++);
        jobs << PictureJob{good, server.url("/any/x")};
        expected << good;
    }
    // A plain id too long for a file name: the write fails, the next job goes on.
    jobs << PictureJob{QString(300, QLatin1Char('7')), server.url("/any/x")};
    jobs << PictureJob{"after", server.url("/any/x")};

    const auto before = snapshot(outer.path());
    expected << "after";
    LoaderRun run(temp, jobs);
    ASSERT_TRUE(run.runToEnd());

    QStringList ready = run.ready();
    ready.sort();
    expected.sort();
    EXPECT_EQ(ready, expected) << "only the safe ids that could be written are announced";
    QStringList expectedFiles;
    for (const QString &id : expected)
        expectedFiles << id + ".jpg";
    expectedFiles.sort();
    EXPECT_EQ(cacheFiles(temp), expectedFiles);
    QStringList expectedChanges;
    for (const QString &file : expectedFiles)
        expectedChanges << "app/temp/" + file;
    QStringList changes = changedFiles(before, snapshot(outer.path()));
    changes.sort();
    EXPECT_EQ(changes, expectedChanges) << "nothing is written anywhere else";
    // Where "../../x" would land: two levels up from app/temp is the outer folder itself.
    EXPECT_FALSE(QFile::exists(outer.path() + "/x.jpg"));
    EXPECT_EQ(run.failed().size(), hostileIds.size() + 1) << "each unsafe id, and the name too long";
    // With 14 hostile ids, 14 good ones and "after" are expected, which makes 15 requests. The
    // 300-digit id is the sixteenth: it is plain enough to be fetched and fails only when its file
    // is written.
    EXPECT_EQ(server.countRequests("/any/x_b.jpg"), expected.size() + 1) << "no request for an unsafe id";
}

TEST_F(PictureTest, NoReaderEverFindsAPartialFileUnderACacheName)
{
    // Forty large pictures sent slowly in pieces, while another thread keeps
    // reading every file under a cache name.
    QList<PictureJob> jobs;
    // Filled completely before the reader thread starts and only read from then on, so it needs no
    // lock.
    QMap<QString, QByteArray> pictures;
    for (int i = 0; i < 40; ++i) {
        const QString id = QStringLiteral("p%1").arg(i);
        // A different seed for each id makes the pictures differ, so one picture's bytes under
        // another's name would also count as a mismatch.
        pictures[id + ".jpg"] = noiseJpeg(200, quint32(i + 1));
        const QByteArray bytes = pictures[id + ".jpg"];
        // The generator ignores the requested length and returns at most 16 KB from the offset, so
        // a picture arrives in several pieces. It holds its own copy of the bytes, as it is called
        // after this loop iteration has ended.
        server.serveGenerated("/slow/" + id + "_b.jpg", bytes.size(), true,
                              [bytes](qint64 offset, qint64) { return bytes.mid(offset, 16 * 1024); });
        jobs << PictureJob{id, server.url("/slow/" + id)};
    }
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, partial{0};
    // The reader starts before the loader so that it is already looking when the first file
    // appears. Its own 60 s deadline ends it even if stop is never set.
    std::thread reader([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stop.load() && std::chrono::steady_clock::now() < until) {
            for (const QString &name : QDir(temp).entryList(QStringList{"*.jpg"}, QDir::Files)) {
                QFile file(temp + name);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                ++reads;
                // A name that is not in the map yields an empty array, so an unexpected .jpg file
                // with content is counted as partial too.
                if (file.readAll() != pictures.value(name))
                    ++partial;
            }
        }
    });
    LoaderRun run(temp, jobs);
    // The result is kept and asserted only after the join: a failing ASSERT returns from the test
    // at once, and destroying a thread that is still joinable terminates the process.
    const bool ended = run.runToEnd(60000);
    stop = true;
    reader.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(run.ready().size(), 40);
    // One pass over the finished cache would already give 40 reads, so a higher count means the
    // reader went over the folder more than once.
    EXPECT_GT(reads.load(), 40) << "the reader must have looked while pictures were arriving";
    EXPECT_EQ(partial.load(), 0);
    std::printf("[ figure ] %d reads of cache files during the downloads, %d partial\n", reads.load(),
                partial.load());
    EXPECT_EQ(cacheFiles(temp).size(), 40) << "no temporary file is left";
}

} // namespace

} // namespace mirelo
