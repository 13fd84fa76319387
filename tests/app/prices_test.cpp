// The price memory through the real window and the sandbox: prices remembered
// from a search, the favourites' refresh against a gateway whose prices fell,
// CSV export and import through the file dialog, and a damaged memory file.

#include "window_fixture.h"

#include "app/picture_button.h"
#include "views/item_list_model.h"
#include "views/item_row_layout.h"
#include "wait_for.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QTest>
#include <algorithm>

namespace mirelo {

namespace {

// A file that cannot be opened reads as an empty array, the same as an empty file. A comparison of
// two reads therefore proves something only once one of them is known to hold content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Red pixels of the price mark in the row's mark zone, as painted.
int markPixels(ItemListView *list, int row)
{
    // Grabs the viewport, not the whole list, because visualRect() answers in viewport coordinates
    // and the zone can then index the image directly. The row has to be scrolled into view.
    const QImage shot = list->viewport()->grab().toImage();
    const QRect rowRect = list->visualRect(list->model()->index(row, 0));
    const QRect zone(rowRect.topLeft() + ItemRowLayout::PriceMark, QSize(120, 16));
    int count = 0;
    // QRect::bottom() and right() are the last row and column inside the rectangle, so <= covers
    // exactly 16 lines of 120 pixels.
    for (int y = zone.top(); y <= zone.bottom(); ++y)
        for (int x = zone.left(); x <= zone.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Red has to lead both other channels by more than 60. White, grey and black lead by 0
            // and are not counted, a pale (255, 210, 210) leads by 45 and is not either, while
            // (220, 40, 40) leads by 180 and is.
            if (c.red() - std::max(c.green(), c.blue()) > 60)
                ++count;
        }
    return count;
}

// Runs a statement on the price memory through a connection of the test's own.
bool runOnMemory(const QString &path, const QString &statement)
{
    // Declared outside the inner block so that the result outlives the connection. It stays false
    // when the file does not open as well as when the statement fails.
    bool ok = false;
    {
        // The block ends the lives of the query and the connection handle before removeDatabase(),
        // which needs that: Qt warns of a connection still in use otherwise. The connection has a
        // name of its own, so it does not replace the default one.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("memory-writer"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(statement);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("memory-writer"));
    return ok;
}

// A favourites file of count items with ids from first on, saved at 1000.00.
QByteArray favouritesCsv(qint64 first, int count)
{
    QByteArray csv = "num_iid,title,nick,price,commission,cashback,seller_credit_score,volume,item_location,pic_url,"
                     "click_url,shop_click_url\r\n";
    // Ids run from first to first + count - 1: 7000000000 with 1000 rows ends at 7000000999,
    // beyond 32 bits, hence qint64. Each row fills the twelve columns of the header, and the
    // picture address stays on the local machine.
    for (int i = 0; i < count; ++i)
        csv += QByteArray::number(first + i) + ",t,n,1000.00,0,0,1,1,l,http://127.0.0.1:9/p,c,s\r\n";
    return csv;
}

// Adds an import that takes the user's way through the menu, with the file dialog's answer
// supplied by chooseCsvFile. The ASSERT in the helper returns from the helper alone: after a
// failed load the calling test records the failure and still goes on.
class PricesTest : public WindowTest
{
protected:
    // Imports the file through the favourites menu and the file dialog.
    void importThroughMenu(const QString &path)
    {
        // The path is captured by value because the function stays in chooseCsvFile after this
        // helper has returned. A request to save gets an empty name, so the file being imported is
        // never offered as a target.
        chooseCsvFile = [path](bool save) { return save ? QString() : path; };
        chooseFromMenuBar(control<QAction>(*window, "N_Favourites"), control<QAction>(*window, "N_ImportFavourites"));
        ASSERT_TRUE(waitForLoads());
    }
};

// Two gateways take turns on one port: the first supplies the remembered price, the second a lower
// one. The checks before the switch establish that there is no mark yet, so the mark found
// afterwards can come only from the refresh.
TEST_F(PricesTest, AFavouriteThatGotCheaperIsMarkedAndTheTraySaysSoOnce)
{
    // Held by pointer so that it can be ended in the middle of the test; its port has to be free
    // before the second sandbox can listen there.
    auto first = std::make_unique<testsupport::Sandbox>();
    ASSERT_TRUE(first->isRunning());
    const quint16 port = first->port();
    useGateway(first.get());
    MainWindow &w = makeActiveWindow();
    ItemListView *list = control<ItemListView>(w, "itemTree");
    ItemListModel *model = list->itemModel();

    search(QStringLiteral("连衣裙"));
    ASSERT_GT(rowCount(), 0);
    // Id and price are taken now, while the search rows are listed; the favourites replace those
    // rows later.
    const QString id = rowIds().first();
    const QString price = model->index(0).data(ItemListModel::PriceRole).toString();
    // The page's prices reach the memory's file; the row learns its summary back.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !model->index(0).data(Qt::ToolTipRole).toString().isEmpty(); }))
        << "no summary for the row";
    QByteArray out;
    // The command line program is a second process on the same folder, so it can report only what
    // has reached the file. One line of day, tab and price is expected, with the price spelled as
    // the row has it.
    ASSERT_EQ(testsupport::runProgram(testsupport::cliBin(), {"--app-dir", appDir->path(), "prices", id}, &out), 0);
    EXPECT_EQ(QString::fromUtf8(out), QDate::currentDate().toString(Qt::ISODate) + '\t' + price + '\n');

    boxes.clear();
    clickAndWait(list->viewport(), Qt::LeftButton, {}, rowPoint(0, 620, 65));
    ASSERT_EQ(storedFavouriteIds(), QStringList{id});
    boxes.clear(); // "收藏商品成功！"
    clickAndWait(control<PictureButton>(w, "b_sc"));
    ASSERT_EQ(rowIds(), QStringList{id});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !model->index(0).data(Qt::ToolTipRole).toString().isEmpty(); }));
    EXPECT_EQ(model->index(0).data(ItemListModel::PriceMarkRole).toString(), QString()) << "not cheaper yet";
    EXPECT_EQ(markPixels(list, 0), 0);

