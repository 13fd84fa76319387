// The favourites store against a real SQLite file.

#include "common/app_services.h"
#include "common/favourites_db.h"
#include "common/page_loader.h"
#include "common_fixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlDriver>
#include <sqlite3.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <gtest/gtest.h>

namespace mirelo {

using namespace commontest;

namespace {

// Sets the fields that a favourite stores. The commission is fractional and the cashback whole, so
// the table shows both forms of a real written as text, 0.5 and 12.
Item sampleItem(const QString &id, const QString &title)
{
    Item record;
    record.num_iid = id;
    record.title = title;
    record.nick = "店主'nick";
    record.click_url = "http://127.0.0.1/click?id=" + id;
    record.shop_click_url = "http://127.0.0.1/shop?id=" + id;
    record.price = "12.50";
    record.commission = 0.5;
    record.pic_url = "http://127.0.0.1/pic/" + id;
    record.cashback = 12;
    record.sales_count = 3;
    record.seller_credit_score = 11;
    record.item_location = "浙江 杭州";
    record.volume = 250;
    // An image object without content, so the pointer itself is not null.
    record.picture = std::make_shared<QImage>();
    return record;
}

// Reads the table through a connection of its own, as another program would.
class TableReader
{
public:
    explicit TableReader(const QString &path)
    {
        // The connection name is fixed, so a test may have only one reader alive at a time; a
        // second would take over the name.
        m_db = QSqlDatabase::addDatabase("QSQLITE", "table-reader");
        m_db.setDatabaseName(path);
        m_db.open();
    }
    ~TableReader()
    {
        m_db.close();
        // The member still refers to the connection. Assigning an empty object drops that
        // reference, so that removeDatabase() finds the connection unused.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase("table-reader");
    }
    int count(const QString &id)
    {
        QSqlQuery query(m_db);
        query.prepare("SELECT COUNT(*) FROM info WHERE fid = ?");
        query.addBindValue(id);
        // A failed query gives -1, which keeps it apart from a count of 0.
        return query.exec() && query.next() ? query.value(0).toInt() : -1;
    }
    QSqlRecord row(const QString &id, const QString &columns)
    {
        // The column list goes into the statement as written, and its order sets the indexes the
        // caller uses on the record. An id without a row gives an empty record.
        QSqlQuery query(m_db);
        query.prepare("SELECT " + columns + " FROM info WHERE fid = ?");
        query.addBindValue(id);
        return query.exec() && query.next() ? query.record() : QSqlRecord();
    }
    bool exec(const QString &statement, const QVariantList &values = {})
    {
        QSqlQuery query(m_db);
        query.prepare(statement);
        // The values are bound in order, one for each question mark.
        for (const QVariant &value : values)
            query.addBindValue(value);
        return query.exec();
    }

private:
    QSqlDatabase m_db;
};

// SetUp() prepares the folder but makes no services. A test can thus first remove, damage or
// protect the database and then call start(), which makes the services over what it finds.
class FavouritesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.writeSkin(standardSettings());
        ASSERT_TRUE(app.createFavourites());
    }
    void start()
    {
        services = app.make();
    }
    QString dbPath() const { return app.file("data/data.db"); }

    // Declared before the services and so destroyed after them, as they refer to its skin and its
    // folder.
    TestApp app;
    std::unique_ptr<AppServices> services;
};

struct Listed
{
    QStringList rows;
    QList<QList<PictureJob>> jobLists; // the picture jobs queued, one list per listing
};

// Runs one listing and records what its hooks report, in order. The items themselves are not in
// the result; they end up in services.pages().
Listed listFavourites(AppServices &services)
{
    Listed listed;
    PageLoadHooks hooks;
    hooks.addRow = [&](const QString &id) { listed.rows.append(id); };
    hooks.jobsQueued = [&](const QList<PictureJob> &jobs) { listed.jobLists.append(jobs); };
    listFavouritesInto(services, hooks);
    return listed;
}

