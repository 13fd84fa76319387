/*
 * Writes favourites as CSV and reads them back under strict checks. Writing guards text that a
 * spreadsheet would take for a formula, then applies CSV quoting; reading undoes the two in
 * reverse order, so both directions must change together. The reader decodes the whole input,
 * splits it into records, and only then checks the header and converts values. The first problem
 * ends the reading with a line number and reason, and no items are handed over.
 */
#include "common/favourites_csv.h"

#include "common/favourites_db.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QStringDecoder>

#include <cmath>

namespace mirelo {

namespace {

constexpr int ColumnCount = 12;
// The order is the file's column order: the fields array in favouritesToCsv(), the header constant
// and these indexes must agree.
enum Column { Id, Title, Nick, Price, Commission, Cashback, Credit, Volume, Location, PicUrl, ClickUrl, ShopClickUrl };

// These columns are guarded on writing and must be the ones unguarded on reading. Numeric columns
// stay out, so a negative amount such as -1.5 is still read as a number.
bool isTextColumn(int column)
{
    return column == Title || column == Nick || column == Location || column == PicUrl || column == ClickUrl ||
           column == ShopClickUrl;
}

bool startsLikeFormula(const QString &text, qsizetype from)
{
    if (from >= text.size())
        return false;
    const QChar c = text.at(from);
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// The number of "'" the text begins with, when a formula character follows them.
qsizetype formulaQuotes(const QString &text)
{
    qsizetype quotes = 0;
    while (quotes < text.size() && text.at(quotes) == u'\'')
        ++quotes;
    // "=1" gives 0, "'=1" gives 1, and "'abc" or an empty text gives -1. Zero and -1 differ: the
    // first still needs a guard.
    return startsLikeFormula(text, quotes) ? quotes : -1;
}

// A text that already looks guarded gets one more quote, so "=1" becomes "'=1" and "'=1" becomes
// "''=1". Without that, reading would strip a quote that belonged to the text.
QString guarded(const QString &text)
{
    return formulaQuotes(text) >= 0 ? QLatin1Char('\'') + text : text;
}

QString unguarded(const QString &text)
{
    return formulaQuotes(text) > 0 ? text.mid(1) : text;
}

QByteArray csvField(const QString &text)
{
    // Blanks at either end are quoted too, so that a program trimming bare values keeps them.
    const bool quote = text.contains(u',') || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n') ||
                       (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    QByteArray utf8 = text.toUtf8();
    if (!quote)
        return utf8;
    // Working on bytes is sound here, since a quote's byte never occurs inside a multi-byte UTF-8
    // sequence. The text a"b is written as "a""b".
    utf8.replace('"', "\"\"");
    return '"' + utf8 + '"';
}

bool isControl(char32_t c)
{
    // Tab passes, but line feeds and carriage returns do not, so a quoted value that spans lines
    // parses and is then refused.
    return (c < 0x20 && c != u'\t') || c == 0x7f || (c >= 0x80 && c <= 0x9f);
}

QString realText(double value)
{
    return favouriteRealText(value);
}

// Uses a decimal point whatever the user's locale. An empty text fails, so callers that allow
// empty values test for that first; infinities and NaN are refused by the finite check.
bool readNumber(const QString &text, double *value)
{
    bool ok = false;
    *value = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(*value);
}

} // namespace

QByteArray favouritesToCsv(const QList<Item> &items)
{
    QByteArray csv = QByteArray(FavouritesCsvHeader) + "\r\n";
    for (const Item &item : items) {
        const QString fields[ColumnCount] = {
            item.num_iid,
            item.title,
            item.nick,
            item.price,
            realText(item.commission),
            realText(item.cashback),
            QString::number(item.seller_credit_score),
            QString::number(item.volume),
            item.item_location,
            item.pic_url,
            item.click_url,
            item.shop_click_url,
        };
        for (int column = 0; column < ColumnCount; ++column) {
            if (column > 0)
                csv += ',';
            // Guard first, then quote: the guard is part of the value and has to end up inside the
            // CSV quotes.
            csv += csvField(isTextColumn(column) ? guarded(fields[column]) : fields[column]);
        }
        csv += "\r\n";
    }
    return csv;
}

CsvReadResult favouritesFromCsv(const QByteArray &bytes)
{
    CsvReadResult result;
    auto refuse = [&result](int line, const QString &why) {
        // Items read before the bad record are dropped, so a caller cannot import half a file.
        result.items.clear();
        result.badLine = line;
        result.reason = why;
        return result;
    };

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3); // a spreadsheet's byte order mark
    // decode() converts only when its result is turned into a QString, so the type must be spelled
    // out here: with auto, hasError() would be asked before any decoding.
    const QString text = decoder.decode(body);
    if (decoder.hasError()) {
        // No byte of a UTF-8 sequence is a line feed: each line decodes alone.
        const QList<QByteArray> bodyLines = body.split('\n');
        for (qsizetype i = 0; i < bodyLines.size(); ++i) {
            QStringDecoder lineDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString decoded = lineDecoder.decode(bodyLines.at(i));
            if (lineDecoder.hasError())
                return refuse(int(i + 1), QStringLiteral("it is not UTF-8 text"));
        }
        return refuse(1, QStringLiteral("it is not UTF-8 text"));
    }

    // Records, each with the line it starts on.
    QList<QStringList> records;
    // Runs parallel to records: entry r is the starting line of record r, and both are appended
    // together.
    QList<int> lines;
    int line = 1;
    qsizetype at = 0;
    const qsizetype size = text.size();
    // A final line end starts no further record. A blank line elsewhere becomes a record with one
    // empty value and fails the column count.
    while (at < size) {
        QStringList fields;
        const int recordLine = line;
        for (;;) {
            QString field;
            // A quote opens a quoted value only as its first character; later in a bare value it
            // is refused.
            if (at < size && text.at(at) == u'"') {
                ++at;
                for (;;) {
                    if (at >= size)
                        return refuse(recordLine, QStringLiteral("a quoted value is not closed"));
                    const QChar c = text.at(at);
                    if (c == u'"') {
                        if (at + 1 < size && text.at(at + 1) == u'"') {
                            field += u'"';
                            at += 2;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    // Line feeds inside quotes count too, or every later record would be reported
                    // on too low a line.
                    if (c == u'\n')
                        ++line;
                    field += c;
                    ++at;
                }
                if (at < size && text.at(at) != u',' && text.at(at) != u'\r' && text.at(at) != u'\n')
                    return refuse(recordLine, QStringLiteral("text follows a quoted value"));
            } else {
                while (at < size && text.at(at) != u',' && text.at(at) != u'\r' && text.at(at) != u'\n') {
                    if (text.at(at) == u'"')
                        return refuse(recordLine, QStringLiteral("a quote inside an unquoted value"));
                    field += text.at(at);
                    ++at;
                }
            }
            fields << field;
            if (at < size && text.at(at) == u',') {
                ++at;
                // Another value is read even when the input ends here, so "a," holds two values,
                // the second empty.
                continue;
            }
            // The record's end: CRLF, LF, or the end of the file.
            if (at < size && text.at(at) == u'\r') {
                if (at + 1 >= size || text.at(at + 1) != u'\n')
                    return refuse(recordLine, QStringLiteral("a carriage return outside a line end"));
                ++at;
            }
            if (at < size && text.at(at) == u'\n') {
                ++at;
                ++line;
            }
            break;
        }
        records << fields;
        lines << recordLine;
    }

    // Quotes are already removed, so a header whose names were quoted is accepted as well.
    if (records.isEmpty() || records.first().join(QLatin1Char(',')) != QLatin1String(FavouritesCsvHeader))
        return refuse(1, QStringLiteral("the first line is not the header %1").arg(QLatin1String(FavouritesCsvHeader)));

    // In this pattern $ would also match before a trailing line feed; the control character check
    // has already refused such a value by the time it is used.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,20}$"));
    for (qsizetype r = 1; r < records.size(); ++r) {
        const QStringList &fields = records.at(r);
        const int recordLine = lines.at(r);
        // Must come before the indexed reads below, which rely on all twelve values being there.
        if (fields.size() != ColumnCount)
            return refuse(recordLine, QStringLiteral("it has %1 values, not %2").arg(fields.size()).arg(ColumnCount));
        for (int column = 0; column < ColumnCount; ++column) {
            for (const char32_t c : QStringView(fields.at(column)).toUcs4()) {
                if (isControl(c))
                    return refuse(recordLine, QStringLiteral("the value of %1 holds a control character")
                                                  .arg(QString::fromLatin1(FavouritesCsvHeader).split(u',').at(column)));
            }
        }
        Item item;
        item.num_iid = fields.at(Id);
        if (item.num_iid.isEmpty())
            return refuse(recordLine, QStringLiteral("it has no num_iid"));
        if (!digits.match(item.num_iid).hasMatch())
            return refuse(recordLine, QStringLiteral("its num_iid is not a number"));
        double price = 0;
        if (!readNumber(fields.at(Price), &price) || price < 0)
            return refuse(recordLine, QStringLiteral("its price is not a number"));
        // The text is kept rather than the parsed number, so "12.50" does not turn into "12.5".
        item.price = fields.at(Price);
        for (const int column : {int(Commission), int(Cashback)}) {
            double value = 0;
            // An empty amount counts as 0, unlike the price, which is required. Negative amounts
            // are accepted.
            if (!fields.at(column).isEmpty() && !readNumber(fields.at(column), &value))
                return refuse(recordLine, QStringLiteral("its %1 is not a number")
                                              .arg(column == Commission ? QStringLiteral("commission")
                                                                        : QStringLiteral("cashback")));
            (column == Commission ? item.commission : item.cashback) = value;
        }
        for (const int column : {int(Credit), int(Volume)}) {
            qint32 value = 0;
            if (!fields.at(column).isEmpty()) {
                bool ok = false;
                // A fraction such as "3.0" or a value beyond 32 bits, such as 2147483648, is
                // refused rather than rounded or cut.
                value = fields.at(column).toInt(&ok, 10);
                if (!ok)
                    return refuse(recordLine, QStringLiteral("its %1 is not a whole number")
                                                  .arg(column == Credit ? QStringLiteral("seller_credit_score")
                                                                        : QStringLiteral("volume")));
            }
            (column == Credit ? item.seller_credit_score : item.volume) = value;
        }
        item.title = unguarded(fields.at(Title));
        item.nick = unguarded(fields.at(Nick));
        item.item_location = unguarded(fields.at(Location));
        item.pic_url = unguarded(fields.at(PicUrl));
        item.click_url = unguarded(fields.at(ClickUrl));
        item.shop_click_url = unguarded(fields.at(ShopClickUrl));
        // Repeated ids are not merged: two records with the same num_iid give two items in file
        // order.
        result.items << item;
    }
    return result;
}

} // namespace mirelo