    // The gateway comes back on the same address with every price a tenth lower.
    first.reset();
    testsupport::Sandbox shifted({"--port", QString::number(port), "--price-shift", "10"});
    ASSERT_TRUE(shifted.isRunning());
    useGateway(&shifted);
    chooseFromMenuBar(control<QAction>(w, "N_Favourites"), control<QAction>(w, "N_RefreshPrices"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.trayMessagesShown() > 0; }))
        << "boxes: " << boxes.size();
    // One favourite makes one call, and its id list is that id alone.
    const QList<RequestLine> calls = requests(QStringLiteral("taobao.taobaoke.items.detail.get"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].params.value("num_iids"), id);

    // Works in whole cents: 199.00 becomes 19900, a tenth less is 17910, and the mark reads 19.90.
    // Rounding matters, since 19.99 * 100 comes out just under 1999 in floating point and would be
    // cut to 1998.
    const qint64 cents = qRound64(price.toDouble() * 100);
    const qint64 now = qRound64(double(cents) * 90 / 100.0);
    const QString drop = QStringLiteral("降价 ¥") + QString::number((cents - now) / 100.0, 'f', 2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return model->index(0).data(ItemListModel::PriceMarkRole).toString() == drop; }))
        << model->index(0).data(ItemListModel::PriceMarkRole).toString().toStdString() << " instead of "
        << drop.toStdString();
    QTest::qWait(50); // the repaint the change asked for
    EXPECT_GT(markPixels(list, 0), 10) << "the mark is painted";
    // The cents are padded to two digits: 17910 gives "179.10" and 8905 gives "89.05", not "89.5".
    EXPECT_TRUE(model->index(0).data(ItemListModel::PriceNoteRole).toString().contains(
        QString::number(now / 100) + '.' + QString::number(now % 100).rightJustified(2, '0')));
    EXPECT_EQ(w.trayMessagesShown(), 1) << "one message for the whole refresh";
    EXPECT_TRUE(w.lastTrayMessage().startsWith(QStringLiteral("1 件"))) << w.lastTrayMessage().toStdString();
    EXPECT_FALSE(control<QProgressDialog>(w, "dlg_RefreshPrices")->isVisible());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.value(0).text.toStdString();
}

