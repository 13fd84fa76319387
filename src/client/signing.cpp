#include "client/signing.h"

#include "client/md5.h"

#include <QVarLengthArray>
#include <algorithm>
#include <cstring>

namespace mirelo {

namespace {

// The gateway's ordering treats "&" as the two characters "Z#", so a piece that
// starts with "&" sorts after the leading "app_key=" piece.
QString sortKeyOf(QStringView piece)
{
    QString key = piece.toString();
    key.replace(QLatin1Char('&'), QLatin1String("Z#"));
    return key;
}

// A text to be ordered, held as up to two views into the caller's strings (a
// signed form is the piece's name and value without the "=" between them).
// Its sort key is made once, case-folded, into a shared byte buffer, as far as
// the key is plain ASCII; there a byte comparison gives the order of the
// case-insensitive QString comparison, character by character. Only when two
// keys agree up to a non-ASCII character are the whole keys compared, as
// compareParams does.
struct OrderEntry
{
    QStringView head;
    QStringView tail;
    qsizetype foldedAt = 0;   // in the buffer
    qsizetype foldedSize = 0; // key units folded
    bool whole = true;        // the key is ASCII throughout

    QString text() const { return head.toString().append(tail); }
};

// 19 pieces of a request and their keys fit without a heap allocation.
using Entries = QVarLengthArray<OrderEntry, 24>;
using FoldBuffer = QVarLengthArray<char, 2048>;

void foldKeys(Entries &entries, FoldBuffer &folded)
{
    qsizetype units = 0;
    for (const OrderEntry &e : std::as_const(entries))
        units += e.head.size() + e.tail.size();
    folded.resize(2 * units); // "&" becomes two characters; nothing reallocates below
    char *out = folded.data();
    for (OrderEntry &e : entries) {
        e.foldedAt = out - folded.data();
        char *const start = out;
        bool ascii = true;
        for (const QStringView part : {e.head, e.tail}) {
            for (const QChar c : part) {
                const char16_t u = c.unicode();
                if (u >= 0x80) {
                    ascii = false;
                    break;
                }
                if (u == '&') {
                    *out++ = 'z'; // "Z#", folded
                    *out++ = '#';
                } else {
                    *out++ = char(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u);
                }
            }
            if (!ascii)
                break;
        }
        e.foldedSize = out - start;
        e.whole = ascii;
    }
}

int compareEntries(const OrderEntry &a, const OrderEntry &b, const char *folded)
{
    // Keys nearly always differ within their first bytes: a plain loop beats a
    // call to memcmp here.
    const char *x = folded + a.foldedAt;
    const char *y = folded + b.foldedAt;
    const qsizetype common = std::min(a.foldedSize, b.foldedSize);
    for (qsizetype i = 0; i < common; ++i) {
        if (x[i] != y[i])
            return int(static_cast<unsigned char>(x[i])) - int(static_cast<unsigned char>(y[i]));
    }
    if (a.whole && a.foldedSize < b.foldedSize)
        return -1; // a's key is a proper beginning of b's
    if (b.whole && b.foldedSize < a.foldedSize)
        return 1;
    if (a.whole && b.whole)
        return 0;
    return compareParams(a.text(), b.text());
}

// The exchange order of the original client: for each place from the end,
// swap with every earlier place holding a larger text. Equal texts never
// change places (and a place is not compared with itself). The entries stay
// where they are; only their places in `order` move.
QVarLengthArray<qsizetype, 24> exchangeOrder(Entries &entries)
{
    FoldBuffer folded;
    foldKeys(entries, folded);
    const char *keys = folded.constData();
    QVarLengthArray<qsizetype, 24> order(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i)
        order[i] = i;
    for (qsizetype p = entries.size() - 1; p >= 0; --p) {
        for (qsizetype q = 0; q < p; ++q) {
            if (compareEntries(entries[order[p]], entries[order[q]], keys) < 0)
                std::swap(order[p], order[q]);
        }
    }
    return order;
}

// The texts of the entries in order, joined without separators, after prefix.
QString joinInOrder(const QString &prefix, const Entries &entries, const QVarLengthArray<qsizetype, 24> &order)
{
    qsizetype size = prefix.size();
    for (const OrderEntry &e : entries)
        size += e.head.size() + e.tail.size();
    QString out(size, Qt::Uninitialized);
    QChar *at = out.data();
    auto put = [&at](QStringView part) {
        if (!part.isEmpty())
            std::memcpy(static_cast<void *>(at), part.data(), size_t(part.size()) * sizeof(QChar));
        at += part.size();
    };
    put(prefix);
    for (const qsizetype i : order) {
        put(entries[i].head);
        put(entries[i].tail);
    }
    return out;
}

Entries entriesOf(const QStringList &pieces)
{
    Entries entries;
    entries.reserve(pieces.size());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        OrderEntry e;
        e.head = pieces.at(i);
        entries.append(e);
    }
    return entries;
}

} // namespace

int compareParams(const QString &a, const QString &b)
{
    // Case-insensitive and independent of the process locale, so the order (and
    // therefore the signature) is the same on every machine.
    return QString::compare(sortKeyOf(a), sortKeyOf(b), Qt::CaseInsensitive);
}

void sortParams(QStringList &pieces)
{
    Entries entries = entriesOf(pieces);
    const auto order = exchangeOrder(entries);
    const QStringList unordered = pieces; // the views point into these strings
    for (qsizetype i = 0; i < order.size(); ++i)
        pieces[i] = unordered.at(order[i]);
}

QString signParams(const QStringList &pieces, const QByteArray &secret)
{
    // Signed forms: "&name=value" -> "namevalue"; the leading "&" and the first
    // "=" are dropped, the value stays exactly as written. The signature itself
    // is never part of what is signed.
    Entries forms;
    forms.reserve(pieces.size());
    for (const QString &piece : pieces) {
        QStringView form(piece);
        if (form.startsWith(QLatin1Char('&')))
            form = form.mid(1);
        const qsizetype eq = form.indexOf(QLatin1Char('='));
        OrderEntry e;
        e.head = eq < 0 ? form : form.left(eq);
        e.tail = eq < 0 ? QStringView() : form.mid(eq + 1);
        if (e.head == QLatin1String("sign"))
            e.head = e.tail = QStringView();
        forms.append(e);
    }
    const auto order = exchangeOrder(forms);
    return md5Hex(secret + joinInOrder(QString(), forms, order).toUtf8());
}

QString buildRequestUrl(const QString &gatewayUrl, const QStringList &pieces)
{
    Entries entries = entriesOf(pieces);
    const auto order = exchangeOrder(entries);
    return joinInOrder(gatewayUrl, entries, order);
}

QString urlEncode(const QString &text, bool spacesAsPlus)
{
    static const char16_t hex[] = u"0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString out(bytes.size() * 3, Qt::Uninitialized);
    QChar *at = out.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == ' ' && spacesAsPlus) {
            *at++ = QLatin1Char('+');
        } else {
            *at++ = QLatin1Char('%');
            *at++ = hex[b >> 4];
            *at++ = hex[b & 0x0F];
        }
    }
    out.truncate(at - out.constData());
    return out;
}

} // namespace mirelo
