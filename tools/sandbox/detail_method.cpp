/*
 * Answers an item detail request: checks the list of ids, looks each one up in the catalogue and
 * writes the items found, with their shops, as one XML text. Prices pass through the percentage
 * shift on the way out; the catalogue's own stay as they are.
 */
#include "detail_method.h"

#include <cmath>

namespace mirelo {

namespace {

// Puts the text in as it is, so callers escape free text first. Both places are filled in one
// pass, so a "%1" inside a title is not replaced.
QString element(const char *name, const QString &escapedText)
{
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(name), escapedText);
}

} // namespace

qint64 shiftedPriceCents(qint64 cents, int percent)
{
    // Zero or a negative percent means no shift. Otherwise halves round up: 1990 cents less 15 %
    // is 1691.5, answered as 1692.
    if (percent <= 0)
        return cents;
    return qint64(std::llround(double(cents) * double(100 - percent) / 100.0));
}

QByteArray itemDetailsAnswer(const QueryParams &params, const RouterContext &context)
{
    if (!hasParam(params, "num_iids"))
        return errorAnswer({40, QStringLiteral("Missing Required Arguments:num_iids")});
    // Empty pieces are kept, so "1,,2" or a trailing comma fails the number check below. Repeated
    // ids count towards the limit and are answered repeatedly.
    const QStringList texts = QString::fromUtf8(paramValue(params, "num_iids")).split(QLatin1Char(','));
    if (texts.size() > MaxDetailIds)
        return errorAnswer({41, QStringLiteral("Invalid Arguments:num_iids (at most %1 ids)").arg(MaxDetailIds)});
    QList<const SandboxItem *> items;
    for (const QString &text : texts) {
        bool ok = false;
        const qint64 id = text.trimmed().toLongLong(&ok);
        if (!ok || id <= 0)
            return errorAnswer({41, QStringLiteral("Invalid Arguments:num_iids")});
        if (const SandboxItem *item = context.catalogue->item(id))
            items.append(item);
    }

    const QString &base = context.addresses->base();
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><taobaoke_items_detail_get_response>");
    if (!items.isEmpty()) {
        xml += QLatin1String("<taobaoke_item_details>");
        for (const SandboxItem *item : items) {
            const SandboxShop &shop = context.catalogue->shopOf(*item);
            xml += QLatin1String("<taobaoke_item_detail>");
            xml += element("click_url", xmlEscape(itemPageUrl(base, *item)));
            xml += element("shop_click_url", xmlEscape(shopPageUrl(base, shop)));
            xml += QLatin1String("<item>");
            xml += element("num_iid", QString::number(item->numIid));
            xml += element("title", xmlEscape(item->title));
            xml += element("nick", xmlEscape(shop.nick));
            xml += element("price", centsText(shiftedPriceCents(item->priceCents, context.priceShiftPercent)));
            xml += element("pic_url", xmlEscape(pictureUrl(*context.addresses, *item)));
            xml += element("seller_credit_score", QString::number(shop.credit));
            xml += element("item_location", xmlEscape(shop.location));
            xml += element("volume", QString::number(item->volume));
            xml += QLatin1String("</item></taobaoke_item_detail>");
        }
        xml += QLatin1String("</taobaoke_item_details>");
    }
    // Counts the items found, not the ids asked for: three ids with one unknown give 2.
    xml += element("total_results", QString::number(items.size()));
    xml += QLatin1String("</taobaoke_items_detail_get_response>");
    return xml.toUtf8();
}

} // namespace mirelo
