#pragma once

// The favourites table `info` in data/data.db. Shared by AppServices's add and
// remove and by the favourites listing.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>

class AppServices;

// The opened favourites connection of common, its table `info` checked (a
// plain table of the thirteen columns, no triggers) and the time limit of
// common.favourites().statementLimitMs() armed for the operation's first statement.
// Throws Exception with the database's message when there is none, it does
// not open or the table is not as it must be.
QSqlDatabase favouritesDatabase(const AppServices &common);

// The message of a database error; a statement stopped at the time limit says so.
QString favouritesErrorText(const QSqlError &error);

// The text a real is stored as: at most 15 significant digits, no trailing
// zeros, "." as separator; fixed notation for 0.00001 <= |v| < 1e15, else
// scientific ("1.5E-6", "1E20").
QString favouriteRealText(double value);

// A stored real read back: a number as it is, text read as a decimal number,
// 0 when it does not read.
double readFavouriteReal(const QVariant &stored);

// The thirteen columns in table order.
inline constexpr char FavouriteColumns[] =
    "fid, fTitle, fnick, fClick, fShopClick, fPrice, fYongjin, fPicUrl, fFanxian, fXiaoCount, fCredit, "
    "fAddress, fVolume";
