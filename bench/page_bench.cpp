// Result page and pictures of a page, measured in the real main window against
// plain libcurl fetches of the same addresses and against a warm headless
// Chromium showing the same forty items and pictures, in the same run, the
// client's runs and the references' runs taking turns.
//
//   mirelo-bench-page --app-dir DIR --sandbox URL --sandbox-log FILE
//                     [--chromium PATH] [--runs N]
//                     [--painted-only LABEL [--floor-goal RATIO] [--round-trip-ms N] [--arrivals] [--http2]]
//
// The application folder's gateway must be the mirelo-sandbox at URL, which
// writes its request log to FILE. URL may be a proxy in front of the sandbox
// (the sandbox started with --public-base URL).
//
// With --painted-only only the search to 40 pictures painted is measured, its
// figures named after LABEL ("at 50 ms"), and a third side takes turns with
// the client and the browser: the six-connection floor (ConnectionFloor, on
// kept connections), with the goal client <= RATIO x floor (reported only
// without one). With --round-trip-ms the floor's search answer must take at
// least that long in every run (proof that the proxy in front adds its
// delay). --arrivals prints, for each run, when each picture arrived at
// the client and at the floor (PROFILE lines on standard error). With
// --http2 (URL is https, its certificate trusted by libcurl's default CA
// file) the floor multiplexes over HTTP/2, the browser ignores certificate
// errors, and every picture of the browser and the floor must come over h2.

#include "bench_support.h"
#include "connection_floor.h"
#include "headless_chromium.h"
#include "wait_for.h"

#include "app/mirelo_application.h"
#include "client/http_fetch.h"
#include "client/picture_cache_folder.h"
#include "client/picture_loader.h"
#include "common/browse_session.h"
#include "views/item_list_view.h"
#include "views/item_row_delegate.h"
#include "views/item_row_layout.h"

#include <QStyleOptionViewItem>
#include "app/main_window.h"
#include "app/picture_button.h"
#include "common/client_parts.h"
#include "find_control.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QUrl>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <atomic>
#include <cstdio>

namespace mirelo {

namespace {

constexpr int PageItems = 40;

int failBench(const QString &why)
{
    std::fprintf(stderr, "mirelo-bench-page: %s\n", why.toUtf8().constData());
    return 1;
}

int jpegFiles(const QString &directory)
{
    return int(QDir(directory).entryList({QStringLiteral("*.jpg")}, QDir::Files).size());
}

void emptyFolder(const QString &directory)
{
    QDir(directory).removeRecursively();
    QDir().mkpath(directory);
}

// The files only: the picture cache keeps its folder open.
void emptyCacheFolder(const QString &directory)
{
    for (const QString &name : QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(directory + name);
}

bool allPicturesLoaded(const ItemListView &list)
{
    for (int i = 0; i < list.rowCount(); ++i) {
        if (!list.itemModel()->hasPicture(i))
            return false;
    }
    return list.rowCount() > 0;
}

// Paints every row once, as the list does when the rows come into view.
void paintAllRows(ItemListView &list)
{
    const int width = list.viewport()->width();
    QImage image(width, ItemRowLayout::RowHeight, QImage::Format_ARGB32_Premultiplied);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, width, ItemRowLayout::RowHeight);
    for (int i = 0; i < list.rowCount(); ++i) {
        image.fill(Qt::white);
        QPainter painter(&image);
        list.rowDelegate()->paint(&painter, option, list.itemModel()->index(i));
    }
}


// Counts the picture requests (first fetch or redirect target) that the
// sandbox logged since the last mark: the proof that a run fetched every
// picture from the server and none from a cache.
class PictureRequestCounter
{
public:
    explicit PictureRequestCounter(const QString &logFile) : m_file(logFile) {}
    bool open() { return m_file.open(QIODevice::ReadOnly); }
    void mark() { m_file.seek(m_file.size()); }
    int sinceMark()
    {
        int count = 0;
        for (const QByteArray &line : m_file.readAll().split('\n'))
            if (line.startsWith("/pic/") || line.startsWith("/img/"))
                ++count;
        return count;
    }

private:
    QFile m_file;
};

// The picture addresses of an HTML page, in document order.
QStringList pictureAddressesOf(const QByteArray &html)
{
    static const QRegularExpression image(QStringLiteral("<img [^>]*src=\"([^\"]*)\""));
    QStringList addresses;
    for (const QRegularExpressionMatch &match : image.globalMatch(QString::fromUtf8(html)))
        addresses.append(QTextDocumentFragment::fromHtml(match.captured(1)).toPlainText());
    return addresses;
}

// Runs a command that loads a page in the background and returns once the
// answer's rows and records are listed (the event that applied them has
// ended), or after timeoutMs; true when they were.
// Runs the command and the event loop until the list holds the page's rows and
// records; returns the milliseconds from the command to that moment, or -1.
double runUntilPageListed(const std::function<void()> &command, ItemListView &list, const AppServices &services,
                          int timeoutMs)
{
    QEventLoop loop;
    QElapsedTimer timer;
    double listedMs = -1;
    const auto check = [&] {
        if (listedMs < 0 && list.rowCount() == PageItems && services.pages().items().count() == PageItems) {
            listedMs = bench::elapsedMs(timer);
            loop.quit();
        }
    };
    // Checked as the rows arrive and, in case the records come after them,
    // once more when the event that added them is over.
    const QMetaObject::Connection inserted =
        QObject::connect(list.itemModel(), &QAbstractItemModel::rowsInserted, &loop, [&] {
            check();
            if (listedMs < 0)
                QMetaObject::invokeMethod(&loop, check, Qt::QueuedConnection);
        });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    timer.start();
    command();
    loop.exec();
    QObject::disconnect(inserted);
    return listedMs;
}

} // namespace

} // namespace mirelo