// Adds, removes and lists the favourite "1"; each must fail with an error
// that checkError accepts.
void expectEachOperationFails(AppServices &services, const std::function<void(const Exception &)> &checkError)
{
    // The names go into the trace, so a failed check tells which of the three operations it
    // belongs to.
    const std::pair<const char *, std::function<void()>> operations[] = {
        {"add", [&] { services.favourites().add("1"); }},
        {"remove", [&] { services.favourites().remove("1"); }},
        {"list", [&] { listFavourites(services); }},
    };
    for (const auto &[name, operation] : operations) {
        SCOPED_TRACE(name);
        try {
            operation();
            // Reached only if the operation returned without throwing. It records the failure and
            // lets the remaining operations run.
            ADD_FAILURE() << "no error";
        } catch (const Exception &error) {
            checkError(error);
        }
    }
}

} // namespace

TEST_F(FavouritesTest, AddingTwiceStoresOneRowAndTheSecondAddSaysItIsStoredAlready)
{
    start();
    // The escaped bytes are one emoji outside the basic plane, which QString holds as two units.
    // Together with both kinds of quotes it tries binding and encoding at once.
    const QString title = QString::fromUtf8("It's \"new\" 女装 \xF0\x9F\x91\x97 O'Neil");
    services->pages().items().append(sampleItem("1001", title));
    EXPECT_EQ(services->favourites().add("1001"), FavouritesStore::AddResult::Added);
    EXPECT_EQ(services->favourites().add("1001"), FavouritesStore::AddResult::StoredAlready);

    // A separate connection sees only what has been committed, so the row is checked as stored and
    // not as the store remembers it.
    TableReader table(dbPath());
    EXPECT_EQ(table.count("1001"), 1);
    // typeof() shows how SQLite holds the commission: it must be text, not a real. The indexes
    // below follow the order of this list, so that type is value 5.
    const QSqlRecord row = table.row("1001", "fTitle, fnick, fPrice, fYongjin, fFanxian, typeof(fYongjin), "
                                             "fXiaoCount, fCredit, fAddress, fVolume, fPicUrl, fClick, fShopClick");
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row.value(0).toString(), title);
    EXPECT_EQ(row.value(1).toString(), QString("店主'nick"));
    EXPECT_EQ(row.value(2).toString(), QString("12.50"));
    EXPECT_EQ(row.value(3).toString(), QString("0.5"));
    EXPECT_EQ(row.value(4).toString(), QString("12"));
    EXPECT_EQ(row.value(5).toString(), QString("text"));
    EXPECT_EQ(row.value(6).toInt(), 3);
    EXPECT_EQ(row.value(7).toInt(), 11);
    EXPECT_EQ(row.value(8).toString(), QString("浙江 杭州"));
    EXPECT_EQ(row.value(9).toInt(), 250);
    EXPECT_EQ(row.value(10).toString(), QString("http://127.0.0.1/pic/1001"));
    EXPECT_EQ(row.value(11).toString(), QString("http://127.0.0.1/click?id=1001"));
    EXPECT_EQ(row.value(12).toString(), QString("http://127.0.0.1/shop?id=1001"));
}

TEST_F(FavouritesTest, AnItemNotOnThePageIsNotStored)
{
    start();
    services->pages().items().append(sampleItem("1", "one"));
    // Ids are compared as text: "01" is not "1", although both are the same number.
    EXPECT_EQ(services->favourites().add("01"), FavouritesStore::AddResult::NotOnPage);
    TableReader table(dbPath());
    EXPECT_EQ(table.count("01"), 0);
    // The item with the similar id must not be stored in its place.
    EXPECT_EQ(table.count("1"), 0);
}

