#pragma once

// The favourites as CSV (RFC 4180, UTF-8): a header row with the columns
// mirelo-cli prints, one record per favourite, CRLF line ends, a field
// quoted when it holds a comma, a quote, a line end or a blank at either end.
//
// A text field that a spreadsheet would take for a formula (it begins with
// "=", "+", "-", "@", a tab or a carriage return) is written with a "'" in
// front, and one more "'" goes in front of a field that already begins with
// "'" followed by one of those; reading takes exactly one "'" off again, so
// every text comes back as it was.

#include "client/records.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace mirelo {

inline constexpr char FavouritesCsvHeader[] =
    "num_iid,title,nick,price,commission,cashback,seller_credit_score,volume,item_location,pic_url,click_url,"
    "shop_click_url";

QByteArray favouritesToCsv(const QList<Item> &items);

struct CsvReadResult
{
    QList<Item> items; // empty when the file is refused
    int badLine = 0;   // the first bad record's line (1 = the header); 0 when the file reads
    QString reason;    // what is wrong with it

    bool ok() const { return badLine == 0; }
};

// Reads a whole file. Any bad record refuses the file: the header is not
// the one above, a record has another number of fields, an id that is not
// decimal digits, a price that is not a number, a number column that does not
// read, a value holding a control character (a tab inside a text is fine),
// bytes that are not UTF-8, an unterminated quote.
CsvReadResult favouritesFromCsv(const QByteArray &bytes);

} // namespace mirelo
