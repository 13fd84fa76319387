// The price memory's file: every statement takes its values as bound
// parameters, and the file's schema must be the memory's own, word for word.

#include "common/price_memory_file.h"

#include "client/answer_reader.h"
#include "common/private_files.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace mirelo {

namespace {

// SQLite keeps this text in sqlite_master and checkTables() compares it letter for letter, so even
// a changed space makes existing files unusable. The key allows one price for an item and day.
constexpr char PricesTableSql[] =
    "CREATE TABLE prices (num_iid TEXT NOT NULL, day TEXT NOT NULL, price TEXT NOT NULL, "
    "PRIMARY KEY (num_iid, day))";
constexpr char PricesDayIndexSql[] = "CREATE INDEX prices_day ON prices (day)";
// One row for an item while it is marked gone; record() deletes it when the item is seen again.
constexpr char GoneTableSql[] = "CREATE TABLE gone (num_iid TEXT PRIMARY KEY, day TEXT NOT NULL)";

// A statement on the file is stopped past this: the file is the user's to
// replace, and nothing the memory asks should take long.
constexpr int StatementLimitMs = 10000;
constexpr int ProgressHandlerSteps = 4000;
// Prices and ids are short; nothing longer is made or read.
constexpr int MaxValueBytes = 64 * 1024;

using Clock = std::chrono::steady_clock;
// One deadline for the thread, not one for each statement: preparing a statement sets it anew for
// those already prepared as well.
thread_local Clock::time_point t_deadline = Clock::time_point::max();

// A non-zero answer makes SQLite interrupt the running statement; step() then sees an error and
// throws.
int pastDeadline(void *)
{
    return Clock::now() > t_deadline ? 1 : 0;
}

void armDeadline()
{
    t_deadline = Clock::now() + std::chrono::milliseconds(StatementLimitMs);
}

// ISO text, yyyy-MM-dd, sorts as the dates do, which ORDER BY day and MIN(day) rely on.
QString dayText(const QDate &day)
{
    return day.toString(Qt::ISODate);
}

[[noreturn]] void failOn(sqlite3 *db, const QString &path)
{
    throw Exception(QStringLiteral("Price memory %1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(db))));
}

class Statement
{
public:
    Statement(sqlite3 *db, const QString &path, const char *sql) : m_db(db), m_path(path)
    {
        armDeadline();
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            failOn(db, path);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, as utf8 is gone when bind() returns.
        if (sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            failOn(m_db, m_path);
    }
    void bindInteger(int index, qint64 value)
    {
        if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK)
            failOn(m_db, m_path);
    }
    // True while a row is there; false at the end.
    bool step()
    {
        const int result = sqlite3_step(m_statement);
        if (result == SQLITE_ROW)
            return true;
        if (result == SQLITE_DONE)
            return false;
        failOn(m_db, m_path);
    }
    void run()
    {
        while (step()) {
        }
    }
    // Needed before a used statement is bound again: SQLite refuses new values until it is reset.
    // Clearing the bindings keeps the last row's values out of the next.
    void reset()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    QString text(int column) const
    {
        // A NULL column gives a null string, not just an empty one; checkTables() tells SQLite's
        // own indexes by that. The length is asked for after the text, since the text call may
        // convert the value.
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return bytes ? QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column)) : QString();
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }

private:
    sqlite3 *m_db;
    QString m_path;
    sqlite3_stmt *m_statement = nullptr;
};

void execute(sqlite3 *db, const QString &path, const char *sql)
{
    Statement statement(db, path, sql);
    statement.run();
}

// Groups writes so that they all land or none do: leaving the scope without a successful commit(),
// as an exception does, rolls back. Declare it before the statements that run in it, so that they
// are finalized first.
class Transaction
{
public:
    Transaction(sqlite3 *db, const QString &path) : m_db(db), m_path(path)
    {
        // IMMEDIATE takes the write lock here, so a competing writer is met before anything has
        // been changed.
        execute(db, path, "BEGIN IMMEDIATE");
    }
    ~Transaction()
    {
        // Calls sqlite3_exec directly because execute() may throw, which a destructor must not do.
        if (!m_done)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        execute(m_db, m_path, "COMMIT");
        m_done = true;
    }

private:
    sqlite3 *m_db;
    QString m_path;
    bool m_done = false;
};

// Accepts non-negative finite numbers in the C locale, with blanks around them: 12.50 passes; -1,
// inf and empty text do not.
bool readsAsPrice(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && value >= 0 && std::isfinite(value);
}

} // namespace

