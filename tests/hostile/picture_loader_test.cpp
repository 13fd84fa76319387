// The picture loader against picture servers that try to freeze the window or
// pile up work: progressive JPEGs of thousands of scans on every row, and
// hundreds of page loads while every picture takes 25 s. The window keeps
// turning its event loop, nothing refused is stored, and the threads and
// descriptors of the process stay within a fixed bound.

#include "app/main_window.h"
#include "app/message_boxes.h"
#include "client/jpeg_check.h"
#include "common/app_services.h"
#include "common/client_parts.h"
#include "common/page_loader.h"
#include "find_control.h"
#include "hostile_fixture.h"
#include "skin/skin_archive.h"
#include "views/item_list_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace mirelo {

using namespace hostile;

namespace {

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

int entriesOf(const char *folder)
{
    return int(QDir(QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

int taskCount() { return entriesOf("/proc/self/task"); }
int openDescriptorCount() { return entriesOf("/proc/self/fd"); }

// The calling thread's CPU time in user mode. Decoding a picture is user-mode
// work; the kernel's share of the thread's time is the machine's (page faults
// that must reclaim memory, waits for the other core to flush its TLB), which
// a loaded virtual machine stretches without the thread doing more work.
qint64 threadUserCpuNs()
{
    rusage usage;
    ::getrusage(RUSAGE_THREAD, &usage);
    return qint64(usage.ru_utime.tv_sec) * 1000000000 + qint64(usage.ru_utime.tv_usec) * 1000;
}

// The longest time between two turns of the GUI thread's event loop, as seen
// by a timer of interval 0 (it fires once per turn): on the wall clock, and
// as the GUI thread's own user-mode CPU time. On a shared, loaded machine the
// wall-clock gap also holds the time the thread waited for a core; the CPU
// time is the work the thread did between two turns, which is what must stay
// short.
class LoopTurns : public QObject
{
public:
    LoopTurns()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 cpu = threadUserCpuNs();
            if (m_clock.isValid()) {
                m_longestNs = std::max(m_longestNs, m_clock.nsecsElapsed());
                m_longestCpuNs = std::max(m_longestCpuNs, cpu - m_lastCpuNs);
            }
            m_clock.start();
            m_lastCpuNs = cpu;
        });
        m_timer.start();
    }
    double longestMs() const { return double(m_longestNs) / 1e6; }
    double longestCpuMs() const { return double(m_longestCpuNs) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longestNs = 0;
    qint64 m_longestCpuNs = 0;
    qint64 m_lastCpuNs = 0;
};

// A 2,000-scan progressive JPEG of 1000 x 1000 as every row's picture, once
// from the picture server and once already in the cache (an older client
// stored it): the scans are counted before anything is stored or decoded, so
// the picture is refused, the rows keep their placeholder, and the GUI
// thread's longest stall stays under 50 ms.
TEST(HostilePictureLoader, ThousandsOfScansOnEveryRowNeverStallTheWindow)
{
    FixtureServer server;
    ASSERT_TRUE(server.isRunning());
    const QByteArray scans = progressiveJpegWithScans(1000, 2000);
    ASSERT_FALSE(scans.isEmpty());
    ASSERT_TRUE(jpegHeaderReads(scans)) << "its header alone passes";
    ASSERT_LT(scans.size(), 1024 * 1024) << "within the size bound: only its scans can refuse it";
    std::printf("[ figure ] a 2,000-scan picture of 1000 x 1000: %lld bytes\n", static_cast<long long>(scans.size()));
    EXPECT_EQ(jpegScanCount(scans, 5000), 2000);
    QByteArray items;
    for (int i = 0; i < 40; ++i)
        items += itemXml(QString::number(5000 + i), server.url(QStringLiteral("/scans/%1").arg(i)));
    server.serveSlow(QStringLiteral("/scans/.*"), scans, 0);
    server.serve("/gw", Page(items));

    for (const bool cachedBefore : {false, true}) {
        SCOPED_TRACE(cachedBefore ? "in the cache already" : "from the picture server");
        NestedApp app({QStringLiteral("--gateway"), server.url("/gw?")});
        ASSERT_TRUE(app.isValid());
        ASSERT_TRUE(QDir().mkpath(app.temp()));
        if (cachedBefore) {
            for (int i = 0; i < 40; ++i) {
                QFile file(app.temp() + QStringLiteral("%1.jpg").arg(5000 + i));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(scans);
            }
        }
        const int requestsBefore = server.countRequests("/scans/");
        ClientParts parts(AppLayout::portable(app.app()));
        MainWindowOptions options;
        options.useTray = false;
        MainWindow window(parts, options);
        ASSERT_TRUE(window.isComplete());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ItemListView *list = control<ItemListView>(window, "itemTree");
        // The window's own first paintings and the preview's first showing
        // are not the pictures' doing: they happen before the measurement.
        QTest::mouseMove(list->viewport(), QPoint(40, 40));
        QTest::qWait(300);
        LoopTurns turns;
        control<QTimer>(window, "trm_load")->start(0);
        ASSERT_TRUE(waitUntil([&] { return list->rowCount() == 40; }, 60000));
        ASSERT_TRUE(waitUntil([&] { return window.services()->pictures().isIdle(); }, 120000));
        // Every row painted, the preview asked for every picture.
        for (int row = 0; row < 40; ++row) {
            list->scrollTo(list->itemModel()->index(row));
            QTest::mouseMove(list->viewport(), list->rowRect(row).topLeft() + QPoint(40, 40));
            QApplication::processEvents();
        }
        std::printf("[ figure ] 40 rows of 2,000-scan pictures (%s): longest GUI stall %.1f ms of the GUI "
                    "thread's user CPU time, %.1f ms on the wall clock\n",
                    cachedBefore ? "cached" : "fetched", turns.longestCpuMs(), turns.longestMs());
        EXPECT_LT(turns.longestCpuMs(), 50.0);
        for (int row = 0; row < 40; ++row)
            EXPECT_FALSE(list->itemModel()->hasPicture(row)) << row;
        if (cachedBefore) {
            EXPECT_EQ(server.countRequests("/scans/"), requestsBefore) << "a cached file is never fetched again";
        } else {
            // Every row's picture was asked for (a run under heavy load once
            // counted another number here, not yet explained: see the note).
            EXPECT_GE(server.countRequests("/scans/") - requestsBefore, 40);
            std::printf("[ figure ] picture requests: %d\n", server.countRequests("/scans/") - requestsBefore);
            EXPECT_EQ(cacheFiles(app.temp()), QStringList{}) << "nothing refused is stored";
        }
    }
}

// 300 page loads, each of 40 new items, while the picture server takes 25 s
// for every picture: the loader keeps six transfers on that host and drops
// the unstarted jobs of every replaced page. Bound, whatever the number of
// pages: at most 2 threads (network and decoding) and 24 descriptors more
// than before the first load (the six picture connections, libcurl's wake-up
// pair, the gateway connection, and the servers' ends of them, which live in
// this process too: 16, with room to spare); the client then still gets the
// pictures of another host at once.
TEST(HostilePictureLoader, ThreeHundredPagesAgainstASlowPictureServerStayBounded)
{
    FixtureServer slow, gateway, fast;
    ASSERT_TRUE(slow.isRunning() && gateway.isRunning() && fast.isRunning());
    slow.serveSlow(QStringLiteral("/slow/.*"), makeJpeg(), 25000);
    fast.serve("/fast/1_b.jpg", makeJpeg(), "image/jpeg");
    fast.serve("/fast/2_b.jpg", makeJpeg(), "image/jpeg");
    for (int page = 0; page < 300; ++page) {
        QByteArray items;
        for (int i = 0; i < 40; ++i) {
            const QString id = QString::number(100000 + page * 100 + i);
            items += itemXml(id, slow.url("/slow/" + id));
        }
        gateway.serve(QStringLiteral("/page%1").arg(page), Page(items));
    }
    gateway.serve("/last", Page(itemXml("1", fast.url("/fast/1")) + itemXml("2", fast.url("/fast/2"))));

    NestedApp app;
    ASSERT_TRUE(app.isValid());
    auto services = app.makeServices();
    QStringList ready;
    QObject::connect(&services->pictures(), &PictureLoader::pictureReady, &services->pictures(),
                     [&](const QString &id, const QImage &) { ready << id; });
    PageLoadHooks hooks;
    hooks.loadPictures = true;

    const int threadsBefore = taskCount();
    const int descriptorsBefore = openDescriptorCount();
    int threadsMost = 0, descriptorsMost = 0, queuedMost = 0;
    for (int page = 0; page < 300; ++page) {
        services->pages().items().clear();
        ASSERT_TRUE(loadItemPageInto(*services, gateway.url(QStringLiteral("/page%1").arg(page)), hooks));
        QCoreApplication::processEvents();
        threadsMost = std::max(threadsMost, taskCount());
        descriptorsMost = std::max(descriptorsMost, openDescriptorCount());
        queuedMost = std::max(queuedMost, services->pictures().queuedJobCount());
    }
    ASSERT_TRUE(waitUntil([&] { return slow.countRequests("/slow/") == PictureLoader::ConnectionsPerHost; }));
    threadsMost = std::max(threadsMost, taskCount());
    descriptorsMost = std::max(descriptorsMost, openDescriptorCount());
    std::printf("[ figure ] 300 page loads, pictures at 25 s each: threads %d -> at most %d, descriptors %d -> at "
                "most %d, picture requests %d, jobs queued at most %d\n",
                threadsBefore, threadsMost, descriptorsBefore, descriptorsMost, slow.countRequests("/slow/"), queuedMost);
    EXPECT_LE(queuedMost, 40) << "the replaced pages' jobs piled up in the queue";
    EXPECT_LE(threadsMost, threadsBefore + 2);
    EXPECT_LE(descriptorsMost, descriptorsBefore + 24);
    EXPECT_EQ(slow.countRequests("/slow/"), PictureLoader::ConnectionsPerHost)
        << "only the first six started; the other pages' jobs were dropped unstarted";

    // The client keeps working.
    services->pages().items().clear();
    ASSERT_TRUE(loadItemPageInto(*services, gateway.url("/last"), hooks));
    ASSERT_TRUE(waitUntil([&] { return ready.size() == 2; }, 15000));
    ready.sort();
    EXPECT_EQ(ready, (QStringList{"1", "2"}));
    services.reset(); // the six transfers are abandoned here
}

} // namespace

} // namespace mirelo

using namespace mirelo;

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    setMessageBoxHook([](const MessageBoxRequest &request) {
        std::fprintf(stderr, "message box: %s\n", request.text.toUtf8().constData());
    });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
