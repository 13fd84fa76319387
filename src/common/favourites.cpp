// The favourites store: every statement takes its values as bound parameters.

#include "favourites_db.h"
#include "ucommon.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>
#include <cstdio>

namespace {

// Qt binds a null QString as SQL NULL; texts are stored as texts, empty or not.
QVariant textValue(const QString &text)
{
    return text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text);
}

[[noreturn]] void fail(const QSqlQuery &query)
{
    throw Exception(query.lastError().text());
}

void prepare(QSqlQuery &query, const QString &statement)
{
    if (!query.prepare(statement))
        fail(query);
}

void execute(QSqlQuery &query)
{
    if (!query.exec())
        fail(query);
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

QSqlDatabase FavouritesDatabase(const TCommon &common)
{
    const QString path = common.AppPath + QStringLiteral("data/data.db");
    if (!common.HasFavouritesConnection())
        throw Exception(QStringLiteral("No favourites database: %1").arg(path));
    QSqlDatabase db = QSqlDatabase::database(common.FavouritesConnectionName(), false);
    if (!db.isValid())
        throw Exception(QStringLiteral("No favourites database: %1").arg(path));
    if (!db.isOpen() && !db.open())
        throw Exception(db.lastError().text());
    return db;
}

QString FavouriteRealText(double value)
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

double ReadFavouriteReal(const QVariant &stored)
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

void TCommon::openFavourites()
{
    const QString path = AppPath + QStringLiteral("data/data.db");
    if (!QFileInfo::exists(path))
        return; // no favourites for the whole run, even if the file appears later
    static QAtomicInteger<quint64> serial;
    m_favConnection = QStringLiteral("mirelo-favourites-%1").arg(serial.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_favConnection);
    db.setDatabaseName(path);
    // Two clients on one folder wait for each other instead of failing.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    db.open(); // a failure is reported by the first operation that needs it
}

void TCommon::closeFavourites()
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

void TCommon::AddFavourite(const QString &id)
{
    const TTaoBaoData *found = ItemList.findFirst(id);
    if (!found)
        return;
    TTaoBaoData item;
    FindItem(id, item);

    QSqlDatabase db = FavouritesDatabase(*this);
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
    insert.addBindValue(FavouriteRealText(item.commission));
    insert.addBindValue(textValue(item.pic_url));
    insert.addBindValue(FavouriteRealText(item.cashback));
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

void TCommon::RemoveFavourite(const QString &id)
{
    QSqlDatabase db = FavouritesDatabase(*this);
    QSqlQuery remove(db);
    prepare(remove, QStringLiteral("DELETE FROM info WHERE fid = ?"));
    remove.addBindValue(textValue(id));
    execute(remove);
    RemovePageId(id);
}