// Needs days in rising date order, as history() returns them. For 12, 9, 15, 9 the lowest is the
// first 9, since equal prices do not replace it, the highest is 15, and belowEarlierLowest is
// false because the last 9 is not under the earlier 9; a last 8 would set it. No days give a
// summary with the id alone.
PriceSummary summarizePrices(const QString &id, const QList<PriceDay> &days)
{
    PriceSummary summary;
    summary.id = id;
    double lowest = 0, highest = 0;
    double earlierLowest = 0;
    bool haveEarlier = false;
    for (qsizetype i = 0; i < days.size(); ++i) {
        const double value = readReal(days[i].price);
        if (i == 0 || value < lowest) {
            lowest = value;
            summary.lowestPrice = days[i].price;
            summary.lowestDay = days[i].day;
        }
        if (i == 0 || value > highest) {
            highest = value;
            summary.highestPrice = days[i].price;
            summary.highestDay = days[i].day;
        }
        // Leaves the last day out, so that it is compared with the days before it; a single day
        // has nothing earlier to be below.
        if (i + 1 < days.size()) {
            if (!haveEarlier || value < earlierLowest)
                earlierLowest = value;
            haveEarlier = true;
        }
    }
    if (!days.isEmpty()) {
        summary.lastPrice = days.last().price;
        summary.lastDay = days.last().day;
        summary.belowEarlierLowest = haveEarlier && readReal(days.last().price) < earlierLowest;
    }
    return summary;
}

QString priceMemoryPath(const QString &favouritesPath)
{
    return QFileInfo(favouritesPath).path() + QStringLiteral("/prices.db");
}

PriceMemoryFile::PriceMemoryFile(const QString &path) : m_path(path) {}

PriceMemoryFile::~PriceMemoryFile()
{
    close();
}

// Leaves the file open and checked, or throws with it closed. A missing file without create is no
// error: m_db stays null, and later reads and writes do nothing.
void PriceMemoryFile::open(bool create)
{
    close();
    // The file and its companions: the user's own regular files or nothing.
    bool exists = PrivateFiles::checkFile(m_path);
    PrivateFiles::checkFile(m_path + QStringLiteral("-wal"));
    PrivateFiles::checkFile(m_path + QStringLiteral("-shm"));
    if (!exists) {
        if (!create)
            return;
        PrivateFiles::createFile(m_path, QByteArray());
    }

    sqlite3 *db = nullptr;
    const QByteArray native = QFile::encodeName(m_path);
    // Without SQLITE_OPEN_CREATE SQLite makes no file itself, so it has to exist by now;
    // SQLITE_OPEN_NOFOLLOW refuses a link.
    const int opened = sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (opened != SQLITE_OK) {
        // A failed open may still hand back a handle, which carries the message and has to be
        // closed; without one the result code gives the text.
        const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(opened));
        sqlite3_close(db);
        throw Exception(QStringLiteral("Cannot open the price memory %1: %2").arg(m_path, why));
    }
    m_db = db;
    try {
        // Nothing in the file may run code of its own: no schema functions,
        // no writes to the schema, values of bounded size, statements of
        // bounded time.
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, MaxValueBytes);
        sqlite3_progress_handler(db, ProgressHandlerSteps, pastDeadline, nullptr);
        sqlite3_busy_timeout(db, 5000);

        bool empty = false;
        {
            // The block finalizes this statement early: it stops on its row, and while it is still
            // active SQLite refuses the switch to WAL below.
            Statement objects(db, m_path, "SELECT COUNT(*) FROM sqlite_master");
            empty = objects.step() && objects.integer(0) == 0;
        }
        if (empty)
            createTables();
        else
            checkTables();
        execute(db, m_path, "PRAGMA journal_mode=WAL");
        // record() adds to m_rows without counting, so the real number has to be there first.
        m_rows = -1;
        rowCount();
    } catch (...) {
        close();
        throw;
    }
}

