// The favourites store: every statement takes its values as bound parameters.

#include "common/favourites_store.h"

#include "client/regular_file.h"
#include "common/favourites_db.h"
#include "common/favourites_schema.h"
#include "common/page_stores.h"
#include "common/private_files.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace mirelo {

namespace {

// Far beyond what rows of bounded length add up to; SQLite reads pages on
// demand, so the bound is only a sanity check on what is at the name.
constexpr qint64 MaxDatabaseBytes = 1024LL * 1024 * 1024;

[[noreturn]] void fail(const QSqlQuery &query)
{
    throw Exception(favouritesErrorText(query.lastError()));
}

void prepare(QSqlQuery &query, const QString &statement)
{
    if (!query.prepare(statement))
        fail(query);
}

void execute(QSqlQuery &query)
{
    armStatementDeadline();
    if (!query.exec())
        fail(query);
}

// ---- the table's shape
//
// Accepted only as the table and index mirelo-pack makes, word for word: a
// view, a trigger, a constraint or an index over an expression would run
// statements of the file's choosing on every look-up or insert.

[[noreturn]] void unusable(const QString &path, const QString &why)
{
    throw Exception(QStringLiteral("Unusable favourites database %1: %2").arg(path, why));
}

QSqlQuery runChecked(const QSqlDatabase &db, const QString &statement)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    armStatementDeadline();
    if (!query.exec(statement))
        fail(query);
    return query;
}