TEST_F(FavouritesTest, ListingReadsBackWhatWasStored)
{
    start();
    const QString title = QString::fromUtf8("Quote ' and emoji \xF0\x9F\x98\x80 and 中文");
    services->pages().items().append(sampleItem("2001", title));
    services->pages().items().append(sampleItem("2002", "second"));
    services->favourites().add("2001");
    services->favourites().add("2002");
    // Made a second time from the same arguments, because clearing the page removes the original.
    const Item stored = sampleItem("2001", title);
    services->pages().items().clear();

    const Listed listed = listFavourites(*services);
    EXPECT_EQ(listed.rows, QStringList({"2001", "2002"}));
    // One listing reports its picture jobs once, as a single list in the order of the rows.
    ASSERT_EQ(listed.jobLists.size(), 1);
    ASSERT_EQ(listed.jobLists[0].size(), 2);
    EXPECT_EQ(listed.jobLists[0][0].id, QString("2001"));
    EXPECT_EQ(listed.jobLists[0][1].id, QString("2002"));
    EXPECT_EQ(listed.jobLists[0][0].pic_url, stored.pic_url);
    EXPECT_EQ(services->pages().pageIds(), QStringList({"2001", "2002"}));
    ASSERT_EQ(services->pages().items().count(), 2);
    const Item &read = services->pages().items().at(0);
    EXPECT_EQ(read.num_iid, stored.num_iid);
    EXPECT_EQ(read.title, title);
    EXPECT_EQ(read.nick, stored.nick);
    EXPECT_EQ(read.click_url, stored.click_url);
    EXPECT_EQ(read.shop_click_url, stored.shop_click_url);
    EXPECT_EQ(read.price, stored.price);
    EXPECT_DOUBLE_EQ(read.commission, 0.5);
    EXPECT_EQ(read.pic_url, stored.pic_url);
    EXPECT_DOUBLE_EQ(read.cashback, 12);
    EXPECT_EQ(read.sales_count, 3);
    EXPECT_EQ(read.seller_credit_score, 11);
    EXPECT_EQ(read.item_location, stored.item_location);
    EXPECT_EQ(read.volume, 250);
    // The picture is not part of the table: a listed item has an image object, but an empty one.
    ASSERT_TRUE(read.picture);
    EXPECT_TRUE(read.picture->isNull());
}

TEST_F(FavouritesTest, StoredRealsThatDoNotReadGiveZero)
{
    start();
    {
        TableReader table(dbPath());
        // SQLite keeps a text that is no number as it is, even in an INTEGER column, so "x" really
        // lands in fXiaoCount. The columns not named stay NULL, and the row must be listed all the
        // same.
        ASSERT_TRUE(table.exec("INSERT INTO info (fid, fYongjin, fFanxian, fXiaoCount) VALUES (?, ?, ?, ?)",
                               {"9", "abc", "", "x"}));
    }
    listFavourites(*services);
    ASSERT_EQ(services->pages().items().count(), 1);
    EXPECT_EQ(services->pages().items().at(0).commission, 0);
    EXPECT_EQ(services->pages().items().at(0).cashback, 0);
    EXPECT_EQ(services->pages().items().at(0).sales_count, 0);
}

TEST_F(FavouritesTest, AnEmptyTableListsNothingButStillReplacesThePictureList)
{
    start();
    const Listed listed = listFavourites(*services);
    EXPECT_TRUE(listed.rows.isEmpty());
    // The hook is called once with an empty list, not left out, so that the receiver can drop the
    // jobs of the page before.
    ASSERT_EQ(listed.jobLists.size(), 1);
    EXPECT_TRUE(listed.jobLists[0].isEmpty());
    EXPECT_TRUE(services->pages().items().isEmpty());
}

