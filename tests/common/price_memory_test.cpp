// The price memory against a real SQLite file: one row per item and day, the
// summaries the rows show, the bound, hostile files and the thread that writes.

#include "common/price_memory.h"
#include "common/price_memory_file.h"
#include "common/private_files.h"
#include "wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

namespace mirelo {

namespace {

// Three consecutive days in ascending order. Most tests pass them in or set them as the memory's
// day, so the expected texts can spell out dates such as 2026-03-01 whatever day the tests run on.
const QDate Day1(2026, 3, 1);
const QDate Day2(2026, 3, 2);
const QDate Day3(2026, 3, 3);

// Runs statements on the file through a connection of the test's own.
bool runSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, so it is closed on this path
        // too; closing a null handle does nothing.
        sqlite3_close(db);
        return false;
    }
    // sqlite3_exec runs all statements in the text, separated by semicolons, and stops at the
    // first error. A drop followed by a create therefore fits in one call.
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

qint64 countRows(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_stmt *statement = nullptr;
    // Stays -1 when the statement cannot be prepared or yields no row, so a failed query is not
    // mistaken for an empty table, which counts 0.
    qint64 count = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int64(statement, 0);
    // The statement goes before the connection, because sqlite3_close refuses to close while a
    // statement is still alive. Finalizing a null statement is harmless.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

// Turns a history into one text per day, ISO date, tab and price, so a single comparison checks
// the days, the prices as spelled and their order.
QStringList historyLines(PriceMemoryFile &file, const QString &id)
{
    QStringList lines;
    for (const PriceDay &day : file.history(id))
        lines << day.day.toString(Qt::ISODate) + '\t' + day.price;
    return lines;
}

// GoogleTest builds a new fixture for each test, so each has a temporary directory of its own and
// starts without a prices.db.
class PriceMemoryFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path() const { return m_dir.filePath("prices.db"); }
    QTemporaryDir m_dir;
};

TEST_F(PriceMemoryFileTest, OneRowPerItemAndDayTheLastSightingStands)
{
    PriceMemoryFile file(path());
    file.open();
    file.record({{"101", "20.00"}, {"102", "5.50"}}, Day1);
    file.record({{"101", "18.00"}}, Day1); // later the same day
    // Only the first pair counts: "abc" is no number and the last pair has an empty item id. This
    // call adds a single row.
    file.record({{"101", "19.00"}, {"102", "abc"}, {"", "3"}}, Day2);
    EXPECT_EQ(historyLines(file, "101"), (QStringList{"2026-03-01\t18.00", "2026-03-02\t19.00"}));
    EXPECT_EQ(historyLines(file, "102"), (QStringList{"2026-03-01\t5.50"})) << "a price that is not a number is not kept";
    // Item 101 has two days and item 102 one, which makes three. The second count comes through a
    // separate connection, so it shows what other readers of the file see.
    EXPECT_EQ(file.rowCount(), 3);
    EXPECT_EQ(countRows(path(), "SELECT COUNT(*) FROM prices"), 3);

    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries; what is left must be read and
    // write for the owner and nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    file.close();
    // The header's read and write versions are 2 in write-ahead-log mode.
    QFile header(path());
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    // Of the 20 bytes read, mid(18, 2) takes the last two, offsets 18 and 19 counted from 0. The
    // length is given with the expected bytes, so they are compared as raw data and not as text.
    EXPECT_EQ(header.read(20).mid(18, 2), QByteArray("\x02\x02", 2));
    PriceMemoryFile again(path());
    again.open(false);
    EXPECT_EQ(historyLines(again, "101").size(), 2) << "kept across openings";
}

TEST_F(PriceMemoryFileTest, SummariesTellLowestHighestAndANewLow)
{
    struct Case
    {
        const char *name;
        // Oldest day first. The expected prices below are texts, so the spelling of the sighting
        // that was picked is checked along with its value.
        QList<PriceDay> days;
        const char *lowest, *lowestDay, *highest, *highestDay, *last;
        bool newLow;
    };
    // Equal prices keep the earlier day: "10" on Day2 does not displace "10.00" of Day1, though it
    // is the last price. In the final case a comparison of texts would put "10.00" before "9.00"
    // and name the wrong lowest day.
    const Case cases[] = {
        {"one day", {{Day1, "10.00"}}, "10.00", "2026-03-01", "10.00", "2026-03-01", "10.00", false},
        {"cheaper than every earlier day", {{Day1, "10.00"}, {Day2, "12.00"}, {Day3, "9.99"}}, "9.99", "2026-03-03",
         "12.00", "2026-03-02", "9.99", true},
        {"as low as before is no new low", {{Day1, "10.00"}, {Day2, "10"}}, "10.00", "2026-03-01", "10.00",
         "2026-03-01", "10", false},
        {"dearer again", {{Day1, "8"}, {Day2, "7"}, {Day3, "7.5"}}, "7", "2026-03-02", "8", "2026-03-01", "7.5", false},
        {"numbers, not texts", {{Day1, "9.00"}, {Day2, "10.00"}, {Day3, "100.00"}}, "9.00", "2026-03-01", "100.00",
         "2026-03-03", "100.00", false},
    };
    for (const Case &c : cases) {
        const PriceSummary summary = summarizePrices("7", c.days);
        EXPECT_EQ(summary.lowestPrice, QString(c.lowest)) << c.name;
        EXPECT_EQ(summary.lowestDay.toString(Qt::ISODate), QString(c.lowestDay)) << c.name;
        EXPECT_EQ(summary.highestPrice, QString(c.highest)) << c.name;
        EXPECT_EQ(summary.highestDay.toString(Qt::ISODate), QString(c.highestDay)) << c.name;
        EXPECT_EQ(summary.lastPrice, QString(c.last)) << c.name;
        EXPECT_EQ(summary.belowEarlierLowest, c.newLow) << c.name;
    }
    // Without any day there is nothing to summarize, and known() is how a caller tells this from a
    // real summary.
    EXPECT_FALSE(summarizePrices("7", {}).known());
}

TEST_F(PriceMemoryFileTest, RecordReturnsTheSummariesAndClearsGone)
{
    PriceMemoryFile file(path());
    file.open();
    file.record({{"5", "30"}}, Day1);
    file.markGone({"5"}, Day2);
    // Item 6 was never recorded, yet it gets its own place in the answer, in the order asked.
    // Callers can match results to ids by position.
    QList<PriceSummary> summaries = file.summaries({"5", "6"});
    ASSERT_EQ(summaries.size(), 2);
    EXPECT_TRUE(summaries[0].gone);
    EXPECT_EQ(summaries[0].goneDay, Day2);
    EXPECT_FALSE(summaries[1].known());
    // Recording answers with the summaries of the items handed in. The 25 is below the 30 of Day1,
    // so this sighting both ends the gone mark and counts as a new low.
    summaries = file.record({{"5", "25"}}, Day3);
    ASSERT_EQ(summaries.size(), 1);
    EXPECT_FALSE(summaries[0].gone) << "seen again: no longer gone";
    EXPECT_TRUE(summaries[0].belowEarlierLowest);
    EXPECT_EQ(historyLines(file, "5").size(), 2) << "a gone item keeps its days";
}

TEST_F(PriceMemoryFileTest, TheOldestDaysGoPastTheBound)
{
    PriceMemoryFile file(path());
    file.open();
    file.setRowLimit(5);
    file.record({{"1", "1"}, {"2", "1"}}, Day1);
    file.record({{"1", "2"}, {"2", "2"}}, Day2);
    file.record({{"1", "3"}, {"2", "3"}}, Day3); // six rows: day 1 goes
    // Days go whole: removing one row would already meet the limit of 5, but both rows of Day1
    // leave and four remain.
    EXPECT_EQ(file.rowCount(), 4);
    EXPECT_EQ(historyLines(file, "1"), (QStringList{"2026-03-02\t2", "2026-03-03\t3"}));
    // One day alone over the bound: its first rows go.
    file.setRowLimit(3);
    // Even with all earlier days gone, the four rows of this day are one over the limit of 3. One
    // of them has to go, and item 6, handed in last, must survive.
    file.record({{"3", "1"}, {"4", "1"}, {"5", "1"}, {"6", "1"}}, Day3.addDays(1));
    EXPECT_EQ(file.rowCount(), 3);
    EXPECT_EQ(countRows(path(), "SELECT COUNT(*) FROM prices"), 3);
    EXPECT_TRUE(file.history("6").size() == 1);
}

TEST_F(PriceMemoryFileTest, AHostileOrBrokenFileIsRefused)
{
    struct Case
    {
        const char *name;
        const char *sql; // run on a memory made first; nullptr: garbage bytes instead
    };
    // Each statement leaves a readable SQLite file whose schema differs from the one
    // PriceMemoryFile has just made; the last case is no SQLite file at all.
    const Case cases[] = {
        {"a trigger", "CREATE TRIGGER t AFTER INSERT ON prices BEGIN DELETE FROM gone; END"},
        {"a view", "CREATE VIEW v AS SELECT 1"},
        {"an index of its own", "CREATE INDEX p2 ON prices (price)"},
        {"a changed table", "DROP TABLE gone; CREATE TABLE gone (num_iid TEXT PRIMARY KEY, day TEXT NOT NULL "
                            "CHECK (length(day) > 0))"},
        {"no gone table", "DROP TABLE gone"},
        {"not a database", nullptr},
    };
    for (const Case &c : cases) {
        QFile::remove(path());
        // The side files go together with the database. A write-ahead log left from the previous
        // case would otherwise lie beside a new file it does not belong to.
        QFile::remove(path() + "-wal");
        QFile::remove(path() + "-shm");
        if (c.sql) {
            {
                // The inner block ends this object's life before a second connection alters the
                // schema.
                PriceMemoryFile made(path());
                made.open();
            }
            ASSERT_TRUE(runSql(path(), c.sql)) << c.name;
        } else {
            QFile garbage(path());
            ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
            garbage.write(QByteArray(8192, 'x'));
        }
        PriceMemoryFile file(path());
        try {
            file.open();
            // Reached only if open accepted the file. The failure is noted without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": opened";
        } catch (const Exception &error) {
            EXPECT_TRUE(error.message().contains(path())) << c.name << ": " << error.message().toStdString();
        }
        // A refused open must not leave the object half open.
        EXPECT_FALSE(file.isOpen()) << c.name;
    }
}

TEST_F(PriceMemoryFileTest, ALinkIsNeverFollowedAndForgetRemovesOnlyTheLink)
{
    const QString target = m_dir.filePath("elsewhere.db");
    {
        QFile other(target);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("not yours");
    }
    ASSERT_TRUE(QFile::link(target, path()));
    PriceMemoryFile file(path());
    EXPECT_THROW(file.open(), PrivateFiles::Refused);
    // Forgetting has to work although open has just thrown. It frees the name by removing the
    // link, and the target's content is checked afterwards.
    file.forgetAll();
    EXPECT_FALSE(QFileInfo(path()).isSymLink());
    QFile other(target);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), QByteArray("not yours"));

    // A link at the write-ahead log's name is refused too.
    ASSERT_TRUE(QFile::link(target, path() + "-wal"));
    // The main name is free by now, so the link at the log's name is the only reason left to
    // refuse. New rows go to that log first, and following the link would put them into the
    // target.
    EXPECT_THROW(file.open(), PrivateFiles::Refused);
}

