// The favourites store: every statement takes its values as bound parameters.

#include "favourites_db.h"
#include "private_files.h"
#include "app_services.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

// ---- time limit of a statement
//
// The file is the user's to replace, so a statement on it may be made to run
// for ever (a recursive view, say). SQLite calls the progress handler every
// few thousand virtual-machine steps; past the deadline it interrupts the
// statement, which then fails like any other database error. Every
// favourites operation runs on the thread that arms the deadline.

using Clock = std::chrono::steady_clock;
thread_local Clock::time_point t_statementDeadline = Clock::time_point::max();

constexpr int ProgressHandlerSteps = 4000;

int interruptPastDeadline(void *)
{
    return Clock::now() > t_statementDeadline ? 1 : 0;
}

void installTimeLimit(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    if (sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData()))
        sqlite3_progress_handler(connection, ProgressHandlerSteps, interruptPastDeadline, nullptr);
}

thread_local int t_statementLimitMs = 10000; // AppServices's, taken at the start of each operation

void armDeadline()
{
    t_statementDeadline = Clock::now() + std::chrono::milliseconds(t_statementLimitMs);
}

// Qt binds a null QString as SQL NULL; texts are stored as texts, empty or not.
QVariant textValue(const QString &text)
{
    return text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text);
}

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
    armDeadline();
    if (!query.exec())
        fail(query);
}

// ---- the table's shape
//
// Accepted only as a plain table of exactly the thirteen columns, without
// triggers: a view or a trigger would run statements of the file's choosing
// on every look-up or insert.

[[noreturn]] void unusable(const QString &path, const QString &why)
{
    throw Exception(QStringLiteral("Unusable favourites database %1: %2").arg(path, why));
}

QSqlQuery runChecked(const QSqlDatabase &db, const QString &statement)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    armDeadline();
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
}

bool isStored(const QSqlDatabase &db, const QString &id)
{
    QSqlQuery lookUp(db);
    prepare(lookUp, QStringLiteral("SELECT fid FROM info WHERE fid = ?"));
    lookUp.addBindValue(textValue(id));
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

} // namespace

QSqlDatabase favouritesDatabase(const AppServices &common)
{
    const QString path = common.favourites().path();
    if (!common.favourites().isConnected())
        throw Exception(QStringLiteral("No favourites database: %1").arg(path));
    QSqlDatabase db = QSqlDatabase::database(common.favourites().connectionName(), false);
    if (!db.isValid())
        throw Exception(QStringLiteral("No favourites database: %1").arg(path));
    if (!db.isOpen() && !db.open())
        throw Exception(favouritesErrorText(db.lastError()));
    t_statementLimitMs = common.favourites().statementLimitMs();
    installTimeLimit(db);
    checkInfoTable(db, path);
    armDeadline(); // the operation's first statement; the listing reads its rows under it
    return db;
}

QString favouritesErrorText(const QSqlError &error)
{
    if (error.nativeErrorCode() == QString::number(SQLITE_INTERRUPT))
        return QStringLiteral("The favourites database did not answer within %1 ms (%2)")
            .arg(t_statementLimitMs)
            .arg(error.text());
    return error.text();
}

QString favouriteRealText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");

    // 15 significant digits: d.dddddddddddddde+XX
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    const QByteArray formatted(buffer);
    const qsizetype e = formatted.indexOf('e');
    QByteArray digits = formatted.left(e);
    digits.remove(1, 1); // the point
    const int exponent = formatted.mid(e + 1).toInt();
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);

    QByteArray text;
    if (exponent >= -5 && exponent < 15) {
        if (exponent < 0) {
            text = "0." + QByteArray(-exponent - 1, '0') + digits;
        } else if (digits.size() <= exponent + 1) {
            text = digits + QByteArray(exponent + 1 - digits.size(), '0');
        } else {
            text = digits.left(exponent + 1) + '.' + digits.mid(exponent + 1);
        }
    } else {
        text = digits.left(1);
        if (digits.size() > 1)
            text += '.' + digits.mid(1);
        text += 'E' + QByteArray::number(exponent);
    }
    if (value < 0)
        text.prepend('-');
    return QString::fromLatin1(text);
}

double readFavouriteReal(const QVariant &stored)
{
    switch (stored.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return stored.toDouble();
    default:
        break;
    }
    bool ok = false;
    const double value = stored.toString().toDouble(&ok);
    return ok ? value : 0;
}

void AppServices::openFavourites()
{
    const QString path = m_favouritesPath;
    if (!QFileInfo::exists(path))
        return; // no favourites for the whole run, even if the file appears later
    PrivateFiles::restrictIfOwn(path); // the user's favourites are for the user only
    static QAtomicInteger<quint64> serial;
    m_favConnection = QStringLiteral("mirelo-favourites-%1").arg(serial.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_favConnection);
    db.setDatabaseName(path);
    // Two clients on one folder wait for each other instead of failing.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    db.open(); // a failure is reported by the first operation that needs it
}

void AppServices::closeFavourites()
{
    if (m_favConnection.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_favConnection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_favConnection);
    m_favConnection.clear();
}

void AppServices::addFavourite(const QString &id)
{
    const Item *found = ItemList.findFirst(id);
    if (!found)
        return;
    Item item;
    findItem(id, item);

    QSqlDatabase db = favouritesDatabase(*this);
    if (isStored(db, id))
        return; // stored already (needs no write access)
    // Looked up again inside the write transaction: another client may have
    // stored it since.
    WriteTransaction transaction(db);
    if (isStored(db, id))
        return;

    QSqlQuery insert(db);
    prepare(insert, QStringLiteral("INSERT INTO info (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                        .arg(QLatin1String(FavouriteColumns)));
    insert.addBindValue(textValue(item.num_iid));
    insert.addBindValue(textValue(item.title));
    insert.addBindValue(textValue(item.nick));
    insert.addBindValue(textValue(item.click_url));
    insert.addBindValue(textValue(item.shop_click_url));
    insert.addBindValue(textValue(item.price));
    insert.addBindValue(favouriteRealText(item.commission));
    insert.addBindValue(textValue(item.pic_url));
    insert.addBindValue(favouriteRealText(item.cashback));
    insert.addBindValue(item.sales_count);
    insert.addBindValue(item.seller_credit_score);
    insert.addBindValue(textValue(item.item_location));
    insert.addBindValue(item.volume);
    execute(insert);
    insert.finish();
    transaction.commit();

    if (ShowMessage)
        ShowMessage(QStringLiteral("收藏商品成功！"), QStringLiteral("提示"));
}

void AppServices::removeFavourite(const QString &id)
{
    QSqlDatabase db = favouritesDatabase(*this);
    QSqlQuery remove(db);
    prepare(remove, QStringLiteral("DELETE FROM info WHERE fid = ?"));
    remove.addBindValue(textValue(id));
    execute(remove);
    removePageId(id);
}