TEST_F(FavouritesTest, RemovingDeletesTheRowAndThePageId)
{
    start();
    services->pages().items().append(sampleItem("3001", "a"));
    services->pages().items().append(sampleItem("3002", "b"));
    services->favourites().add("3001");
    services->favourites().add("3002");
    // Emptied so that the listing alone decides what is on the page and which ids it has.
    services->pages().items().clear();
    listFavourites(*services);
    ASSERT_EQ(services->pages().pageIds(), QStringList({"3001", "3002"}));

    services->favourites().remove("3001");
    EXPECT_EQ(services->pages().pageIds(), QStringList({"3002"}));
    // The items and the ids are both emptied, so the second listing can show only what is left in
    // the table.
    services->pages().items().clear();
    services->pages().clearPageIds();
    EXPECT_EQ(listFavourites(*services).rows, QStringList({"3002"}));
}

TEST_F(FavouritesTest, NoDatabaseFailsEveryOperation)
{
    // Removed before start(), because the services settle whether there are favourites when they
    // are made.
    QFile::remove(dbPath());
    start();
    EXPECT_FALSE(services->favourites().isConnected());
    ASSERT_TRUE(app.createFavourites()); // made after the start: still no favourites in this run
    services->pages().items().append(sampleItem("1", "one"));
    // Gives remove() an id to lose, so the check further down can show that a failed removal
    // leaves the page as it was.
    services->pages().setPageIds({"1"});
    expectEachOperationFails(*services, [&](const Exception &error) {
        EXPECT_EQ(error.message(), "No favourites database: " + dbPath());
    });
    EXPECT_EQ(services->pages().pageIds(), QStringList({"1"}));
    EXPECT_EQ(services->pages().items().count(), 1);
    // The page is searched before the database is needed, so an unknown id gets its usual answer
    // instead of the error.
    EXPECT_EQ(services->favourites().add("2"), FavouritesStore::AddResult::NotOnPage) << "nothing is tried";
}

TEST_F(FavouritesTest, AMissingTableFailsWithTheDatabaseMessage)
{
    {
        TableReader table(dbPath());
        // The file remains a valid database, so the failure comes from the statements and has to
        // carry SQLite's own text.
        ASSERT_TRUE(table.exec("DROP TABLE info"));
    }
    start();
    services->pages().items().append(sampleItem("1", "one"));
    services->pages().setPageIds({"1"});
    expectEachOperationFails(*services, [&](const Exception &error) {
        EXPECT_TRUE(error.message().contains("no such table")) << error.what();
    });
    // The id may leave the page only after the row has been deleted, and here the deletion failed.
    EXPECT_EQ(services->pages().pageIds(), QStringList({"1"}));
}

TEST_F(FavouritesTest, AWriteProtectedFileFailsAndLosesNothing)
{
    {
        // The row has to be stored before the protection, as nothing can be written afterwards.
        TableReader table(dbPath());
        ASSERT_TRUE(table.exec("INSERT INTO info (fid, fTitle) VALUES (?, ?)", {"1", "kept"}));
    }
    // Set before start(), so the store meets the file already protected. As a local it is undone
    // at the end of the test, before the fixture deletes the folder.
    WriteProtect guard(dbPath());
    if (!guard.active())
        GTEST_SKIP() << "the file cannot be write-protected here";
    start();
    services->pages().items().append(sampleItem("2", "new"));
    services->pages().setPageIds({"1"});
    EXPECT_THROW(services->favourites().add("2"), Exception);
    EXPECT_THROW(services->favourites().remove("1"), Exception);
    EXPECT_EQ(services->pages().pageIds(), QStringList({"1"}));

    // Reading still works under the protection, so the rows can be checked while it is in force.
    TableReader table(dbPath());
    EXPECT_EQ(table.count("1"), 1);
    EXPECT_EQ(table.count("2"), 0);
}

