// Signed request addresses of the item search and the category query.

#include "common/request_builder.h"

#include "cipher/exception.h"
#include "client/signing.h"
#include "common/settings.h"

namespace mirelo {

namespace {

// "yyyy-MM-dd hh:mm:ss". Written digit by digit: the general date formatter
// costs more than the rest of a request's text. Years outside four digits
// (never the clock's) go through the formatter.
QString timestampOf(const QDateTime &moment)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    // The digit writer below has room for exactly four year digits and would drop the leading ones
    // of a longer year. Invalid moments are left to toString as well.
    if (!date.isValid() || !time.isValid() || date.year() < 1000 || date.year() > 9999)
        return moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // 19 is the length of the finished text: 14 digits and 5 separators. The string starts
    // uninitialized, so the calls below must together write every position.
    QString out(19, Qt::Uninitialized);
    QChar *at = out.data();
    // Fills its field from the right and pads with zeros, then moves on past it: digits(7, 2)
    // writes '7', then '0' before it, giving "07".
    auto digits = [&at](int value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            at[i] = QLatin1Char(char('0' + value % 10));
            value /= 10;
        }
        at += count;
    };
    auto put = [&at](char c) { *at++ = QLatin1Char(c); };
    digits(date.year(), 4);
    put('-');
    digits(date.month(), 2);
    put('-');
    digits(date.day(), 2);
    put(' ');
    digits(time.hour(), 2);
    put(':');
    digits(time.minute(), 2);
    put(':');
    digits(time.second(), 2);
    return out;
}

} // namespace

// Requests are stamped with the system's local time unless setClock puts another source in its
// place.
RequestBuilder::RequestBuilder(const Settings &settings)
    : m_settings(settings), m_now([] { return QDateTime::currentDateTime(); })
{
}

void RequestBuilder::setClock(Clock clock)
{
    m_now = std::move(clock);
}

QString RequestBuilder::gatewayUrl() const
{
    const QString gateway = m_settings.gateway();
    if (gateway.isEmpty())
        return QString::fromLatin1(DefaultGatewayUrl);
    // The pieces start directly with "app_key=", so the question mark has to be here: "host/rest"
    // becomes "host/rest?", and an address that has it already is not given a second. The default
    // address is returned as it stands.
    return gateway.endsWith(QLatin1Char('?')) ? gateway : gateway + QLatin1Char('?');
}

QString RequestBuilder::signParams(const QStringList &pieces) const
{
    return mirelo::signParams(pieces, m_settings.appSecret());
}

QString RequestBuilder::buildRequestUrl(const QStringList &pieces) const
{
    return mirelo::buildRequestUrl(gatewayUrl(), pieces);
}

QString RequestBuilder::urlEncode(const QString &text, bool spacesAsPlus)
{
    return mirelo::urlEncode(text, spacesAsPlus);
}

QString RequestBuilder::buildItemSearchUrl(int mode, const QString &keyword, const QString &categoryId, int pageNo,
                                           const SearchFilters &filters) const
{
    // Bounds the platform would refuse are never sent.
    if (filters.hasBounds()) {
        const QString problem = filters.problem();
        if (!problem.isEmpty())
            throw Exception(problem);
    }
    QString word = keyword;
    // Only the plain space is removed, also inside the text: "red shoe" is searched as "redshoe".
    // Done before signing, so that the signature covers the shortened word.
    word.remove(QLatin1Char(' '));
    const QString nick = m_settings.nickName();
    const QString timestamp = timestampOf(m_now());

    // Stays empty for any other mode, but still takes its place in the list, so the indexes used
    // below hold for every mode.
    QString modePiece;
    if (mode == QueryKeyword)
        modePiece = QStringLiteral("&keyword=") + word;
    else if (mode == QueryCategory)
        modePiece = QStringLiteral("&cid=") + categoryId;

    // The positions matter: index 6 is the mode piece and index 11 the signature, both replaced
    // below by number. A piece added or removed before them shifts these indexes.
    QStringList pieces{
        QStringLiteral("app_key=") + m_settings.appKey(),
        QStringLiteral("&end_commissionRate=9500"),
        QStringLiteral("&end_credit=5goldencrown"),
        QStringLiteral("&end_price=") + filters.endPrice(),
        QStringLiteral("&fields=num_iid,title,nick,pic_url,price,click_url,commission,commission_rate,"
                       "commission_num,commission_volume,shop_click_url,seller_credit_score,item_location,volume"),
        QStringLiteral("&format=xml"),
        modePiece,
        QStringLiteral("&method=taobao.taobaoke.items.get"),
        QStringLiteral("&nick=") + nick,
        QStringLiteral("&page_no=") + QString::number(pageNo),
        QStringLiteral("&page_size=40"),
        QStringLiteral("&sign="),
        QStringLiteral("&sort=") + filters.sortValue(),
        QStringLiteral("&start_commissionNum=5"),
        QStringLiteral("&start_commissionRate=") + filters.startCommissionRate(),
        QStringLiteral("&start_credit=") + filters.startCredit(),
        QStringLiteral("&start_price=") + filters.startPrice(),
        QStringLiteral("&timestamp=") + timestamp,
        QStringLiteral("&v=2.0"),
    };

    // Has to be computed before the keyword piece is replaced, or it would cover the encoded text.
    // The sign piece is still empty at this point.
    const QString signature = signParams(pieces);
    // Signed with the raw keyword, sent with every byte of it percent-encoded.
    if (mode == QueryKeyword)
        pieces[6] = QStringLiteral("&keyword=") + urlEncode(word, false);
    pieces[11] = QStringLiteral("&sign=") + signature;
    return buildRequestUrl(pieces);
}

QString RequestBuilder::buildCategoryUrl(const QString &parentId) const
{
    const QString timestamp = timestampOf(m_now());
    QStringList pieces{
        QStringLiteral("app_key=") + m_settings.appKey(),
        QStringLiteral("&fields=cid,parent_cid,name,is_parent"),
        QStringLiteral("&format=xml"),
        QStringLiteral("&method=taobao.itemcats.get"),
        QStringLiteral("&parent_cid=") + parentId,
        QStringLiteral("&sign="),
        QStringLiteral("&timestamp=") + timestamp,
        QStringLiteral("&v=2.0"),
    };
    // Index 5 is the empty sign piece, filled once the signature over the whole list is known.
    // Unlike in the search, no other piece changes here after signing.
    pieces[5] = QStringLiteral("&sign=") + signParams(pieces);
    return buildRequestUrl(pieces);
}

} // namespace mirelo