void PriceMemoryFile::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_rows = -1;
}

// All three in one transaction: a file left with some of them would be refused by checkTables() at
// the next open.
void PriceMemoryFile::createTables()
{
    Transaction transaction(m_db, m_path);
    execute(m_db, m_path, PricesTableSql);
    execute(m_db, m_path, PricesDayIndexSql);
    execute(m_db, m_path, GoneTableSql);
    transaction.commit();
}

void PriceMemoryFile::checkTables()
{
    // The two tables, the day index and SQLite's own indexes of the keys: nothing else.
    struct Expected
    {
        const char *type;
        const char *name;
        const char *sql; // nullptr: an index SQLite makes itself
    };
    static const Expected expected[] = {
        {"table", "prices", PricesTableSql},
        {"index", "sqlite_autoindex_prices_1", nullptr},
        {"index", "prices_day", PricesDayIndexSql},
        {"table", "gone", GoneTableSql},
        {"index", "sqlite_autoindex_gone_1", nullptr},
    };
    Statement objects(m_db, m_path, "SELECT type, name, sql FROM sqlite_master");
    QSet<QString> seen;
    while (objects.step()) {
        const QString type = objects.text(0);
        const QString name = objects.text(1);
        const QString sql = objects.text(2);
        bool matched = false;
        for (const Expected &object : expected) {
            if (type == QLatin1String(object.type) && name == QLatin1String(object.name) &&
                (object.sql ? sql == QLatin1String(object.sql) : sql.isNull())) {
                matched = true;
                break;
            }
        }
        // A name seen twice is refused too, so five matches below mean each expected object is
        // there once.
        if (!matched || seen.contains(name))
            throw Exception(QStringLiteral("Unusable price memory %1: it holds %2 %3, which is not the memory's own")
                                .arg(m_path, type, name));
        seen.insert(name);
    }
    if (seen.size() != qsizetype(std::size(expected)))
        throw Exception(QStringLiteral("Unusable price memory %1: its tables are not the memory's").arg(m_path));
}

qint64 PriceMemoryFile::rowCount()
{
    if (!m_db)
        return 0;
    if (m_rows < 0) {
        Statement count(m_db, m_path, "SELECT COUNT(*) FROM prices");
        m_rows = count.step() ? count.integer(0) : 0;
    }
    return m_rows;
}

// Stores at most one price for an item and day, the latest: 10.00 and then 9.50 on one day leave
// one row with 9.50 and add 1 to m_rows. Sightings with no id or no readable price are skipped.
// Returns one summary for each item stored, in the order first seen.
QList<PriceSummary> PriceMemoryFile::record(const QList<PriceSighting> &sightings, const QDate &day)
{
    QList<PriceSummary> result;
    if (!m_db)
        return result;
    const QString dayValue = dayText(day);
    QStringList ids;
    {
        Transaction transaction(m_db, m_path);
        Statement insert(m_db, m_path, "INSERT OR IGNORE INTO prices (num_iid, day, price) VALUES (?, ?, ?)");
        Statement update(m_db, m_path, "UPDATE prices SET price = ? WHERE num_iid = ? AND day = ?");
        Statement seen(m_db, m_path, "DELETE FROM gone WHERE num_iid = ?");
        for (const PriceSighting &sighting : sightings) {
            if (sighting.id.isEmpty() || !readsAsPrice(sighting.price))
                continue;
            const QString price = sighting.price.trimmed();
            insert.reset();
            insert.bind(1, sighting.id);
            insert.bind(2, dayValue);
            insert.bind(3, price);
            insert.run();
            // Read straight after the insert, as it reports the latest change: 1 for a new row, 0
            // when the key was there and the insert was ignored.
            if (sqlite3_changes(m_db) > 0) {
                ++m_rows;
            } else {
                update.reset();
                update.bind(1, price);
                update.bind(2, sighting.id);
                update.bind(3, dayValue);
                update.run();
            }
            seen.reset();
            seen.bind(1, sighting.id);
            seen.run();
            if (!ids.contains(sighting.id))
                ids << sighting.id;
        }
        trimToLimit();
        transaction.commit();
    }
    for (const QString &id : std::as_const(ids))
        result << summaryOf(id);
    return result;
}

