// The favourites table's shared pieces: the time limit of a statement, the
// text form of the stored reals and the binding of a row.

#include "common/favourites_db.h"

#include "client/records.h"

#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace mirelo {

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
    if (sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData())) {
        sqlite3_progress_handler(connection, ProgressHandlerSteps, interruptPastDeadline, nullptr);
        // No string or blob past the bound is made or read on this
        // connection, whatever a statement computes or the file holds.
        sqlite3_limit(connection, SQLITE_LIMIT_LENGTH, int(MaxFavouriteValueBytes));
    }
}

thread_local int t_statementLimitMs = 10000; // the store's, taken at the start of each operation

} // namespace

void limitStatements(const QSqlDatabase &db, int limitMs)
{
    t_statementLimitMs = limitMs;
    installTimeLimit(db);
}

void armStatementDeadline()
{
    t_statementDeadline = Clock::now() + std::chrono::milliseconds(t_statementLimitMs);
}

bool isValueTooLong(const QSqlError &error)
{
    // Qt reports the code of the step or of the connection, whichever it took.
    return error.nativeErrorCode() == QString::number(SQLITE_TOOBIG) ||
           error.databaseText() == QLatin1String(sqlite3_errstr(SQLITE_TOOBIG));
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

QVariant favouriteTextValue(const QString &text)
{
    return text.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(text);
}

QString insertFavouriteStatement()
{
    return QStringLiteral("INSERT INTO info (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .arg(QLatin1String(FavouriteColumns));
}

void bindFavourite(QSqlQuery &insert, const Item &item)
{
    insert.addBindValue(favouriteTextValue(item.num_iid));
    insert.addBindValue(favouriteTextValue(item.title));
    insert.addBindValue(favouriteTextValue(item.nick));
    insert.addBindValue(favouriteTextValue(item.click_url));
    insert.addBindValue(favouriteTextValue(item.shop_click_url));
    insert.addBindValue(favouriteTextValue(item.price));
    insert.addBindValue(favouriteRealText(item.commission));
    insert.addBindValue(favouriteTextValue(item.pic_url));
    insert.addBindValue(favouriteRealText(item.cashback));
    insert.addBindValue(item.sales_count);
    insert.addBindValue(item.seller_credit_score);
    insert.addBindValue(favouriteTextValue(item.item_location));
    insert.addBindValue(item.volume);
}

} // namespace mirelo