TEST_F(PricesTest, ExportImportedIntoAFreshFolderListsTheSameFavourites)
{
    MainWindow &w = makeActiveWindow();
    ItemListView *list = control<ItemListView>(w, "itemTree");
    search(QStringLiteral("连衣裙"));
    ASSERT_GE(rowCount(), 3);
    // Stores three rows, so that the later comparisons of lists check the order as well as the
    // ids.
    for (int row = 0; row < 3; ++row)
        clickAndWait(list->viewport(), Qt::LeftButton, {}, rowPoint(row, 620, 65));
    const QStringList stored = storedFavouriteIds();
    ASSERT_EQ(stored.size(), 3);

    QTemporaryDir files;
    const QString exported = files.filePath("favourites.csv");
    chooseCsvFile = [&](bool save) { return save ? exported : QString(); };
    chooseFromMenuBar(control<QAction>(w, "N_Favourites"), control<QAction>(w, "N_ExportFavourites"));
    // Read without waiting: the export has to be complete when the menu choice returns. The header
    // check below also rules out an unreadable file, which would weaken the byte comparison at the
    // end.
    const QByteArray bytes = readAll(exported);
    ASSERT_TRUE(bytes.startsWith("num_iid,title,"));

    // A fresh folder imports it.
    MainWindow &fresh = makeActiveWindow();
    ASSERT_TRUE(storedFavouriteIds().isEmpty());
    boxes.clear();
    // Saving and opening get different names, so the second export cannot overwrite the file it is
    // compared with.
    chooseCsvFile = [&](bool save) { return save ? files.filePath("again.csv") : exported; };
    chooseFromMenuBar(control<QAction>(fresh, "N_Favourites"), control<QAction>(fresh, "N_ImportFavourites"));
    ASSERT_TRUE(waitForLoads());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("已导入 3 件商品"));
    EXPECT_EQ(storedFavouriteIds(), stored);
    EXPECT_EQ(rowIds(), stored) << "the favourites are listed";
    chooseFromMenuBar(control<QAction>(fresh, "N_Favourites"), control<QAction>(fresh, "N_ExportFavourites"));
    EXPECT_EQ(readAll(files.filePath("again.csv")), bytes) << "byte for byte";

    // A bad file changes nothing and names its line.
    const QString bad = files.filePath("bad.csv");
    QFile badFile(bad);
    ASSERT_TRUE(badFile.open(QIODevice::WriteOnly));
    // Keeps the header line of the real export, then adds a good row and a row whose price is
    // "cheap". The good row comes first on purpose: were rows stored as they are read, 900001
    // would be left in the favourites.
    badFile.write(bytes.left(bytes.indexOf('\n') + 1) + "900001,t,n,1,0,0,1,1,l,p,c,s\r\n900002,t,n,cheap,0,0,1,1,l,p,c,s\r\n");
    badFile.close();
    const QByteArray database = readAll(appDir->file("data/data.db"));
    boxes.clear();
    chooseCsvFile = [&](bool) { return bad; };
    chooseFromMenuBar(control<QAction>(fresh, "N_Favourites"), control<QAction>(fresh, "N_ImportFavourites"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("第 3 行"))) << boxes[0].text.toStdString();
    EXPECT_EQ(storedFavouriteIds(), stored);
    EXPECT_EQ(readAll(appDir->file("data/data.db")), database);
}