TEST_F(PriceMemoryFileTest, ForgetAllStartsEmpty)
{
    PriceMemoryFile file(path());
    file.open();
    file.record({{"1", "1"}}, Day1);
    // Called while the file is open. The same object must then accept a plain open and find an
    // empty history.
    file.forgetAll();
    EXPECT_FALSE(QFile::exists(path()));
    file.open();
    EXPECT_TRUE(file.history("1").isEmpty());
}

// ---- the thread that writes

TEST_F(PriceMemoryFileTest, TheMemoryWritesOffTheCallersThreadAndKeepsSummaries)
{
    PriceMemory memory(path());
    memory.setDayClock([] { return Day1; });
    int changed = 0;
    QObject::connect(&memory, &PriceMemory::summariesChanged, [&changed] { ++changed; });
    QList<PriceSighting> page;
    // Items 1000 to 1039 cost 10.00 to 49.00, so the last one, 1039, is expected at 49.00.
    for (int i = 0; i < 40; ++i)
        page.append({QString::number(1000 + i), QString::number(10 + i) + ".00"});
    memory.record(page);
    // The write happens on another thread, so the summary is not there when record returns. A null
    // pointer means that none is known yet.
    ASSERT_TRUE(testsupport::waitUntil([&] { return memory.summary("1039") != nullptr; }))
        << "summaries changed " << changed << " times";
    EXPECT_EQ(memory.summary("1039")->lastPrice, "49.00");
    EXPECT_FALSE(memory.summary("1039")->belowEarlierLowest);

    memory.setDayClock([] { return Day2; });
    memory.record({{"1039", "48.00"}});
    // A summary from Day1 already exists, so waiting for a non-null pointer would end at once. The
    // last day shows that the second sighting has arrived.
    ASSERT_TRUE(testsupport::waitUntil([&] { return memory.summary("1039")->lastDay == Day2; }));
    EXPECT_TRUE(memory.summary("1039")->belowEarlierLowest);
    EXPECT_EQ(memory.summary("1039")->highestPrice, "49.00");
    // Forty rows for Day1 and one for Day2.
    EXPECT_EQ(countRows(path(), "SELECT COUNT(*) FROM prices"), 41);
}