TEST_F(FavouritesTest, ASecondWriterIsWaitedFor)
{
    // Another program takes the write lock before the add starts and keeps it
    // until the add has been running for a while: the add must wait for the
    // lock (not fail as busy) and store its row once the other one commits.
    start();
    services->pages().items().append(sampleItem("5", "five"));
    using Clock = std::chrono::steady_clock;
    constexpr auto holdAfterTheAddStarts = std::chrono::milliseconds(500); // well inside the busy timeout
    std::atomic<bool> locked{false};
    std::atomic<bool> lockFailed{false};
    std::atomic<bool> addStarted{false};
    // Clock ticks instead of a time point, so that the value fits a plain atomic integer.
    std::atomic<Clock::rep> commitAt{0};
    std::thread other([&] {
        {
            // A Qt database connection may be used only in the thread that made it, so this thread
            // adds, uses and removes one of its own.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other-writer");
            db.setDatabaseName(dbPath());
            const bool opened = db.open();
            QSqlQuery query(db);
            // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would leave it free
            // until the first write.
            if (!opened || !query.exec("BEGIN IMMEDIATE") || !query.exec("INSERT INTO info (fid) VALUES ('other')")) {
                // Set before locked, because the test thread reads lockFailed as soon as locked
                // lets it go on.
                lockFailed = true;
                locked = true;
            } else {
                locked = true;
                // The holding time starts only when the add is announced. Otherwise a slow start
                // of the test thread could use it up before the add runs.
                while (!addStarted)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::this_thread::sleep_for(holdAfterTheAddStarts);
                // Noted before the COMMIT. If it were noted after, an add that waited properly
                // could end before the noted time and fail the comparison.
                commitAt = Clock::now().time_since_epoch().count();
                query.exec("COMMIT");
            }
            // The statement is ended and both objects leave the block before the connection is
            // removed.
            query.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase("other-writer");
    });
    while (!locked)
        std::this_thread::yield();
    if (lockFailed) {
        // Joined first because FAIL() returns at once, and destroying a thread that was not joined
        // ends the program.
        other.join();
        FAIL() << "the other writer could not take the lock";
    }

    addStarted = true; // the other writer holds the lock from here until commitAt
    // Starts as a value other than the expected one, so an add that throws cannot pass the check
    // on the result.
    FavouritesStore::AddResult added = FavouritesStore::AddResult::NotOnPage;
    // A throw is recorded without leaving the test, so the join below is still reached.
    EXPECT_NO_THROW(added = services->favourites().add("5"));
    const Clock::rep addEndedAt = Clock::now().time_since_epoch().count();
    other.join();

    EXPECT_GE(addEndedAt, commitAt.load()) << "the add ended before the lock was given up: it did not wait";
    EXPECT_EQ(added, FavouritesStore::AddResult::Added);
    TableReader table(dbPath());
    EXPECT_EQ(table.count("5"), 1);
    EXPECT_EQ(table.count("other"), 1);
}

// The store's own connection, for watching which statements it runs.
sqlite3 *storeHandle()
{
    for (const QString &name : QSqlDatabase::connectionNames()) {
        // The store's connection is recognised by the prefix of its name; the test's own
        // connections have other names.
        if (!name.startsWith(QLatin1String("mirelo-favourites-")))
            continue;
        // The false keeps database() from opening a connection that is closed.
        const QVariant handle = QSqlDatabase::database(name, false).driver()->handle();
        // Qt hands out the driver's handle in a QVariant, so its type is checked by name before
        // the cast. Without a matching connection the result is null.
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            return *static_cast<sqlite3 *const *>(handle.constData());
    }
    return nullptr;
}

TEST_F(FavouritesTest, AnotherClientStoringTheSameItemMeanwhileLeavesOneRow)
{
    // Another client on the folder stores the same item and holds its write
    // transaction open until the add begins its own: the add's first look-up
    // cannot see the row yet, so only a look-up inside the add's transaction
    // keeps the item from being stored twice.
    start();
    services->pages().items().append(sampleItem("5", "five"));
    // No row has this id, so the table stays as it is. The connection must exist now, because the
    // trace below is set on its handle.
    ASSERT_NO_THROW(services->favourites().remove("none")); // opens the store's connection
    sqlite3 *store = storeHandle();
    ASSERT_NE(store, nullptr);

    std::atomic<bool> addBegins{false};
    // SQLite calls back when a statement starts, not when it ends. The other writer is therefore
    // released even while the add's BEGIN is still waiting for the lock.
    sqlite3_trace_v2(
        store, SQLITE_TRACE_STMT,
        [](unsigned, void *context, void *, void *sql) {
            // Comparing five letters covers BEGIN with or without a further word. The lambda
            // captures nothing, as a C callback requires, so the flag arrives through the context
            // pointer.
            if (qstrncmp(static_cast<const char *>(sql), "BEGIN", 5) == 0)
                static_cast<std::atomic<bool> *>(context)->store(true);
            return 0;
        },
        &addBegins);

    std::atomic<int> otherState{0}; // 1 holding the lock, -1 failed
    std::thread other([&] {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "same-item-writer");
            db.setDatabaseName(dbPath());
            QSqlQuery query(db);
            // The row is inserted but not committed, so the add's first look-up on its own
            // connection finds nothing.
            if (!db.open() || !query.exec("BEGIN IMMEDIATE") || !query.exec("INSERT INTO info (fid) VALUES ('5')")) {
                otherState = -1;
            } else {
                otherState = 1;
                while (!addBegins)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                query.exec("COMMIT");
            }
            query.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase("same-item-writer");
    });
    while (otherState == 0)
        std::this_thread::yield();
    // The trace is also switched off on this way out, since it points at a flag that is local to
    // the test.
    if (otherState < 0) {
        other.join();
        sqlite3_trace_v2(store, 0, nullptr, nullptr);
        FAIL() << "the other client could not take the lock";
    }

    // What the add answers is left open here; the number of rows in the table decides.
    EXPECT_NO_THROW(services->favourites().add("5"));
    other.join();
    // Switched off while the flag still exists, because the connection outlives this function's
    // locals.
    sqlite3_trace_v2(store, 0, nullptr, nullptr);
    EXPECT_TRUE(addBegins) << "the add stored without a write transaction";
    TableReader table(dbPath());
    // The single row is the one from the other client. Two rows would mean that the add relied on
    // its first look-up.
    EXPECT_EQ(table.count("5"), 1);
}