TEST_F(PricesTest, ADamagedMemoryFileLeavesTheFavouritesWorking)
{
    MainWindow &w = makeActiveWindow();
    ItemListView *list = control<ItemListView>(w, "itemTree");
    search(QStringLiteral("连衣裙"));
    ASSERT_GT(rowCount(), 0);
    clickAndWait(list->viewport(), Qt::LeftButton, {}, rowPoint(0, 620, 65));
    const QStringList stored = storedFavouriteIds();
    ASSERT_EQ(stored.size(), 1);

    // The client ends; its memory file is damaged; it starts again on the same folder.
    endClient();
    {
        // The client has ended by now, so it no longer works with the file. 4096 bytes of 'x' lack
        // the header SQLite requires, so this is no database at all; the favourites' own
        // data/data.db is left alone.
        QFile memory(appDir->file("data/prices.db"));
        ASSERT_TRUE(memory.open(QIODevice::WriteOnly | QIODevice::Truncate));
        memory.write(QByteArray(4096, 'x'));
    }
    boxes.clear();
    MainWindowOptions options;
    options.useTray = false;
    // The window is built on a reference to the parts, so they are created first and must outlive
    // it. Replacing them here relies on endClient() having ended the earlier window.
    parts = std::make_unique<ClientParts>(AppLayout::portable(appDir->path()));
    window = std::make_unique<MainWindow>(*parts, options);
    ASSERT_TRUE(window->isComplete());
    window->show();
    control<QTimer>(*window, "trm_load")->stop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !boxes.isEmpty(); })) << "the refusal is said";
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("价格记录"))) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(appDir->file("data/prices.db"))) << boxes[0].text.toStdString();

    clickAndWait(control<PictureButton>(*window, "b_sc"));
    EXPECT_EQ(rowIds(), stored);
    // Still the one box from the start: the refusal is not repeated when the favourites are
    // listed.
    EXPECT_EQ(boxes.size(), 1) << "listing the favourites says nothing more";
}

TEST_F(PricesTest, ARowCheaperThanEveryEarlierDayIsMarkedAndForgettingClearsIt)
{
    MainWindow &w = makeActiveWindow();
    ItemListView *list = control<ItemListView>(w, "itemTree");
    ItemListModel *model = list->itemModel();
    search(QStringLiteral("连衣裙"));
    ASSERT_GT(rowCount(), 1);
    // The summary shows that today's price is in the memory, so the row inserted below becomes a
    // second day and not the only one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !model->index(1).data(Qt::ToolTipRole).toString().isEmpty(); }));
    EXPECT_EQ(model->index(1).data(ItemListModel::PriceMarkRole).toString(), QString()) << "only one day known";
    EXPECT_EQ(markPixels(list, 1), 0);

    // The memory knew the second row dearer on an earlier day.
    const QString id = rowIds()[1];
    // 99999.00 is meant to lie above any price the search brings, which makes today's the lowest
    // of the two days.
    ASSERT_TRUE(runOnMemory(appDir->file("data/prices.db"),
                            QStringLiteral("INSERT INTO prices (num_iid, day, price) VALUES ('%1', '2020-01-01', '99999.00')").arg(id)));
    keyClickAndWait(list, Qt::Key_F5);
    ASSERT_TRUE(testsupport::waitUntil([&] { return model->index(1).data(ItemListModel::PriceMarkRole).toString() == QStringLiteral("历史最低"); }));
    QTest::qWait(50);
    EXPECT_GT(markPixels(list, 1), 10) << "the mark is painted";
    // The first row had no earlier day added, so it shows that the mark depends on the row's own
    // history.
    EXPECT_EQ(model->index(0).data(ItemListModel::PriceMarkRole).toString(), QString());
    EXPECT_TRUE(model->index(1).data(Qt::ToolTipRole).toString().contains(QStringLiteral("最高 ¥99999.00（2020-01-01）")));

    chooseFromMenuBar(control<QAction>(w, "N1"), control<QAction>(w, "N_ForgetPrices"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return model->index(1).data(ItemListModel::PriceMarkRole).toString().isEmpty(); }));
    EXPECT_TRUE(model->index(1).data(Qt::ToolTipRole).toString().isEmpty());
    QByteArray out;
    // The program still succeeds but prints nothing, so the inserted day is gone along with
    // today's.
    ASSERT_EQ(testsupport::runProgram(testsupport::cliBin(), {"--app-dir", appDir->path(), "prices", id}, &out), 0);
    EXPECT_EQ(out, QByteArray()) << "forgotten";
}