TEST_F(PriceMemoryFileTest, ADamagedFileIsReportedAndForgettingItStartsAnew)
{
    {
        QFile garbage(path());
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, '\x7f'));
    }
    PriceMemory memory(path());
    int failed = 0, forgotten = 0;
    QObject::connect(&memory, &PriceMemory::failed, [&failed] { ++failed; });
    QObject::connect(&memory, &PriceMemory::forgotten, [&forgotten] { ++forgotten; });
    // No call has been made on the memory yet: creating it is enough to have the file opened and
    // the failure reported. The signals are connected after construction, so the report must come
    // later than the constructor.
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed > 0; }));
    EXPECT_TRUE(memory.failure().contains(path())) << memory.failure().toStdString();
    memory.record({{"1", "1"}});
    // Without this wait a null summary could merely mean that the record had not been dealt with
    // yet.
    memory.waitUntilIdle();
    EXPECT_EQ(memory.summary("1"), nullptr) << "nothing written to a refused file";

    memory.forgetAll();
    ASSERT_TRUE(testsupport::waitUntil([&] { return forgotten == 1; }));
    EXPECT_TRUE(memory.failure().isEmpty());
    // The same object takes records again after forgetting; no new PriceMemory is needed.
    memory.record({{"1", "1"}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return memory.summary("1") != nullptr; }));
}

TEST_F(PriceMemoryFileTest, HandingAPageOverCostsTheCallerNoQuery)
{
    PriceMemory memory(path());
    // Lets the work started by construction finish first, so that it does not run into the
    // measured time.
    memory.waitUntilIdle();
    QList<PriceSighting> page;
    for (int i = 0; i < 40; ++i)
        page.append({QString::number(5000 + i), "12.30"});
    // The hand-over alone: under a millisecond even on a loaded machine.
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < 10; ++round)
        memory.record(page);
    // The mean over the ten hand-overs; the limit below of 1000000 ns is one millisecond.
    const qint64 perPageNs = timer.nsecsElapsed() / 10;
    RecordProperty("handover_ns_per_page", int(perPageNs));
    EXPECT_LT(perPageNs, 1000000) << perPageNs << " ns a page";
    memory.waitUntilIdle();
    // The ten rounds repeat the same 40 items, and one row per item and day leaves 40 rows, not
    // 400.
    EXPECT_EQ(countRows(path(), "SELECT COUNT(*) FROM prices"), 40);
}

} // namespace

} // namespace mirelo