TEST(FavouriteReals, GeneralDecimalText)
{
    // The text has at most 15 significant digits, so a third ends after 15 threes. Small values
    // stay decimal down to 0.00001, and 0.000001 becomes 1E-6. At the other end 123456789012345 is
    // written out with its 15 digits, while 1e15 would need 16 and becomes 1E15. The last case is
    // rounded as well: 123456789012345678 gives 1.23456789012346E17.
    const std::pair<double, const char *> cases[] = {
        {0.5, "0.5"},
        {12, "12"},
        {2.8, "2.8"},
        {28.01, "28.01"},
        {0, "0"},
        {-3.25, "-3.25"},
        {1.0 / 3.0, "0.333333333333333"},
        {0.00001, "0.00001"},
        {0.000001, "1E-6"},
        {0.0000015, "1.5E-6"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {123456789012345678.0, "1.23456789012346E17"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(favouriteRealText(value), QString(text)) << value;
}

TEST(FavouriteReals, ReadingStoredValues)
{
    // A cell can arrive as text, as a number or as null. Text that is no number, empty text and
    // null all give 0 instead of an error, so one odd cell does not stop a listing.
    const std::pair<QVariant, double> cases[] = {
        {QVariant("0.5"), 0.5}, {QVariant("12"), 12},     {QVariant("1.5E-6"), 1.5e-6},
        {QVariant("abc"), 0},   {QVariant(""), 0},        {QVariant(), 0},
        {QVariant(2.75), 2.75}, {QVariant(qlonglong(7)), 7},
    };
    for (const auto &[stored, value] : cases)
        EXPECT_DOUBLE_EQ(readFavouriteReal(stored), value) << stored.toString().toStdString();
}

} // namespace mirelo
