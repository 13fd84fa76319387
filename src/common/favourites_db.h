#pragma once

// The favourites table `info` in data/data.db. Shared by the favourites store
// and the favourites listing.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>

class QSqlQuery;

namespace mirelo {

struct Item;

// The time limit of the statements on db: SQLite's progress handler stops a
// statement that runs past limitMs from its deadline, armed with
// armStatementDeadline before each statement (on the thread that runs it).
void limitStatements(const QSqlDatabase &db, int limitMs);
void armStatementDeadline();

// What one value on the connection may hold: favourites are short texts and
// numbers. A statement that makes or reads a longer one fails with
// isValueTooLong.
constexpr qint64 MaxFavouriteValueBytes = 1024 * 1024;
bool isValueTooLong(const QSqlError &error);

// The message of a database error; a statement stopped at the time limit says so.
QString favouritesErrorText(const QSqlError &error);

// The text a real is stored as: at most 15 significant digits, no trailing
// zeros, "." as separator; fixed notation for 0.00001 <= |v| < 1e15, else
// scientific ("1.5E-6", "1E20").
QString favouriteRealText(double value);

// A stored real read back: a number as it is, text read as a decimal number,
// 0 when it does not read.
double readFavouriteReal(const QVariant &stored);

// A text as bound: Qt binds a null QString as SQL NULL, and texts are stored
// as texts, empty or not.
QVariant favouriteTextValue(const QString &text);

// The statement that adds one row, and the binding of an item's thirteen
// values to it in column order.
QString insertFavouriteStatement();
void bindFavourite(QSqlQuery &insert, const Item &item);

// The thirteen columns in table order.
inline constexpr char FavouriteColumns[] =
    "fid, fTitle, fnick, fClick, fShopClick, fPrice, fYongjin, fPicUrl, fFanxian, fXiaoCount, fCredit, "
    "fAddress, fVolume";

} // namespace mirelo