void checkInfoTable(const QSqlDatabase &db, const QString &path)
{
    QSqlQuery objects = runChecked(db, QStringLiteral("SELECT type, sql FROM sqlite_master WHERE name = 'info' COLLATE NOCASE"));
    if (!objects.next())
        unusable(path, QStringLiteral("no such table: info"));
    const QString type = objects.value(0).toString();
    if (type != QLatin1String("table"))
        unusable(path, QStringLiteral("info is not a table (it is a %1)").arg(type));
    if (objects.value(1).toString().simplified().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
        unusable(path, QStringLiteral("info is a virtual table"));

    // The reasons below say what differs, for a file made by hand.
    QSet<QString> expected;
    for (const QString &column : QString::fromLatin1(FavouriteColumns).split(QLatin1Char(',')))
        expected.insert(column.trimmed().toLower());
    QSet<QString> found;
    int count = 0;
    // table_xinfo also lists hidden (generated) columns, which would be computed on every read.
    QSqlQuery columns = runChecked(db, QStringLiteral("PRAGMA table_xinfo(info)"));
    while (columns.next()) {
        ++count;
        if (columns.value(6).toInt() != 0)
            unusable(path, QStringLiteral("info has a generated column %1").arg(columns.value(1).toString()));
        found.insert(columns.value(1).toString().toLower());
    }
    if (count != int(expected.size()) || found != expected)
        unusable(path, QStringLiteral("info does not have the thirteen favourite columns"));

    QSqlQuery triggers = runChecked(
        db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'info' COLLATE NOCASE"));
    if (!triggers.next() || triggers.value(0).toInt() != 0)
        unusable(path, QStringLiteral("info has triggers"));

    if (objects.value(1).toString() != QLatin1String(FavouritesTableSql))
        unusable(path, QStringLiteral("info is not defined as the favourites table is"));
    QSqlQuery indexes = runChecked(
        db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'info' COLLATE NOCASE"));
    while (indexes.next()) {
        if (indexes.value(0).toString() != QLatin1String(FavouritesIndexName) ||
            indexes.value(1).toString() != QLatin1String(FavouritesIndexSql))
            unusable(path, QStringLiteral("info has an index %1 that is not the favourites index")
                               .arg(indexes.value(0).toString()));
    }
}

bool isStored(const QSqlDatabase &db, const QString &id)
{
    QSqlQuery lookUp(db);
    prepare(lookUp, QStringLiteral("SELECT fid FROM info WHERE fid = ?"));
    lookUp.addBindValue(favouriteTextValue(id));
    execute(lookUp);
    return lookUp.next();
}

// A write transaction taken at its start (BEGIN IMMEDIATE), so that another
// client on the same folder cannot slip its own write between our look-up and
// our insert. Rolled back unless committed.
class WriteTransaction
{
public:
    explicit WriteTransaction(const QSqlDatabase &db) : m_db(db)
    {
        QSqlQuery begin(m_db);
        if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
            fail(begin);
    }
    ~WriteTransaction()
    {
        if (!m_committed) {
            QSqlQuery rollback(m_db);
            rollback.exec(QStringLiteral("ROLLBACK"));
        }
    }
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;
    void commit()
    {
        QSqlQuery end(m_db);
        if (!end.exec(QStringLiteral("COMMIT")))
            fail(end);
        m_committed = true;
    }

private:
    QSqlDatabase m_db;
    bool m_committed = false;
};

// One row of the thirteen columns, filled from the item.
void insertFavourite(const QSqlDatabase &db, const Item &item)
{
    QSqlQuery insert(db);
    prepare(insert, insertFavouriteStatement());
    bindFavourite(insert, item);
    execute(insert);
    insert.finish();
}

} // namespace

FavouritesStore::FavouritesStore(const QString &path, PageStores &pages) : m_path(path), m_pages(pages) {}

FavouritesStore::~FavouritesStore()
{
    close();
}

QSqlDatabase FavouritesStore::database() const
{
    if (!isConnected())
        throw Exception(QStringLiteral("No favourites database: %1").arg(m_path));
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isValid())
        throw Exception(QStringLiteral("No favourites database: %1").arg(m_path));
    if (!db.isOpen() && !db.open())
        throw Exception(favouritesErrorText(db.lastError()));
    limitStatements(db, m_statementLimitMs);
    checkInfoTable(db, m_path);
    armStatementDeadline(); // the operation's first statement; the listing reads its rows under it
    return db;
}

void FavouritesStore::open()
{
    const QString path = m_path;
    if (!QFileInfo::exists(path))
        return; // no favourites for the whole run, even if the file appears later
    // A FIFO or a device at the name would hold SQLite's first read for good:
    // such a name is no database, and every operation says so.
    if (const int fd = openRegularFile(path, MaxDatabaseBytes, nullptr); fd >= 0)
        ::close(fd);
    else
        return;
    PrivateFiles::restrictIfOwn(path); // the user's favourites are for the user only
    static QAtomicInteger<quint64> serial;
    m_connection = QStringLiteral("mirelo-favourites-%1").arg(serial.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    // Two clients on one folder wait for each other instead of failing.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    db.open(); // a failure is reported by the first operation that needs it
}

void FavouritesStore::close()
{
    if (m_connection.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_connection.clear();
}

FavouritesStore::AddResult FavouritesStore::add(const QString &id)
{
    const Item *found = m_pages.items().findFirst(id);
    if (!found)
        return AddResult::NotOnPage;
    Item item;
    m_pages.findItem(id, item);

    QSqlDatabase db = database();
    bool storedAlready = isStored(db, id); // needs no write access
    if (!storedAlready) {
        // Looked up again inside the write transaction: another client may
        // have stored it since. The transaction ends before any box shows.
        WriteTransaction transaction(db);
        storedAlready = isStored(db, id);
        if (!storedAlready) {
            insertFavourite(db, item);
            transaction.commit();
        }
    }
    return storedAlready ? AddResult::StoredAlready : AddResult::Added;
}

void FavouritesStore::remove(const QString &id)
{
    QSqlDatabase db = database();
    QSqlQuery remove(db);
    prepare(remove, QStringLiteral("DELETE FROM info WHERE fid = ?"));
    remove.addBindValue(favouriteTextValue(id));
    execute(remove);
    m_pages.removePageId(id);
}

} // namespace mirelo
