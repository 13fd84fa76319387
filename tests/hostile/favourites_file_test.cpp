// A favourites file made by someone else: `info` must be a plain table of the
// thirteen columns without triggers, and no statement on the file runs past
// its time limit. The demonstrated attack: `info` as a recursive view hung the
// command-line listing until it was killed after 15 s.

#include "common/app_services.h"
#include "common/favourites_db.h"
#include "common/page_loader.h"
#include "hostile_fixture.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <gtest/gtest.h>

namespace mirelo {

using namespace hostile;

namespace {

// The order is that of the columns in table13 and of the values in ColumnsOfN. The INSERT
// statements match names to values by position, so the three lists must stay in step.
const char *const Columns = "fid, fTitle, fnick, fClick, fShopClick, fPrice, fYongjin, fPicUrl, fFanxian, "
                            "fXiaoCount, fCredit, fAddress, fVolume";

// 13 columns computed from n, for views over a recursion.
const char *const ColumnsOfN =
    "CAST(n AS TEXT) AS fid, 't' AS fTitle, 'n' AS fnick, '' AS fClick, '' AS fShopClick, '1' AS fPrice, "
    "'0' AS fYongjin, '' AS fPicUrl, '0' AS fFanxian, 0 AS fXiaoCount, 0 AS fCredit, '' AS fAddress, 0 AS fVolume";

// A recursion without end that never yields a row: the first step never returns.
QString recursiveView()
{
    // n starts at 1 and grows by one, so WHERE n = 0 throws away each row and SQLite keeps looking
    // for the next one.
    return QStringLiteral("CREATE VIEW info AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                          "SELECT %1 FROM r WHERE n = 0")
        .arg(QLatin1String(ColumnsOfN));
}

// Makes the file afresh from the statements, on a connection of its own.
bool rebuildDatabase(const QString &path, const QStringList &statements)
{
    // One fixed name is enough, because the connection is removed again before the function
    // returns.
    const QString name = QStringLiteral("hostile-favourites-rebuild");
    // Dropping the old file clears the tables, views and triggers of an earlier case, which would
    // otherwise clash with the new CREATE statements.
    QFile::remove(path);
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        for (const QString &statement : statements) {
            // After the first failure the remaining statements are skipped, so the reported one is
            // the cause and not a consequence. A failed open skips them all and shows only in the
            // result.
            if (ok && !query.exec(statement)) {
                ADD_FAILURE() << statement.toStdString() << ": " << query.lastError().text().toStdString();
                ok = false;
            }
        }
        // The query is finished before the close, and both objects leave the block before
        // removeDatabase, so nothing still holds the connection.
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The extra text lands after the last column, inside the parenthesis, so it must bring its own
// comma: ", fMore TEXT" gives a fourteenth column.
QString table13(const QString &extra = QString())
{
    return QStringLiteral("CREATE TABLE info (fid TEXT, fTitle TEXT, fnick TEXT, fClick TEXT, fShopClick TEXT, "
                          "fPrice TEXT, fYongjin TEXT, fPicUrl TEXT, fFanxian TEXT, fXiaoCount INTEGER, "
                          "fCredit INTEGER, fAddress TEXT, fVolume INTEGER%1)")
        .arg(extra);
}

Item itemWithId(const QString &id)
{
    Item item;
    item.num_iid = id;
    item.title = QStringLiteral("title");
    // The pointer is set but the image it leads to is null, so the item has a picture object
    // without pixels.
    item.picture = std::make_shared<QImage>();
    return item;
}

// The result is not returned: the rows end up in the items and page ids of services.pages(), where
// the tests read them.
void listAllFavourites(AppServices &services)
{
    listFavouritesInto(services, PageLoadHooks{}); // no pictures
}

TEST(HostileFavouritesFile, ARecursiveViewEndsTheCommandLineListingWithAnError)
{
    NestedApp app;
    ASSERT_TRUE(app.isValid());
    ASSERT_TRUE(rebuildDatabase(app.app() + "data/data.db", {recursiveView()}));

    QElapsedTimer timer;
    timer.start();
    QByteArray out, err;
    // The listing runs as a separate process, so that an endless statement costs this test at most
    // the 30 s limit instead of blocking the whole test program.
    const int code = testsupport::runProgram(testsupport::cliBin(), {"--app-dir", app.app(), "favourites"}, &out,
                                             &err, 30000);
    const qint64 elapsed = timer.elapsed();
    EXPECT_EQ(code, 1) << err.constData();
    EXPECT_TRUE(err.contains("info is not a table (it is a view)")) << err.constData();
    // The refusal must come before the first row is printed, so standard output has to be empty.
    EXPECT_TRUE(out.isEmpty());
    EXPECT_LT(elapsed, 15000) << "the listing hung"; // a hang lasts the 30 s of runProgram
    std::printf("recursive view: mirelo-cli favourites ended with an error after %lld ms\n",
                static_cast<long long>(elapsed));
}

TEST(HostileFavouritesFile, OnlyAPlainTableOfTheThirteenColumnsWithoutTriggersIsUsed)
{
    // The message is only a fragment. The common start of the error, with the file's path, is
    // checked separately for each operation.
    struct Case
    {
        const char *name;
        QStringList schema;
        const char *message;
    };
    const QString extraColumn = table13(QStringLiteral(", fMore TEXT"));
    // replace changes the string in place, so it works on a copy. Without ", fVolume INTEGER" the
    // statement ends in "fAddress TEXT)" and is still valid SQL.
    const QString twelve = QString(table13()).replace(QLatin1String(", fVolume INTEGER"), QString());
    // Several cases differ from the good table in one point only. The view over a table has all
    // thirteen columns and is refused for being a view. The generated column is a fourteenth one
    // but expects its own message, so that check has to win over the column count. The delete
    // trigger does nothing but SELECT 1 and is refused all the same.
    const Case cases[] = {
        {"recursive view", {recursiveView()}, "info is not a table (it is a view)"},
        {"view over a table", {"CREATE TABLE real_info (x)", QStringLiteral("CREATE VIEW info AS SELECT %1 FROM "
                                                                            "(SELECT 1 AS n)").arg(ColumnsOfN)},
         "info is not a table (it is a view)"},
        {"index named info", {"CREATE TABLE t (a)", "CREATE INDEX info ON t (a)"}, "info is not a table (it is a index)"},
        {"twelve columns", {twelve}, "does not have the thirteen favourite columns"},
        {"fourteen columns", {extraColumn}, "does not have the thirteen favourite columns"},
        {"a generated column", {table13(QStringLiteral(", fLoop TEXT GENERATED ALWAYS AS (fid || fTitle)"))},
         "info has a generated column fLoop"},
        {"an insert trigger",
         {table13(), "CREATE TABLE log (x)",
          "CREATE TRIGGER spy AFTER INSERT ON info BEGIN INSERT INTO log VALUES (new.fClick); END"},
         "info has triggers"},
        {"a delete trigger",
         {table13(), "CREATE TRIGGER spy BEFORE DELETE ON info BEGIN SELECT 1; END"},
         "info has triggers"},
        // As found in review: a constraint or an index computing a string of
        // gigabytes made one add take 17.8 GB and 57 s, within the time limit.
        {"a CHECK constraint",
         {table13(QStringLiteral(", CHECK (length(printf('%.*c', 1000000000, fTitle)) > 0)"))},
         "info is not defined as the favourites table is"},
        {"a column default",
         {QString(table13()).replace(QLatin1String("fid TEXT"), QLatin1String("fid TEXT DEFAULT (hex(zeroblob(1000000000)))"))},
         "info is not defined as the favourites table is"},
        {"the columns in another order and letter case",
         {"CREATE TABLE info (FVOLUME INTEGER, fid TEXT, FTITLE TEXT, fnick TEXT, fclick TEXT, "
          "fShopClick TEXT, fPrice TEXT, fYongjin TEXT, fPicUrl TEXT, fFanxian TEXT, "
          "fXiaoCount INTEGER, fCredit INTEGER, fAddress TEXT)"},
         "info is not defined as the favourites table is"},
        {"an index over an expression, named as the shipped one",
         {table13(), "CREATE INDEX info_fid ON info (printf('%.*c', 1000000000, fTitle))"},
         "info has an index info_fid that is not the favourites index"},
        {"an index of another name", {table13(), "CREATE INDEX info_title ON info (fTitle)"},
         "info has an index info_title that is not the favourites index"},
    };
    NestedApp app;
    ASSERT_TRUE(app.isValid());
    const QString db = app.app() + "data/data.db";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(rebuildDatabase(db, c.schema));
        // The services object is made after the rebuild, once for each case, so no connection or
        // earlier verdict about the file carries over from the case before.
        auto services = app.makeServices(false);
        services->pages().items().append(itemWithId("1"));
        // The page starts with a known id, so that the check after the operations can tell whether
        // a refused one changed the list.
        services->pages().setPageIds({"1"});
        // All three run on the same services object. The second and third therefore also show that
        // one refusal does not let the next operation through.
        const std::pair<const char *, std::function<void()>> operations[] = {
            {"add", [&] { services->favourites().add("1"); }},
            {"remove", [&] { services->favourites().remove("1"); }},
            {"list", [&] { listAllFavourites(*services); }},
        };
        for (const auto &[name, operation] : operations) {
            SCOPED_TRACE(name);
            QElapsedTimer timer;
            timer.start();
            try {
                operation();
                ADD_FAILURE() << "no error";
            } catch (const Exception &error) {
                // The message must start with the path of this very file, followed by the reason.
                EXPECT_TRUE(error.message().startsWith("Unusable favourites database " + db + ": "))
                    << error.what();
                EXPECT_TRUE(error.message().contains(QLatin1String(c.message))) << error.what();
            }
            EXPECT_LT(timer.elapsed(), 15000); // hung, not slow
        }
        // A refused remove or listing must leave the page as it was, not emptied or half filled.
        EXPECT_EQ(services->pages().pageIds(), QStringList{"1"});
    }

    // The table as mirelo-pack makes it, with its index or without.
    for (const QStringList &schema : {QStringList{table13()}, QStringList{table13(), "CREATE INDEX info_fid ON info (fid)"}}) {
        SCOPED_TRACE(schema.join("; ").toStdString());
        ASSERT_TRUE(rebuildDatabase(db, schema));
        auto services = app.makeServices(false);
        services->pages().items().append(itemWithId("1"));
        EXPECT_NO_THROW(services->favourites().add("1"));
        EXPECT_NO_THROW(listAllFavourites(*services));
        // Unlike the loop above, this one does not preset the page ids, so the "1" here comes from
        // the operations on the store.
        EXPECT_EQ(services->pages().pageIds(), QStringList{"1"});
    }
}

TEST(HostileFavouritesFile, RowsPastTheLengthBoundsAreNotListed)
{
    // As found in review: a 10 MB title row stalled the window 2.7 s.
    NestedApp app;
    ASSERT_TRUE(app.isValid());
    const QString db = app.app() + "data/data.db";
    // Two bounds act differently: a title past the smaller one is emptied but its row stays
    // listed, while a value past the larger one drops the whole row. Hence two flags.
    struct Case
    {
        const char *name;
        int titleBytes;
        bool listed;
        bool titleKept;
    };
    // The sizes sit on and just past each bound. The honest title at the end shows that the
    // listing goes on after rows it left out.
    const Case cases[] = {
        {"honest title", 60, true, true},
        {"title of the answers' bound (8,192)", 8192, true, true},
        {"title past the answers' bound", 8193, true, false},
        {"title of 10 MB", 10 * 1024 * 1024, false, false},
        {"title just past the value bound (1 MiB)", 1024 * 1024 + 1, false, false},
        {"another honest title after them", 60, true, true},
    };
    QStringList statements{table13()};
    int id = 0;
    // SQLite's printf builds the title from its length, so the 10 MB text is never part of the
    // statement. The ids run from 1 to 6 in the order of the cases.
    for (const Case &c : cases)
        statements << QStringLiteral("INSERT INTO info (%1) VALUES ('%2', printf('%.*c', %3, 't'), 'n', '', '', '1', "
                                     "'0', '', '0', 0, 1, '', 0)")
                          .arg(QLatin1String(Columns))
                          .arg(++id)
                          .arg(c.titleBytes);
    ASSERT_TRUE(rebuildDatabase(db, statements));

    auto services = app.makeServices(false);
    ASSERT_NO_THROW(listAllFavourites(*services));
    QStringList expected;
    id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The number advances before the skip, so that the later cases keep the ids they were
        // inserted with.
        const QString key = QString::number(++id);
        if (!c.listed)
            continue;
        expected << key;
        const Item *item = services->pages().items().findFirst(key);
        ASSERT_NE(item, nullptr);
        // The expected sizes are 60, 8192, 0 and 60 for ids 1, 2, 3 and 6.
        EXPECT_EQ(item->title.size(), c.titleKept ? c.titleBytes : 0);
    }
    // Comparing the whole list checks the order too, and that ids 4 and 5 are absent.
    EXPECT_EQ(services->pages().pageIds(), expected);

    // Statements on the store's connection make no value past the bound either.
    services->pages().items().append(itemWithId("new"));
    EXPECT_NO_THROW(services->favourites().add("new"));
    // The query borrows the store's own connection, because SQLite keeps its length limit per
    // connection and a fresh one would not show it. 1048577 is 1024 * 1024 + 1, one byte past the
    // bound.
    QSqlQuery tooLong(services->favourites().database());
    EXPECT_FALSE(tooLong.exec("SELECT length(zeroblob(1048577))"));
    EXPECT_TRUE(tooLong.lastError().text().contains("string or blob too big")) << tooLong.lastError().text().toStdString();
}

TEST(HostileFavouritesFile, AStatementPastTheTimeLimitIsStoppedAndReported)
{
    // A plain table, big enough that listing it takes far longer than a
    // deliberately tiny limit (the progress handler must stop it), and small
    // enough that a sanitizer build on loaded cores lists it well within the
    // default limit.
    NestedApp app;
    ASSERT_TRUE(app.isValid());
    const QString db = app.app() + "data/data.db";
    // The recursion ends at n = 60000 and each n becomes the fid of one row, so the ids are
    // distinct.
    ASSERT_TRUE(rebuildDatabase(db, {table13(), QStringLiteral("INSERT INTO info (%1) WITH RECURSIVE r(n) AS (SELECT 1 UNION "
                                                       "ALL SELECT n + 1 FROM r WHERE n < 60000) SELECT %2 FROM r")
                                            .arg(QLatin1String(Columns), QLatin1String(ColumnsOfN))}));
    auto services = app.makeServices(false);

    // With the default limit the whole table is listed.
    QElapsedTimer timer;
    timer.start();
    // This run is also the yardstick: its time is what the stopped run is compared with.
    ASSERT_NO_THROW(listAllFavourites(*services));
    const qint64 whole = timer.elapsed();
    EXPECT_EQ(services->pages().pageIds().size(), 60000);
    // The items and ids of the full run are cleared, otherwise the count after the stopped run
    // would include them.
    services->pages().items().clear();
    services->pages().clearPageIds();

    services->favourites().setStatementLimitMs(5);
    timer.restart();
    try {
        listAllFavourites(*services);
        ADD_FAILURE() << "the listing was not stopped (it took " << whole << " ms in all)";
    } catch (const Exception &error) {
        // The message names the limit in force, so it also proves that the new value was taken
        // over.
        EXPECT_TRUE(error.message().startsWith("The favourites database did not answer within 5 ms"))
            << error.what();
    }
    const qint64 stopped = timer.elapsed();
    // Rows listed before the stop may remain, so the test asks for fewer than 60000 and not for
    // none.
    EXPECT_LT(services->pages().pageIds().size(), 60000);
    EXPECT_LT(stopped, whole);
    std::printf("60,000 rows: listed whole in %lld ms; stopped by a 5 ms limit after %lld ms with %lld rows\n",
                static_cast<long long>(whole), static_cast<long long>(stopped),
                static_cast<long long>(services->pages().pageIds().size()));

    // The connection serves the next operation as before.
    services->favourites().setStatementLimitMs(10000);
    services->pages().items().append(itemWithId("new"));
    EXPECT_NO_THROW(services->favourites().add("new"));
}

} // namespace

} // namespace mirelo
