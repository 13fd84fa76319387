// Result page and pictures of a page, measured in the real main window against
// plain libcurl fetches of the same addresses in the same run.
//
//   mirelo-bench-page --app-dir DIR [--runs N]
//
// The application folder's gateway must be a running mirelo-sandbox.

#include "bench_support.h"
#include "wait_for.h"

#include "http_fetch.h"
#include "mirelo_application.h"
#include "uDownimg.h"
#include "uItemTree.h"
#include "ufrmmain.h"
#include "virtual_draw_tree.h"
#include "worker_list.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <atomic>
#include <cstdio>

namespace {

constexpr int PageItems = 40;

int Fail(const QString &why)
{
    std::fprintf(stderr, "mirelo-bench-page: %s\n", why.toUtf8().constData());
    return 1;
}

int JpegFiles(const QString &directory)
{
    return int(QDir(directory).entryList({QStringLiteral("*.jpg")}, QDir::Files).size());
}

void EmptyFolder(const QString &directory)
{
    QDir(directory).removeRecursively();
    QDir().mkpath(directory);
}

bool AllPicturesLoaded(const TItemTree &list)
{
    for (int i = 0; i < list.rowCount(); ++i) {
        const auto *data = list.itemTree->topLevelNode(i)->dataAs<ItemNodeData>();
        if (!data || !data->picture_loaded)
            return false;
    }
    return list.rowCount() > 0;
}

// Paints every row once, as the list does when the rows come into view; a row
// whose cache file exists decodes it here.
void PaintAllRows(TItemTree &list)
{
    const int width = list.itemTree->viewport()->width();
    QImage image(width, TItemTree::RowHeight, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < list.rowCount(); ++i) {
        image.fill(Qt::white);
        QPainter painter(&image);
        list.DrawItemRow(painter, list.itemTree->topLevelNode(i), QRect(0, 0, width, TItemTree::RowHeight), false);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    MireloApplication app(argc, argv);
    app.setStyleSheet(MireloStyleSheet());
    const QStringList args = app.arguments();
    const QString appDir = bench::Option(args, QStringLiteral("--app-dir"));
    const int runs = bench::Option(args, QStringLiteral("--runs"), QStringLiteral("9")).toInt();
    if (appDir.isEmpty() || runs < 1)
        return Fail(QStringLiteral("usage: mirelo-bench-page --app-dir DIR [--runs N]"));

    MainWindowOptions options;
    options.appPath = appDir;
    options.useTray = false;
    Tfrm_main window(options);
    if (!window.isComplete())
        return Fail(QStringLiteral("window creation failed: ") + window.creationError());
    TCommon &common = *window.common();
    TItemTree &list = *window.itemList();
    const QString keyword = common.KeyWord;

    // The start-up load (one second after the first show) runs as in the
    // application; the measurements start once it and its pictures are done.
    window.show();
    if (!bench::WaitFor([&] { return common.ItemList.count() > 0 && common.Workers.count() == 0; }, 20000))
        return Fail(QStringLiteral("the start-up load did not finish"));

    // ---- 1. search command to forty records and rows, against a plain fetch of the same address
    std::vector<double> searchMs, plainMs, keptMs;
    bench::KeptFetcher kept; // the client keeps its gateway connection; so does this second reference
    for (int run = 0; run < runs; ++run) {
        window.E_Serch->setText(keyword);
        QElapsedTimer timer;
        timer.start();
        window.b_SrechClick();
        searchMs.push_back(bench::ElapsedMs(timer));
        if (common.ItemList.count() != PageItems || list.rowCount() != PageItems)
            return Fail(QStringLiteral("search listed %1 records and %2 rows").arg(common.ItemList.count()).arg(list.rowCount()));
        bench::WaitFor([&] { return common.Workers.count() == 0; }, 20000);
        QCoreApplication::processEvents();

        const QByteArray address = EncodeRequestLine(window.CurrentUrl);
        QByteArray body;
        timer.restart();
        const bool fetched = bench::PlainFetch(address, &body);
        plainMs.push_back(bench::ElapsedMs(timer));
        if (!fetched || body.count("<taobaoke_item>") != PageItems)
            return Fail(QStringLiteral("the plain fetch did not get the page"));

        timer.restart();
        const bool keptFetched = kept.fetch(address, &body);
        keptMs.push_back(bench::ElapsedMs(timer));
        if (!keptFetched || body.count("<taobaoke_item>") != PageItems)
            return Fail(QStringLiteral("the kept-alive fetch did not get the page"));
    }
    bench::PrintResult(QStringLiteral("page"), QStringLiteral("search to 40 records and rows"), bench::Median(searchMs),
                       bench::Median(plainMs), QStringLiteral("ms"), QStringLiteral("ratio_max"), 1.2);
    bench::PrintResult(QStringLiteral("page-kept"), QStringLiteral("the same, reference on a kept-alive connection"),
                       bench::Median(searchMs), bench::Median(keptMs), QStringLiteral("ms"), QStringLiteral("info"), 0);

    // ---- 2. one worker fetching forty pictures, against a keep-alive curl loop over the same addresses
    QList<TDownPic> jobs;
    QList<QByteArray> addresses;
    for (int i = 0; i < common.ItemList.count(); ++i) {
        const TTaoBaoData &record = common.ItemList.at(i);
        jobs.append(TDownPic{record.num_iid, record.pic_url});
        addresses.append(EncodeRequestLine(record.pic_url + QStringLiteral("_b.jpg")));
    }
    const QString scratch = QDir(appDir).filePath(QStringLiteral("bench-pictures/"));
    std::vector<double> workerMs, curlMs;
    for (int run = 0; run < runs; ++run) {
        EmptyFolder(scratch);
        WorkerList workers;
        auto *worker = new TImgDown(scratch, &workers, common.PictureFetch);
        workers.RegisterWorker(worker->ThreadId(), worker);
        for (const TDownPic &job : jobs)
            worker->AddJob(job);
        QElapsedTimer timer;
        std::atomic<qint64> endedNs{-1};
        QObject::connect(worker, &QThread::finished, worker, [&] { endedNs = timer.nsecsElapsed(); },
                         Qt::DirectConnection);
        timer.start();
        worker->Start();
        if (!bench::WaitFor([&] { return endedNs.load() >= 0; }, 30000))
            return Fail(QStringLiteral("the picture worker did not finish"));
        workerMs.push_back(double(endedNs.load()) / 1e6);
        QCoreApplication::processEvents(); // releases the ended worker
        if (JpegFiles(scratch) != int(jobs.size()))
            return Fail(QStringLiteral("the worker wrote %1 of %2 pictures").arg(JpegFiles(scratch)).arg(jobs.size()));

        EmptyFolder(scratch);
        timer.restart();
        const int written = bench::KeepAliveFetchToFiles(addresses, scratch);
        curlMs.push_back(bench::ElapsedMs(timer));
        if (written != int(addresses.size()))
            return Fail(QStringLiteral("curl wrote %1 of %2 pictures").arg(written).arg(addresses.size()));
    }
    QDir(scratch).removeRecursively();
    bench::PrintResult(QStringLiteral("pictures"), QStringLiteral("one worker, 40 pictures to the cache"),
                       bench::Median(workerMs), bench::Median(curlMs), QStringLiteral("ms"), QStringLiteral("ratio_max"),
                       1.3);

    // ---- 3. search command to all forty pictures painted in their rows (empty cache each time)
    std::vector<double> paintedMs;
    for (int run = 0; run < runs; ++run) {
        EmptyFolder(common.TempPath);
        window.E_Serch->setText(keyword);
        QElapsedTimer timer;
        timer.start();
        window.b_SrechClick();
        if (!bench::WaitFor([&] { return common.Workers.count() == 0; }, 30000))
            return Fail(QStringLiteral("the page's worker did not finish"));
        QCoreApplication::processEvents(); // the queued picture-ready notices and the repaint of the rows in view
        PaintAllRows(list);                // the rows out of view, as they would paint when scrolled to
        paintedMs.push_back(bench::ElapsedMs(timer));
        if (!AllPicturesLoaded(list) || list.rowCount() != PageItems)
            return Fail(QStringLiteral("not every row painted its picture"));
    }
    // The browser's figure comes from mirelo-bench-processes; bench.sh pairs them.
    bench::PrintResult(QStringLiteral("painted"), QStringLiteral("search to 40 pictures painted"), bench::Median(paintedMs),
                       0, QStringLiteral("ms"), QStringLiteral("faster"), 0);
    return 0;
}
