#include "signing.h"

#include "md5.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The gateway's ordering treats "&" as the two characters "Z#", so a piece that
// starts with "&" sorts after the leading "app_key=" piece.
QString SortKey(const QString &piece)
{
    QString key = piece;
    key.replace(QLatin1Char('&'), QLatin1String("Z#"));
    return key;
}

// "&name=value" -> "namevalue": the leading "&" and the first "=" are dropped;
// the value stays exactly as written.
QString SignedForm(const QString &piece)
{
    QString form = piece;
    if (form.startsWith(QLatin1Char('&')))
        form.remove(0, 1);
    const qsizetype eq = form.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? form : form.left(eq);
    // The signature itself is never part of what is signed.
    if (name == QLatin1String("sign"))
        return QString();
    if (eq >= 0)
        form.remove(eq, 1);
    return form;
}

// A piece's sort key, made once. Pure ASCII keys (nearly all of them) are also
// kept lower-cased as bytes, where a plain byte comparison gives the same
// order as the case-insensitive QString comparison; any other pair is
// compared as CompareParams does.
struct OrderKey
{
    QString key;
    QByteArray folded; // empty unless ascii
    bool ascii = false;

    static OrderKey of(const QString &piece)
    {
        OrderKey k;
        k.key = SortKey(piece);
        k.ascii = true;
        k.folded.reserve(k.key.size());
        for (const QChar c : std::as_const(k.key)) {
            const char16_t u = c.unicode();
            if (u >= 0x80) {
                k.ascii = false;
                k.folded.clear();
                break;
            }
            k.folded.append(char(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u));
        }
        return k;
    }

    int compare(const OrderKey &other) const
    {
        if (ascii && other.ascii) {
            const int c = std::memcmp(folded.constData(), other.folded.constData(),
                                      size_t(std::min(folded.size(), other.folded.size())));
            if (c != 0)
                return c;
            return folded.size() < other.folded.size() ? -1 : (folded.size() > other.folded.size() ? 1 : 0);
        }
        return QString::compare(key, other.key, Qt::CaseInsensitive);
    }
};

} // namespace

int CompareParams(const QString &a, const QString &b)
{
    // Case-insensitive and independent of the process locale, so the order (and
    // therefore the signature) is the same on every machine.
    return QString::compare(SortKey(a), SortKey(b), Qt::CaseInsensitive);
}

void SortParams(QStringList &pieces)
{
    // The exchange order of the original client: for each place from the end,
    // swap with every earlier place holding a larger piece. Equal pieces never
    // change places. The comparison is CompareParams; each piece's key is made
    // once and travels with it, instead of twice per comparison.
    std::vector<OrderKey> keys;
    keys.reserve(size_t(pieces.size()));
    for (const QString &piece : std::as_const(pieces))
        keys.push_back(OrderKey::of(piece));
    for (qsizetype p = pieces.size() - 1; p >= 0; --p) {
        for (qsizetype q = 0; q <= p; ++q) {
            if (keys[size_t(p)].compare(keys[size_t(q)]) < 0) {
                std::swap(keys[size_t(p)], keys[size_t(q)]);
                pieces.swapItemsAt(p, q);
            }
        }
    }
}

QString SignParams(const QStringList &pieces, const QByteArray &secret)
{
    QStringList forms;
    forms.reserve(pieces.size());
    for (const QString &piece : pieces)
        forms.append(SignedForm(piece));
    SortParams(forms);
    return Md5Hex(secret + forms.join(QString()).toUtf8());
}

QString BuildRequestUrl(const QString &gatewayUrl, const QStringList &pieces)
{
    QStringList sorted = pieces;
    SortParams(sorted);
    return gatewayUrl + sorted.join(QString());
}

QString UrlEncode(const QString &text, bool spacesAsPlus)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == ' ') {
            out.append(spacesAsPlus ? "+" : "%20");
        } else {
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 0x0F]);
        }
    }
    return QString::fromLatin1(out);
}