TEST_F(PricesTest, AThousandFavouritesTakeAHundredCallsOneAtATimeWhileTheWindowPaints)
{
    testsupport::Sandbox slow({"--delay-ms", "15"});
    ASSERT_TRUE(slow.isRunning());
    useGateway(&slow);
    MainWindow &w = makeActiveWindow();
    QTemporaryDir files;
    QFile file(files.filePath("many.csv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(favouritesCsv(7000000000LL, 1000));
    file.close();
    importThroughMenu(file.fileName());
    ASSERT_EQ(storedFavouriteIds().size(), 1000);
    boxes.clear();
    clearRequests();

    // The window's event loop is watched while the refresh runs.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticks;
    ticks.setInterval(5);
    // restart() returns the milliseconds since the last tick and begins anew. With a tick due
    // every 5 ms, a handler that blocked the loop for 300 ms would show up as a gap of about 300.
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    QElapsedTimer took;
    took.start();
    chooseFromMenuBar(control<QAction>(w, "N_Favourites"), control<QAction>(w, "N_RefreshPrices"));
    auto *progress = control<QProgressDialog>(w, "dlg_RefreshPrices");
    ASSERT_TRUE(progress->isVisible());
    sinceTick.start();
    ticks.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !progress->isVisible(); }, 60000));
    ticks.stop();
    const qint64 elapsed = took.elapsed();

    const QList<RequestLine> calls = requests(QStringLiteral("taobao.taobaoke.items.detail.get"));
    ASSERT_EQ(calls.size(), 100);
    // 100 calls of 10 ids are 1000 places; 1000 different ids in the set mean that none was asked
    // for twice or left out.
    QSet<QString> asked;
    for (const RequestLine &call : calls) {
        const QStringList ids = call.params.value("num_iids").split(',');
        EXPECT_EQ(ids.size(), 10);
        for (const QString &id : ids)
            asked.insert(id);
    }
    EXPECT_EQ(asked.size(), 1000);
    // Each answer is held back 15 ms, so calls made in turn need at least 1500 ms; overlapping
    // ones could finish sooner.
    EXPECT_GE(elapsed, 100 * 15) << "the calls wait for each other";
    EXPECT_LT(longestGap, 250) << "the window kept its event loop turning";
    EXPECT_EQ(w.trayMessagesShown(), 0) << "nothing got cheaper: the ids are unknown to the gateway";
    // Listed since the import, the favourites the gateway does not know are marked gone, not removed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowCount() == 1000 && control<ItemListView>(w, "itemTree")->itemModel()->index(999).data(ItemListModel::PriceMarkRole).toString() == QStringLiteral("已下架"); }));
    EXPECT_EQ(storedFavouriteIds().size(), 1000);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(PricesTest, StopEndsTheRefreshAfterTheCallUnderWay)
{
    // 200 favourites at ten a call are 20 calls, about 6 seconds at this delay, which leaves time
    // to press the button after the first.
    testsupport::Sandbox slow({"--delay-ms", "300"});
    ASSERT_TRUE(slow.isRunning());
    useGateway(&slow);
    MainWindow &w = makeActiveWindow();
    QTemporaryDir files;
    QFile file(files.filePath("some.csv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(favouritesCsv(8000000000LL, 200));
    file.close();
    importThroughMenu(file.fileName());
    clearRequests();
    chooseFromMenuBar(control<QAction>(w, "N_Favourites"), control<QAction>(w, "N_RefreshPrices"));
    auto *progress = control<QProgressDialog>(w, "dlg_RefreshPrices");
    ASSERT_TRUE(testsupport::waitUntil([&] { return progress->value() >= 1; })) << "the first call did not end";
    QPushButton *stop = progress->findChild<QPushButton *>();
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(), QStringLiteral("停止"));
    QTest::mouseClick(stop, Qt::LeftButton);
    // The 19 calls left would take about 5.7 seconds, so a refresh that ignored the button would
    // run past this limit of 5.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !progress->isVisible(); }, 5000));
    QTest::qWait(700); // a call that went on would be logged by now
    const int made = int(requests(QStringLiteral("taobao.taobaoke.items.detail.get")).size());
    EXPECT_GE(made, 1);
    // Allows for the call that ended, the one under way at the click, and one more that began
    // between the progress check and the click.
    EXPECT_LE(made, 3) << "20 calls were to come";
}

} // namespace

} // namespace mirelo
