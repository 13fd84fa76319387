// The longest stall of the GUI thread while a page loads from a slow gateway:
// a 10 ms timer ticks on the GUI thread from the search command (a real click
// on the search button) until the new rows are in the list; the figure is the
// largest gap between two ticks (or between the command and the first tick,
// or the last tick and the rows).
//
//   mirelo-bench-stall --app-dir DIR --keyword K [--runs N] [--refresh-favourites N]
//
// With --refresh-favourites the favourites table is filled with N favourites
// and their prices are refreshed through the favourites menu: a second row
// gives the longest gap while the refresh's N/10 calls go one after another.
//
// The application folder's gateway must answer slowly (mirelo-sandbox
// --delay-ms 2000), so that a load that blocks the GUI thread shows.

#include "bench_support.h"
#include "wait_for.h"

#include "app/main_window.h"
#include "app/mirelo_application.h"
#include "common/client_parts.h"
#include "common/favourites_db.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QAction>
#include <QLineEdit>
#include <QProgressDialog>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace mirelo {

namespace {

constexpr int PageItems = 40;

// N favourites with made-up ids the gateway does not hold (each call still
// answers), written before the window opens the table.
bool fillFavourites(const QString &databaseFile, int count)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("stall-fill"));
        db.setDatabaseName(databaseFile);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("DELETE FROM info"));
            db.transaction();
            query.prepare(QStringLiteral("INSERT INTO info (%1) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)")
                              .arg(QLatin1String(FavouriteColumns)));
            ok = true;
            for (int i = 0; i < count && ok; ++i) {
                const QVariantList values = {QString::number(9000000000LL + i), QStringLiteral("bench"), QStringLiteral("n"),
                                             QString(), QString(), QStringLiteral("100.00"), QStringLiteral("0"),
                                             QStringLiteral("http://127.0.0.1:9/p"), QStringLiteral("0"), 0, 1,
                                             QString(), 0};
                for (const QVariant &value : values)
                    query.addBindValue(value);
                ok = query.exec();
            }
            ok = db.commit() && ok;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("stall-fill"));
    return ok;
}

int failBench(const QString &why)
{
    std::fprintf(stderr, "mirelo-bench-stall: %s\n", why.toUtf8().constData());
    return 1;
}

// Records the largest gap between the ticks of a 10 ms timer on the GUI thread.
class StallMeter
{
public:
    StallMeter()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(10);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { mark(); });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_tick.start();
    }
    double stop()
    {
        mark();
        m_tick.stop();
        return m_longest;
    }

private:
    void mark()
    {
        const double now = bench::elapsedMs(m_clock);
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_tick;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_longest = 0;
};

} // namespace

} // namespace mirelo

using namespace mirelo;

int main(int argc, char *argv[])
{
    MireloApplication app(argc, argv);
    app.setStyleSheet(mireloStyleSheet());
    const QStringList args = app.arguments();
    const QString appDir = bench::optionValue(args, QStringLiteral("--app-dir"));
    const QString keyword = bench::optionValue(args, QStringLiteral("--keyword"));
    const int runs = bench::optionValue(args, QStringLiteral("--runs"), QStringLiteral("3")).toInt();
    const int favourites = bench::optionValue(args, QStringLiteral("--refresh-favourites"), QStringLiteral("0")).toInt();
    if (favourites > 0 && !fillFavourites(AppLayout::portable(appDir).favouritesPath(), favourites))
        return failBench(QStringLiteral("the favourites could not be written"));
    if (appDir.isEmpty() || keyword.isEmpty() || runs < 1)
        return failBench(QStringLiteral("usage: mirelo-bench-stall --app-dir DIR --keyword K [--runs N]"));

    ClientParts parts(AppLayout::portable(appDir));
    MainWindowOptions options;
    options.useTray = false;
    MainWindow window(parts, options);
    if (!window.isComplete())
        return failBench(QStringLiteral("window creation failed: ") + window.creationError());
    auto *searchBox = window.findChild<QLineEdit *>(QStringLiteral("E_Serch"));
    auto *searchButton = window.findChild<QWidget *>(QStringLiteral("b_Srech"));
    auto *list = window.findChild<QAbstractItemView *>(QStringLiteral("itemTree"));
    auto *loading = window.findChild<QWidget *>(QStringLiteral("pnl_load"));
    if (!searchBox || !searchButton || !list || !list->model() || !loading)
        return failBench(QStringLiteral("the search box, search button, item list or loading panel is missing"));
    QAbstractItemModel *rows = list->model();

    // The start-up page and categories come first, slowly.
    window.show();
    if (!bench::waitUntil([&] { return rows->rowCount() == PageItems && !loading->isVisible(); }, 60000))
        return failBench(QStringLiteral("the start-up load did not finish"));

    // A load has shown its rows once the list was emptied and refilled.
    bool emptied = false;
    QObject::connect(rows, &QAbstractItemModel::modelReset, [&] { emptied = true; });
    QObject::connect(rows, &QAbstractItemModel::rowsRemoved, [&] { emptied = true; });

    double longest = 0;
    std::vector<double> stalls;
    for (int run = 0; run < runs; ++run) {
        searchBox->setText(keyword); // typing is not timed
        emptied = false;
        StallMeter meter;
        meter.start();
        QTest::mouseClick(searchButton, Qt::LeftButton);
        const bool shown = bench::waitUntil([&] { return emptied && rows->rowCount() == PageItems; }, 60000);
        const double stall = meter.stop();
        if (!shown)
            return failBench(QStringLiteral("the search's rows did not arrive"));
        stalls.push_back(stall);
        longest = std::max(longest, stall);
        // Let the pictures of the page settle before the next run.
        QTest::qWait(500);
    }
    QStringList each;
    for (double stall : stalls)
        each << QString::number(stall, 'f', 1);
    bench::printNote(QStringLiteral("GUI-thread stall per run (ms): ") + each.join(QStringLiteral(", ")));
    bench::printResult(QStringLiteral("stall"), QStringLiteral("longest GUI-thread stall, slow page load"), longest, 0,
                       QStringLiteral("ms"), QStringLiteral("abs_max"), 50);

    if (favourites > 0) {
        auto *refresh = window.findChild<QAction *>(QStringLiteral("N_RefreshPrices"));
        if (!refresh)
            return failBench(QStringLiteral("the favourites menu has no price refresh"));
        StallMeter meter;
        meter.start();
        refresh->trigger();
        auto *progress = window.findChild<QProgressDialog *>(QStringLiteral("dlg_RefreshPrices"));
        const bool ended = progress && bench::waitUntil([&] { return !progress->isVisible(); }, 30 * 60 * 1000);
        const double stall = meter.stop();
        if (!ended)
            return failBench(QStringLiteral("the price refresh did not end"));
        bench::printResult(QStringLiteral("refresh_stall"),
                           QStringLiteral("longest GUI-thread stall, refreshing %1 favourites' prices").arg(favourites),
                           stall, 0, QStringLiteral("ms"), QStringLiteral("abs_max"), 50);
    }
    return 0;
}
