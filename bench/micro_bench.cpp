// Painting, listing and sorting at scale, and the cipher and signing, with
// Google Benchmark inside the real main window.
//
//   mirelo-bench-micro --app-dir DIR [--favourites N] [benchmark flags]
//
// DIR is an application folder whose gateway is a running mirelo-sandbox; its
// favourites table is filled with N favourites (10,000 by default) first.

#include "bench_support.h"
#include "cipher/cipher.h"
#include "wait_for.h"

#include "app/main_window.h"
#include "app/mirelo_application.h"
#include "app/picture_button.h"
#include "common/app_services.h"
#include "common/browse_session.h"
#include "common/client_parts.h"
#include "common/favourites_db.h"
#include "common/price_memory.h"
#include "find_control.h"
#include "views/item_list_view.h"
#include "views/item_row_layout.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace mirelo {

namespace {

MainWindow *g_window = nullptr;
int g_favourites = 10000;

// Favourites as a user collects them: varied prices, credits and volumes; the
// picture addresses point at a closed loopback port, so the listing's worker
// ends at its first job and does not compete with the measurement.
bool fillFavourites(const QString &databaseFile, int count)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-fill"));
        db.setDatabaseName(databaseFile);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("DELETE FROM info"));
            db.transaction();
            query.prepare(QStringLiteral("INSERT INTO info (%1) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)")
                              .arg(QLatin1String(FavouriteColumns)));
            QRandomGenerator random(2011);
            ok = true;
            for (int i = 0; i < count && ok; ++i) {
                const QString id = QString::number(5000000000LL + i);
                const double price = random.bounded(1, 500000) / 100.0;
                const double commission = price * random.bounded(10, 95) / 100.0;
                query.addBindValue(id);
                query.addBindValue(QStringLiteral("收藏的宝贝 %1 韩版 修身 气质 连衣裙 女装 新款 春装").arg(i));
                query.addBindValue(QStringLiteral("掌柜%1").arg(i % 700));
                query.addBindValue(QStringLiteral("http://127.0.0.1:9/item/") + id);
                query.addBindValue(QStringLiteral("http://127.0.0.1:9/shop/%1").arg(i % 700));
                query.addBindValue(QString::number(price, 'f', 2));
                query.addBindValue(favouriteRealText(commission));
                query.addBindValue(QStringLiteral("http://127.0.0.1:9/pic/") + id);
                query.addBindValue(favouriteRealText(commission / 3.57));
                query.addBindValue(0);
                query.addBindValue(int(random.bounded(1, 21)));
                query.addBindValue(QStringLiteral("浙江 杭州"));
                query.addBindValue(int(random.bounded(0, 20000)));
                ok = query.exec();
            }
            ok = db.commit() && ok;
            if (!ok)
                std::fprintf(stderr, "filling the favourites failed: %s\n", qPrintable(query.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-fill"));
    return ok;
}

void waitForWorkers()
{
    bench::waitUntil([] { return g_window->services()->pictures().isIdle(); }, 30000);
}

void listFavouritesOnce()
{
    control<ItemListView>(*g_window, "itemTree")->clearItems();
    g_window->services()->pages().clearPageIds();
    waitForWorkers();
    control<PictureButton>(*g_window, "b_sc")->click();
}

// ---- 3. forty rows of a result page painted into an offscreen image
void BM_PaintFortyRows(benchmark::State &state)
{
    AppServices &services = *g_window->services();
    control<PictureButton>(*g_window, "xb_pagehome")->click(); // page 1 of the packaged keyword
    bench::waitUntilLoadsDone(30000);
    waitForWorkers(); // the page's pictures are in the cache now
    const int rows = services.pages().items().count();
    if (rows == 0) {
        state.SkipWithError("no result page");
        return;
    }

    // A list of the window's width tall enough to show every row.
    ItemListView tree(services, nullptr);
    tree.setAttribute(Qt::WA_DontShowOnScreen);
    tree.resize(control<ItemListView>(*g_window, "itemTree")->width(), rows * ItemRowLayout::RowHeight + 2 * tree.frameWidth());
    // The same pictures as the window's list holds, which the picture loader decoded.
    const ItemListModel &shown = *control<ItemListView>(*g_window, "itemTree")->itemModel();
    for (int i = 0; i < rows; ++i) {
        const QString id = services.pages().items().at(i).num_iid;
        tree.addItem(id);
        const int at = shown.rowOf(id);
        if (at >= 0 && shown.hasPicture(at))
            tree.itemModel()->setPicture(id, shown.data(shown.index(at), ItemListModel::PictureRole).value<QImage>());
    }
    tree.show();
    QCoreApplication::processEvents();
    QImage image(tree.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    tree.viewport()->render(&image);
    for (int i = 0; i < rows; ++i) {
        if (!tree.itemModel()->hasPicture(i)) {
            state.SkipWithError("a row did not load its picture");
            return;
        }
    }
    for (auto _ : state) {
        tree.viewport()->render(&image);
        benchmark::ClobberMemory();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_PaintFortyRows)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// ---- 4. listing the favourites and sorting them by price
void BM_ListFavourites(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // The previous listing's records are released here, as a page load
        // releases them before its own: the figure is the listing alone.
        g_window->services()->releasePage();
        control<ItemListView>(*g_window, "itemTree")->clearItems();
        waitForWorkers();
        state.ResumeTiming();
        control<PictureButton>(*g_window, "b_sc")->click();
    }
    if (control<ItemListView>(*g_window, "itemTree")->rowCount() != g_favourites)
        state.SkipWithError("not every favourite was listed");
    state.counters["rows"] = control<ItemListView>(*g_window, "itemTree")->rowCount();
}
BENCHMARK(BM_ListFavourites)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_SortFavouritesByPrice(benchmark::State &state)
{
    ItemListView &list = *control<ItemListView>(*g_window, "itemTree");
    if (list.rowCount() != g_favourites)
        listFavouritesOnce();
    for (auto _ : state) {
        state.PauseTiming();
        list.sortItems(SortByVolume, true); // an order unrelated to the price
        state.ResumeTiming();
        list.sortItems(SortByPrice, true);
    }
    // The rows must really be in price order.
    qint64 previous = std::numeric_limits<qint64>::min();
    for (int i = 0; i < list.rowCount(); ++i) {
        const Item *record = list.itemModel()->recordAt(i);
        const qint64 price = ItemListModel::wholeNumber(record ? record->price : QString());
        if (price < previous) {
            state.SkipWithError("rows not in price order");
            break;
        }
        previous = price;
    }
    state.counters["rows"] = list.rowCount();
}
BENCHMARK(BM_SortFavouritesByPrice)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);

// ---- 7. the cipher and the signing. A protected value is decrypted with the
// key schedule the settings made once; the schedule itself is timed apart.
// The GUI thread's part of remembering a page's prices: the page's 40 ids and
// prices handed to the price memory's thread. Its writes are waited for
// after the timed loop.
void BM_RecordPagePrices(benchmark::State &state)
{
    QTemporaryDir folder;
    PriceMemory memory(folder.filePath(QStringLiteral("prices.db")));
    memory.waitUntilIdle();
    QList<Item> page(40);
    for (int i = 0; i < 40; ++i) {
        page[i].num_iid = QString::number(6000000000LL + i);
        page[i].price = QString::number(10 + i) + QStringLiteral(".50");
    }
    // As the controller does after each page: the ids and prices copied out, then handed over.
    for (auto _ : state) {
        QList<PriceSighting> sightings;
        sightings.reserve(page.size());
        for (const Item &item : page)
            sightings.append({item.num_iid, item.price});
        memory.record(std::move(sightings));
    }
    memory.waitUntilIdle();
}
BENCHMARK(BM_RecordPagePrices)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_CipherKeySchedule(benchmark::State &state)
{
    CipherContext context;
    for (auto _ : state) {
        initCipher(buildCipherKey().data(), context);
        benchmark::DoNotOptimize(context.P[17]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CipherKeySchedule)->Unit(benchmark::kMicrosecond);

void BM_DecryptValue(benchmark::State &state)
{
    const AppServices &services = *g_window->services();
    for (auto _ : state)
        benchmark::DoNotOptimize(services.settings().appKey());
    if (services.settings().appKey().isEmpty())
        state.SkipWithError("the app key did not decrypt");
}
BENCHMARK(BM_DecryptValue)->Unit(benchmark::kMicrosecond);

void BM_BuildItemSearchUrl(benchmark::State &state)
{
    const QString keyword = g_window->services()->settings().keyword();
    for (auto _ : state)
        benchmark::DoNotOptimize(g_window->services()->requests().buildItemSearchUrl(QueryKeyword, keyword, QStringLiteral("0"), 1));
    if (!g_window->services()->requests().buildItemSearchUrl(QueryKeyword, keyword, QStringLiteral("0"), 1).contains(QStringLiteral("&sign=")))
        state.SkipWithError("no signed address");
}
BENCHMARK(BM_BuildItemSearchUrl)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace mirelo

using namespace mirelo;

int main(int argc, char *argv[])
{
    // Our own options are taken out before Google Benchmark reads the rest.
    QString appDir;
    std::vector<char *> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--app-dir" && i + 1 < argc)
            appDir = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--favourites" && i + 1 < argc)
            g_favourites = QByteArray(argv[++i]).toInt();
        else
            rest.push_back(argv[i]);
    }
    if (appDir.isEmpty()) {
        std::fprintf(stderr, "usage: mirelo-bench-micro --app-dir DIR [--favourites N] [benchmark flags]\n");
        return 1;
    }
    int qtArgc = 1;
    MireloApplication app(qtArgc, argv);
    app.setStyleSheet(mireloStyleSheet());

    if (!fillFavourites(QDir(appDir).filePath(QStringLiteral("data/data.db")), g_favourites))
        return 1;

    auto parts = std::make_unique<ClientParts>(AppLayout::portable(appDir));
    MainWindowOptions options;
    options.useTray = false;
    auto window = std::make_unique<MainWindow>(*parts, options);
    if (!window->isComplete()) {
        std::fprintf(stderr, "window creation failed: %s\n", qPrintable(window->creationError()));
        return 1;
    }
    window->show();
    control<QTimer>(*window, "trm_load")->stop(); // no start-up load in the middle of a measurement
    g_window = window.get();

    int benchArgc = int(rest.size());
    benchmark::Initialize(&benchArgc, rest.data());
    if (benchmark::ReportUnrecognizedArguments(benchArgc, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    waitForWorkers();
    return 0;
}