// Whole days go, oldest first, until the limit holds. With a limit of 100 and days of 40, 50 and
// 40 rows, 130 becomes 90 in one turn. When just one day is left, only the excess goes: 130 rows
// lose the first 30.
void PriceMemoryFile::trimToLimit()
{
    while (m_rows > m_rowLimit) {
        Statement days(m_db, m_path, "SELECT MIN(day), MAX(day) FROM prices");
        if (!days.step())
            return;
        const QString oldest = days.text(0);
        if (oldest != days.text(1)) {
            Statement drop(m_db, m_path, "DELETE FROM prices WHERE day = ?");
            drop.bind(1, oldest);
            drop.run();
        } else {
            // One day over the limit alone: the rows recorded first go.
            Statement drop(m_db, m_path,
                           "DELETE FROM prices WHERE rowid IN (SELECT rowid FROM prices ORDER BY rowid LIMIT ?)");
            drop.bindInteger(1, m_rows - m_rowLimit);
            drop.run();
        }
        m_rows = -1;
        rowCount();
    }
}

QList<PriceDay> PriceMemoryFile::history(const QString &id)
{
    QList<PriceDay> days;
    if (!m_db)
        return days;
    Statement select(m_db, m_path, "SELECT day, price FROM prices WHERE num_iid = ? ORDER BY day");
    select.bind(1, id);
    while (select.step())
        days.append({QDate::fromString(select.text(0), Qt::ISODate), select.text(1)});
    return days;
}

PriceSummary PriceMemoryFile::summaryOf(const QString &id)
{
    PriceSummary summary = summarizePrices(id, history(id));
    Statement gone(m_db, m_path, "SELECT day FROM gone WHERE num_iid = ?");
    gone.bind(1, id);
    if (gone.step()) {
        summary.gone = true;
        summary.goneDay = QDate::fromString(gone.text(0), Qt::ISODate);
    }
    return summary;
}

QList<PriceSummary> PriceMemoryFile::summaries(const QStringList &ids)
{
    QList<PriceSummary> result;
    if (!m_db)
        return result;
    // One read transaction, so all summaries come from the same state of the file even if another
    // connection writes meanwhile.
    execute(m_db, m_path, "BEGIN");
    try {
        for (const QString &id : ids)
            result << summaryOf(id);
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    execute(m_db, m_path, "COMMIT");
    return result;
}

// An item already marked keeps the day it was first marked, as the insert is ignored.
void PriceMemoryFile::markGone(const QStringList &ids, const QDate &day)
{
    if (!m_db)
        return;
    Transaction transaction(m_db, m_path);
    Statement mark(m_db, m_path, "INSERT OR IGNORE INTO gone (num_iid, day) VALUES (?, ?)");
    for (const QString &id : ids) {
        mark.reset();
        mark.bind(1, id);
        mark.bind(2, dayText(day));
        mark.run();
    }
    transaction.commit();
}

// Removes the database and its two companions and leaves the memory closed; the caller opens it
// again.
void PriceMemoryFile::forgetAll()
{
    close();
    // unlink removes a link itself, never what it points to.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString name = m_path + suffix;
        if (::unlink(QFile::encodeName(name).constData()) != 0 && errno != ENOENT)
            throw Exception(QStringLiteral("Cannot remove %1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

} // namespace mirelo
