/*
 * Turns a request target into decoded parameters and prepares texts for output. QueryOfTarget()
 * cuts out the query, parseQuery() splits and decodes it, and hasParam() and paramValue() search
 * the resulting list. The query functions work on bytes, those for escaping and keywords on
 * QString. None of them keeps state between calls.
 */
#include "text_util.h"

namespace mirelo {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

QByteArray percentDecode(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // Two characters must follow the "%": a "%4" at the end of the text is copied unchanged.
        if (c == '%' && i + 2 < text.size()) {
            const int high = hexValue(text.at(i + 1));
            const int low = hexValue(text.at(i + 2));
            if (high >= 0 && low >= 0) {
                // "%41" gives 4 * 16 + 1 = 65, the letter A. Decoded bytes are not read again, so
                // "%2541" becomes "%41" and not "A".
                out.append(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

QueryParams parseQuery(const QByteArray &query)
{
    QueryParams params;
    // Splitting comes before decoding, so an encoded separator stays inside its value: "a=1%262"
    // gives a the value "1&2".
    for (const QByteArray &piece : query.split('&')) {
        if (piece.isEmpty())
            continue;
        // Only the first "=" divides: "a=b=c" has the value "b=c". A piece without one, such as
        // "a", is kept with an empty value.
        const qsizetype equals = piece.indexOf('=');
        const QByteArray name = percentDecode(equals < 0 ? piece : piece.left(equals));
        if (name.isEmpty())
            continue;
        const QByteArray value = equals < 0 ? QByteArray() : percentDecode(piece.mid(equals + 1));
        params.append({name, value});
    }
    return params;
}

QByteArray QueryOfTarget(const QByteArray &target)
{
    const qsizetype question = target.indexOf('?');
    if (question < 0)
        return {};
    QByteArray query = target.mid(question + 1);
    const qsizetype hash = query.indexOf('#');
    if (hash >= 0)
        query.truncate(hash);
    return query;
}

bool hasParam(const QueryParams &params, const QByteArray &name)
{
    for (const auto &param : params)
        if (param.first == name)
            return true;
    return false;
}

// An absent name and an empty value both give an empty result; hasParam() tells them apart.
QByteArray paramValue(const QueryParams &params, const QByteArray &name)
{
    for (const auto &param : params)
        if (param.first == name)
            return param.second;
    return {};
}

QString xmlEscape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default:
            // Control characters other than tab and line ends cannot stand in XML 1.0.
            if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
                continue;
            out += c;
        }
    }
    return out;
}

QString htmlEscape(const QString &text)
{
    QString out = xmlEscape(text);
    // HTML 4 does not define &apos;. A literal "&apos;" in the input is not touched, because its
    // "&" has already become "&amp;".
    out.replace(QLatin1String("&apos;"), QLatin1String("&#39;"));
    return out;
}

// The pieces joined in order give the text back in its own letter case. "Red redder" with the
// keyword "red" becomes "Red" matched, " " plain, "red" matched and "der" plain.
QList<TextPiece> markKeyword(const QString &text, const QString &keyword)
{
    QList<TextPiece> pieces;
    if (keyword.isEmpty()) {
        if (!text.isEmpty())
            pieces.append({text, false});
        return pieces;
    }
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype at = text.indexOf(keyword, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        if (at > from)
            pieces.append({text.mid(from, at - from), false});
        pieces.append({text.mid(at, keyword.size()), true});
        // Continues behind the match, so matches do not overlap. The keyword is not empty here, so
        // each round moves forward and the loop ends.
        from = at + keyword.size();
    }
    if (from < text.size())
        pieces.append({text.mid(from), false});
    return pieces;
}

// An empty keyword is found in every text, while markKeyword() marks nothing for it.
bool containsKeyword(const QString &text, const QString &keyword)
{
    return keyword.isEmpty() || text.contains(keyword, Qt::CaseInsensitive);
}

QString centsText(qint64 cents)
{
    const QLatin1Char zero('0');
    // The sign is taken off first because -5 / 100 is 0 and would lose it; -5 becomes "-0.05". The
    // remainder is padded to two digits, so 1205 gives "12.05".
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    const qint64 whole = cents < 0 ? -cents : cents;
    return sign + QString::number(whole / 100) + QLatin1Char('.') + QStringLiteral("%1").arg(whole % 100, 2, 10, zero);
}

} // namespace mirelo
