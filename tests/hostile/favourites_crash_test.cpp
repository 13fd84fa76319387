// The favourites database against a client killed mid-write, a write-protected
// file and two clients on one application folder.

#include "common/favourites_db.h"
#include "favourite_rows.h"
#include "hostile_fixture.h"
#include "test_support.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <unistd.h>

namespace mirelo {

using namespace hostile;

namespace {

// HOSTILE_FAV_WRITER must expand to a quoted literal, because QStringLiteral joins its prefix to
// it when compiling.
const QString Writer = QStringLiteral(HOSTILE_FAV_WRITER);

// When the file cannot be opened, integrity holds the driver's error text and the counts stay 0,
// so a comparison with "ok" fails and prints the reason.
struct TableCheck
{
    QString integrity;
    QString journalMode;
    int rows = 0;
    QSet<QString> ids;
    QStringList damaged; // rows that are not exactly what their writer stored
    int duplicates = 0;
};

// Opens the database as a fresh client would and checks every row.
TableCheck checkTable(const QString &dbPath)
{
    // Each call gets a connection name of its own, because addDatabase with a name in use replaces
    // the older connection.
    static int serial = 0;
    const QString name = QStringLiteral("hostile-check-%1").arg(++serial);
    TableCheck check;
    {
        // The handle and its query live in this inner block so that they are gone before
        // removeDatabase, which warns when a connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dbPath);
        if (!db.open()) {
            check.integrity = db.lastError().text();
            return check;
        }
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next())
            check.integrity = query.value(0).toString();
        if (query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next())
            check.journalMode = query.value(0).toString();
        // The columns are read by position below, so the order in FavouriteColumns and the indexes
        // 0 to 12 must change together.
        query.exec(QStringLiteral("SELECT %1 FROM info").arg(QLatin1String(FavouriteColumns)));
        while (query.next()) {
            ++check.rows;
            const QString fid = query.value(0).toString();
            // Each row after the first with the same id counts once, so rows equals ids.size()
            // plus duplicates: three rows of fav7 give one id and two duplicates.
            if (check.ids.contains(fid))
                ++check.duplicates;
            check.ids.insert(fid);
            bool ok = false;
            // "fav17" gives 17. Text without a number gives 0 with ok false, and without ok such a
            // row would be measured against item 0.
            const int i = fid.mid(3).toInt(&ok);
            const Item item = favouriteItem(i);
            // The id is compared again because "fav017" also parses to 17 but is not what the
            // writer stores. The two amounts are compared as text through favouriteRealText, so a
            // change in how they are formatted shows up as damage.
            const bool whole = ok && fid == item.num_iid && query.value(1).toString() == item.title &&
                               query.value(2).toString() == item.nick && query.value(3).toString() == item.click_url &&
                               query.value(4).toString() == item.shop_click_url &&
                               query.value(5).toString() == item.price &&
                               query.value(6).toString() == favouriteRealText(item.commission) &&
                               query.value(7).toString() == item.pic_url &&
                               query.value(8).toString() == favouriteRealText(item.cashback) &&
                               query.value(9).toInt() == 0 && query.value(10).toInt() == item.seller_credit_score &&
                               query.value(11).toString() == item.item_location &&
                               query.value(12).toInt() == item.volume;
            if (!whole)
                check.damaged << fid;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return check;
}

// The ids a writer reported as added so far.
QStringList addedIds(const QByteArray &out)
{
    QStringList ids;
    for (const QByteArray &line : out.split('\n')) {
        // The prefix test drops the empty piece that split leaves after the last newline. "added
        // 12" becomes fav12.
        if (line.startsWith("added "))
            ids << favouriteId(line.mid(6).toInt());
    }
    return ids;
}

// Makes a file unwritable: chattr +i for root (mode bits do not stop root),
// mode 0444 otherwise. Undone at destruction.
class WriteProtect
{
public:
    explicit WriteProtect(const QString &path) : m_path(path)
    {
        // chattr can fail even for root, for example on a file system without that attribute.
        // m_active then stays false and the caller can skip.
        if (::geteuid() == 0) {
            m_immutable = testsupport::runProgram(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
            m_active = m_immutable;
        } else {
            m_active = QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        }
    }
    ~WriteProtect()
    {
        // The flag must come off before the folder can be cleaned up, since an immutable file
        // cannot be deleted even by root. In the other branch the owner gets read and write back,
        // whatever the mode was before.
        if (m_immutable)
            testsupport::runProgram(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        else if (m_active)
            QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    bool active() const { return m_active; }

private:
    QString m_path;
    bool m_active = false;
    bool m_immutable = false;
};

TEST(FavouritesUnderFaults, AClientKilledMidBurstLeavesOnlyWholeRows)
{
    // The three counts put the kill right after the first add, early in the burst and well into
    // it.
    for (const int killAfter : {1, 40, 300}) {
        SCOPED_TRACE(killAfter);
        NestedApp app;
        ASSERT_TRUE(app.isValid());
        QProcess writer;
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        // 100000 adds are far more than the largest kill point, so that the writer is still busy
        // when the signal comes.
        writer.start(Writer, {app.app(), QStringLiteral("0"), QStringLiteral("100000")});
        ASSERT_TRUE(writer.waitForStarted(10000));
        QByteArray out;
        QDeadlineTimer deadline(60000);
        // The wait ends at the wanted count, at the deadline or when the writer exits. Several
        // lines can arrive in one read, so the count may go past killAfter.
        while (addedIds(out).size() < killAfter && !deadline.hasExpired() && writer.state() == QProcess::Running) {
            writer.waitForReadyRead(100);
            out += writer.readAllStandardOutput();
        }
        // A writer that has already ended by itself would make the kill prove nothing, so its
        // error text is shown and the test stops here.
        ASSERT_EQ(writer.state(), QProcess::Running) << writer.readAllStandardError().toStdString();
        ::kill(pid_t(writer.processId()), SIGKILL); // no chance to clean up
        ASSERT_TRUE(writer.waitForFinished(10000));
        // Lines written just before the kill are still in the pipe. Without this last read they
        // would be missing from added, and the upper bound on the rows below could fail.
        out += writer.readAllStandardOutput();
        EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);

        const QStringList added = addedIds(out);
        // This is the first open after the kill, so any journal left behind is rolled back here,
        // as it would be for the next client.
        const TableCheck check = checkTable(app.app() + "data/data.db");
        EXPECT_EQ(check.integrity, "ok");
        EXPECT_TRUE(check.damaged.isEmpty()) << check.damaged.join(',').toStdString();
        EXPECT_EQ(check.duplicates, 0);
        for (const QString &id : added)
            EXPECT_TRUE(check.ids.contains(id)) << "a reported favourite was lost: " << id.toStdString();
        // At most the one insert in flight may have reached the disk unreported.
        EXPECT_GE(check.rows, added.size());
        // With 43 reported adds, 43 or 44 rows pass: the writer prints after add returns, so a
        // kill between the two leaves one stored row without its line.
        EXPECT_LE(check.rows, added.size() + 1);
        std::printf("[ figure ] killed after %lld reported adds: %d rows, integrity %s, journal %s\n",
                    static_cast<long long>(added.size()), check.rows, qPrintable(check.integrity), qPrintable(check.journalMode));
    }
}

TEST(FavouritesUnderFaults, AWriteProtectedDatabaseGivesItsMessageAndLosesNothing)
{
    NestedApp app;
    ASSERT_TRUE(app.isValid());
    const QString db = app.app() + "data/data.db";
    // Ids fav0 to fav4 are stored while the file is still writable. They are the rows that must
    // survive.
    ASSERT_EQ(testsupport::runProgram(Writer, {app.app(), "0", "5"}), 0);
    {
        // The block ends the protection before the table is checked.
        WriteProtect protect(db);
        if (!protect.active())
            GTEST_SKIP() << "the database file cannot be write-protected here";
        QByteArray out, err;
        // The second run asks for ids 5 to 9 and must stop at the first one: exit code 2 and no
        // "added" line.
        EXPECT_EQ(testsupport::runProgram(Writer, {app.app(), "5", "5"}, &out, &err), 2);
        EXPECT_TRUE(addedIds(out).isEmpty());
        EXPECT_TRUE(err.contains("readonly") || err.contains("read-only")) << err.toStdString();
        std::printf("[ figure ] write-protected database: \"%s\"\n", err.trimmed().constData());
    }
    const TableCheck check = checkTable(db);
    EXPECT_EQ(check.integrity, "ok");
    EXPECT_EQ(check.rows, 5);
    EXPECT_TRUE(check.damaged.isEmpty());
}

TEST(FavouritesUnderFaults, ClientsSharingOneFolderStoreEachFavouriteOnce)
{
    NestedApp app;
    ASSERT_TRUE(app.isValid());
    // The same ids, added by three clients at about the same time.
    QProcess writers[3];
    // All three are started before the first wait, so that their adds overlap. Each prints at most
    // 300 lines of 10 bytes, 3000 in all, which fits in a pipe, so a writer whose output is not
    // yet read does not block.
    for (QProcess &writer : writers)
        writer.start(Writer, {app.app(), "0", "300", "--retry-busy"});
    for (QProcess &writer : writers) {
        ASSERT_TRUE(writer.waitForFinished(120000));
        EXPECT_EQ(writer.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    }

    const TableCheck check = checkTable(app.app() + "data/data.db");
    EXPECT_EQ(check.integrity, "ok");
    EXPECT_TRUE(check.damaged.isEmpty());
    // 900 adds must end as 300 rows. The id count shows that none was lost, the row count that
    // none was stored twice.
    EXPECT_EQ(check.ids.size(), 300);
    EXPECT_EQ(check.duplicates, 0) << "the look-up and the insert of one add must not interleave with another client's";
    EXPECT_EQ(check.rows, 300);
}

} // namespace

} // namespace mirelo