using namespace mirelo;

int main(int argc, char *argv[])
{
    MireloApplication app(argc, argv);
    app.setStyleSheet(mireloStyleSheet());
    const QStringList args = app.arguments();
    const QString appDir = bench::optionValue(args, QStringLiteral("--app-dir"));
    const QString sandbox = bench::optionValue(args, QStringLiteral("--sandbox"));
    const QString sandboxLog = bench::optionValue(args, QStringLiteral("--sandbox-log"));
    const QString chromium = bench::optionValue(args, QStringLiteral("--chromium"), QStringLiteral("chromium"));
    const int runs = bench::optionValue(args, QStringLiteral("--runs"), QStringLiteral("9")).toInt();
    const QString paintedOnly = bench::optionValue(args, QStringLiteral("--painted-only"));
    const double floorGoal = bench::optionValue(args, QStringLiteral("--floor-goal"), QStringLiteral("0")).toDouble();
    const bool arrivals = args.contains(QStringLiteral("--arrivals"));
    const bool http2 = args.contains(QStringLiteral("--http2"));
    const double roundTripMs = bench::optionValue(args, QStringLiteral("--round-trip-ms"), QStringLiteral("0")).toDouble();
    if (appDir.isEmpty() || sandbox.isEmpty() || sandboxLog.isEmpty() || runs < 1)
        return failBench(QStringLiteral("usage: mirelo-bench-page --app-dir DIR --sandbox URL --sandbox-log FILE "
                                   "[--chromium PATH] [--runs N] [--painted-only LABEL [--floor-goal RATIO] "
                                   "[--round-trip-ms N] [--arrivals] [--http2]]"));
    PictureRequestCounter pictureRequests(sandboxLog);
    if (!pictureRequests.open())
        return failBench(QStringLiteral("cannot read the sandbox's request log ") + sandboxLog);

    ClientParts parts(AppLayout::portable(appDir));
    MainWindowOptions options;
    options.useTray = false;
    MainWindow window(parts, options);
    if (!window.isComplete())
        return failBench(QStringLiteral("window creation failed: ") + window.creationError());
    AppServices &services = *window.services();
    ItemListView &list = *control<ItemListView>(window, "itemTree");
    const QString keyword = services.settings().keyword();

    // The start-up load (one second after the first show) runs as in the
    // application; the measurements start once it and its pictures are done.
    window.show();
    if (!bench::waitUntil([&] { return services.pages().items().count() > 0 && services.pictures().isIdle(); }, 20000))
        return failBench(QStringLiteral("the start-up load did not finish"));

    // ---- 1. search command to forty records and rows, against a libcurl GET of
    // the same address on a kept-alive connection (the client keeps its gateway
    // connection too) and, reported only, on a fresh connection. The client and
    // the references take turns going first.
    std::vector<double> searchMs, plainMs, keptMs;
    bench::KeptFetcher kept;
    QByteArray body;
    control<QLineEdit>(window, "E_Serch")->setText(keyword); // one search, untimed, then the kept connection is opened
    control<PictureButton>(window, "b_Srech")->click();
    bench::waitUntilLoadsDone(20000);
    bench::waitUntil([&] { return services.pictures().isIdle(); }, 20000);
    const QString searchRequest = window.browse()->currentRequest();
    if (paintedOnly.isEmpty() && !kept.fetch(encodeRequestLine(searchRequest), &body))
        return failBench(QStringLiteral("the kept-alive fetch did not get the search page %1: %2")
                        .arg(searchRequest, QString::fromUtf8(body.left(300))));
    for (int run = 0; paintedOnly.isEmpty() && run < runs; ++run) {
        const auto searchOnce = [&]() -> bool {
            control<QLineEdit>(window, "E_Serch")->setText(keyword);
            // The page loads in the background: the figure runs until its rows are listed.
            const double listedMs =
                runUntilPageListed([&] { control<PictureButton>(window, "b_Srech")->click(); }, list, services, 20000);
            const bool listed = listedMs >= 0;
            searchMs.push_back(listedMs);
            bench::waitUntilLoadsDone(20000);
            bench::waitUntil([&] { return services.pictures().isIdle(); }, 20000);
            QCoreApplication::processEvents();
            return listed;
        };
        const auto fetchOnce = [&]() -> bool {
            const QByteArray address = encodeRequestLine(window.browse()->currentRequest());
            QElapsedTimer timer;
            timer.start();
            const bool keptFetched = kept.fetch(address, &body);
            keptMs.push_back(bench::elapsedMs(timer));
            if (!keptFetched || body.count("<taobaoke_item>") != PageItems)
                return false;
            timer.restart();
            const bool fetched = bench::plainFetch(address, &body);
            plainMs.push_back(bench::elapsedMs(timer));
            return fetched && body.count("<taobaoke_item>") == PageItems;
        };
        if (run % 2 == 1 && !fetchOnce())
            return failBench(QStringLiteral("a libcurl fetch did not get the page"));
        if (!searchOnce())
            return failBench(QStringLiteral("search listed %1 records and %2 rows").arg(services.pages().items().count()).arg(list.rowCount()));
        if (run % 2 == 0 && !fetchOnce())
            return failBench(QStringLiteral("a libcurl fetch did not get the page"));
    }
    if (paintedOnly.isEmpty()) {
        bench::printResult(QStringLiteral("page"), QStringLiteral("search to 40 records and rows"), bench::medianOf(searchMs),
                           bench::medianOf(keptMs), QStringLiteral("ms"), QStringLiteral("ratio_max"), 1.2);
        bench::printResult(QStringLiteral("page-fresh"), QStringLiteral("the same, reference on a fresh connection"),
                           bench::medianOf(searchMs), bench::medianOf(plainMs), QStringLiteral("ms"), QStringLiteral("info"), 0);
    }

    // ---- 2. the picture loader fetching forty pictures, against a keep-alive
    // curl loop over the same addresses; they take turns going first.
    QList<PictureJob> jobs;
    QList<QByteArray> addresses;
    QStringList pictureAddresses;
    for (int i = 0; i < services.pages().items().count(); ++i) {
        const Item &record = services.pages().items().at(i);
        jobs.append(PictureJob{record.num_iid, record.pic_url});
        pictureAddresses.append(record.pic_url + QStringLiteral("_b.jpg"));
        addresses.append(encodeRequestLine(pictureAddresses.last()));
    }
    const QString scratch = QDir(appDir).filePath(QStringLiteral("bench-pictures/"));
    std::vector<double> workerMs, curlMs;
    for (int run = 0; paintedOnly.isEmpty() && run < runs; ++run) {
        const auto workerOnce = [&]() -> QString {
            emptyFolder(scratch);
            PictureCacheFolder folder(scratch, 0);
            PictureLoader loader(folder);
            loader.setLimits(services.pictureCache().limits());
            int arrived = 0;
            QObject::connect(&loader, &PictureLoader::pictureReady, &loader, [&] { ++arrived; });
            QElapsedTimer timer;
            timer.start();
            loader.replaceJobs(jobs);
            if (!bench::waitUntil([&] { return loader.isIdle(); }, 30000))
                return QStringLiteral("the picture loader did not finish");
            workerMs.push_back(bench::elapsedMs(timer));
            if (jpegFiles(scratch) != int(jobs.size()) || arrived != int(jobs.size()))
                return QStringLiteral("the loader wrote %1 of %2 pictures").arg(jpegFiles(scratch)).arg(jobs.size());
            return {};
        };
        const auto curlOnce = [&]() -> QString {
            emptyFolder(scratch);
            QElapsedTimer timer;
            timer.start();
            const int written = bench::keepAliveFetchToFiles(addresses, scratch);
            curlMs.push_back(bench::elapsedMs(timer));
            if (written != int(addresses.size()))
                return QStringLiteral("curl wrote %1 of %2 pictures").arg(written).arg(addresses.size());
            return {};
        };
        const QString first = run % 2 == 0 ? workerOnce() : curlOnce();
        const QString second = first.isEmpty() ? (run % 2 == 0 ? curlOnce() : workerOnce()) : first;
        if (!second.isEmpty())
            return failBench(second);
    }
    QDir(scratch).removeRecursively();
    if (paintedOnly.isEmpty())
        bench::printResult(QStringLiteral("pictures"), QStringLiteral("picture loader, 40 pictures decoded"),
                           bench::medianOf(workerMs), bench::medianOf(curlMs), QStringLiteral("ms"),
                           QStringLiteral("ratio_max"), 1.3);

    // ---- 3. search command to all forty pictures painted in their rows (empty
    // cache each time), against a warm headless Chromium reloading the sandbox's
    // results page of the same keyword with its cache disabled.
    const QString resultsUrl = sandbox + QStringLiteral("/results?q=") +
                               QString::fromLatin1(QUrl::toPercentEncoding(keyword)) + QStringLiteral("&page=1");
    // The same work on both sides: the page must show exactly the pictures the client fetches.
    if (!bench::plainFetch(resultsUrl.toUtf8(), &body))
        return failBench(QStringLiteral("the results page did not load"));
    const QStringList pagePictures = pictureAddressesOf(body);
    if (pagePictures != pictureAddresses)
        return failBench(QStringLiteral("the results page shows other pictures than the client fetches (%1 against %2; "
                                   "first: %3 against %4)")
                        .arg(pagePictures.size())
                        .arg(pictureAddresses.size())
                        .arg(pagePictures.value(0), pictureAddresses.value(0)));

    QTemporaryDir profile;
    bench::HeadlessChromium browser;
    // The test certificate of an HTTP/2 front is known only to libcurl's CA file.
    const QStringList browserArguments =
        http2 ? QStringList{QStringLiteral("--ignore-certificate-errors")} : QStringList{};
    if (!browser.start(chromium, profile.path(), browserArguments) || !browser.openPage()
        || !browser.call(QStringLiteral("Network.setCacheDisabled"), {{QStringLiteral("cacheDisabled"), true}}))
        return failBench(QStringLiteral("chromium: ") + browser.error());
    // Warm: the process, its renderer and the page's first load happen before timing.
    if (browser.load(resultsUrl).ms < 0)
        return failBench(QStringLiteral("chromium did not load the results page: ") + browser.error());

    // The floor's connections are opened before timing, as the client's and
    // the browser's are.
    bench::ConnectionFloor floor(true, http2 ? bench::ConnectionFloor::Protocol::Http2
                                             : bench::ConnectionFloor::Protocol::Http1);
    const auto buildSearch = [&] {
        return services.requests().buildItemSearchUrl(QueryKeyword, keyword, QStringLiteral("0"), 1);
    };
    if (!paintedOnly.isEmpty()) {
        const bench::FloorRun warm = floor.run(buildSearch, PageItems);
        if (!warm.error.isEmpty())
            return failBench(QStringLiteral("the six-connection floor: ") + warm.error);
    }

    std::vector<double> paintedMs, browserMs, floorMs, answerMs;
    int clientRequests = 0;
    int browserRequests = 0;
    int floorRequests = 0;
    for (int run = 0; run < runs; ++run) {
        const auto clientOnce = [&]() -> QString {
            emptyCacheFolder(services.pictureCache().path());
            control<QLineEdit>(window, "E_Serch")->setText(keyword);
            pictureRequests.mark();
            QElapsedTimer timer;
            QStringList arrived;
            const QMetaObject::Connection ready = QObject::connect(
                &services.pictures(), &PictureLoader::pictureReady, &services.pictures(),
                [&](const QString &) { arrived.append(QString::number(bench::elapsedMs(timer), 'f', 1)); });
            timer.start();
            control<PictureButton>(window, "b_Srech")->click();
            if (!bench::waitUntilLoadsDone(30000))
                return QStringLiteral("the page did not load");
            if (!bench::waitUntil([&] { return services.pictures().isIdle(); }, 30000))
                return QStringLiteral("the page's pictures did not all arrive");
            QCoreApplication::processEvents(); // the queued picture-ready notices and the repaint of the rows in view
            paintAllRows(list);                // the rows out of view, as they would paint when scrolled to
            paintedMs.push_back(bench::elapsedMs(timer));
            QObject::disconnect(ready);
            if (arrivals)
                std::fprintf(stderr, "PROFILE|client run %d: %.1f ms; pictures ready at %s\n", run + 1,
                             paintedMs.back(), arrived.join(QLatin1Char(' ')).toUtf8().constData());
            if (!allPicturesLoaded(list) || list.rowCount() != PageItems)
                return QStringLiteral("not every row painted its picture");
            clientRequests = pictureRequests.sinceMark();
            if (clientRequests < PageItems)
                return QStringLiteral("the client fetched %1 pictures from the sandbox").arg(clientRequests);
            return {};
        };
        const auto browserOnce = [&]() -> QString {
            pictureRequests.mark();
            const bench::PageLoad load = browser.load(QString());
            if (load.ms < 0)
                return QStringLiteral("chromium did not reload the results page: ") + browser.error();
            browserMs.push_back(load.ms);
            browserRequests = pictureRequests.sinceMark();
            if (http2 && load.protocols != QStringList{QStringLiteral("h2")})
                return QStringLiteral("chromium's pictures came over %1, not h2 only")
                    .arg(load.protocols.join(QStringLiteral(", ")));
            if (load.pictures != PageItems || load.cached != 0 || browserRequests < PageItems)
                return QStringLiteral("chromium took %1 pictures from the network, %2 from a cache, and the sandbox "
                                      "served %3 picture requests")
                    .arg(load.pictures)
                    .arg(load.cached)
                    .arg(browserRequests);
            return {};
        };
        const auto floorOnce = [&]() -> QString {
            pictureRequests.mark();
            const bench::FloorRun result = floor.run(buildSearch, PageItems);
            if (!result.error.isEmpty())
                return QStringLiteral("the six-connection floor: ") + result.error;
            floorMs.push_back(result.ms);
            answerMs.push_back(result.answerMs);
            if (result.answerMs < roundTripMs)
                return QStringLiteral("the floor's search answer came after %1 ms, less than one round trip (%2 ms)")
                    .arg(result.answerMs)
                    .arg(roundTripMs);
            floorRequests = pictureRequests.sinceMark();
            if (arrivals) {
                QStringList at;
                for (const double ms : result.arrivalsMs)
                    at.append(QString::number(ms, 'f', 1));
                std::fprintf(stderr, "PROFILE|floor run %d: %.1f ms; answer at %.1f; pictures at %s\n", run + 1,
                             result.ms, result.answerMs, at.join(QLatin1Char(' ')).toUtf8().constData());
            }
            return {};
        };
        // The sides take turns going first.
        std::vector<std::function<QString()>> sides = {clientOnce, browserOnce};
        if (!paintedOnly.isEmpty())
            sides.push_back(floorOnce);
        for (size_t i = 0; i < sides.size(); ++i) {
            const QString failed = sides[(size_t(run) + i) % sides.size()]();
            if (!failed.isEmpty())
                return failBench(failed);
        }
        if (clientRequests != browserRequests || (!paintedOnly.isEmpty() && floorRequests != clientRequests))
            return failBench(QStringLiteral("the client made %1 picture requests, chromium %2, the floor %3")
                            .arg(clientRequests)
                            .arg(browserRequests)
                            .arg(floorRequests));
    }
    browser.stop();
    if (paintedOnly.isEmpty()) {
        bench::printNote(QStringLiteral("search to 40 pictures painted: each run of either side made %1 picture requests "
                                        "to the sandbox (40 pictures and their redirects)")
                             .arg(clientRequests));
        bench::printResult(QStringLiteral("painted"), QStringLiteral("search to 40 pictures painted"),
                           bench::medianOf(paintedMs), bench::medianOf(browserMs), QStringLiteral("ms"),
                           QStringLiteral("faster"), 0);
        return 0;
    }
    const QString id = QString(paintedOnly).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")),
                                                    QStringLiteral("-"));
    bench::printNote(QStringLiteral("search to 40 pictures painted, %1: %2 runs of each side, taking turns; each run "
                                    "of each side made %3 picture requests to the sandbox; the floor's search answer "
                                    "came after %4 ms (median)")
                         .arg(paintedOnly)
                         .arg(runs)
                         .arg(clientRequests)
                         .arg(bench::medianOf(answerMs), 0, 'f', 1));
    bench::printResult(QStringLiteral("painted-") + id, QStringLiteral("search to 40 pictures painted, ") + paintedOnly,
                       bench::medianOf(paintedMs), bench::medianOf(browserMs), QStringLiteral("ms"),
                       QStringLiteral("faster"), 0);
    bench::printResult(QStringLiteral("floor-") + id,
                       http2 ? QStringLiteral("the same, HTTP/2 floor (libcurl, multiplexed)")
                             : QStringLiteral("the same, 6-connection floor (libcurl)"),
                       bench::medianOf(paintedMs), bench::medianOf(floorMs), QStringLiteral("ms"),
                       floorGoal > 0 ? QStringLiteral("ratio_max") : QStringLiteral("info"), floorGoal);
    return 0;
}
