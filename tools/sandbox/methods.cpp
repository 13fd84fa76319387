/*
 * Turns the parameters of a gateway request into an XML answer in UTF-8. answerRouterRequest runs
 * the request check first and then hands over to one method; refusals leave through errorAnswer in
 * one common form. An item request becomes an ItemFilter, searchPage cuts one page out of what the
 * catalogue finds, and each item is written field by field in the order of the lists below.
 * searchPage and the address functions also serve the HTML pages, so a change to them shows in
 * both. Nothing is kept here between requests: catalogue, addresses and keys come with the
 * RouterContext.
 */
#include "methods.h"

#include "detail_method.h"

#include <cmath>
#include <limits>
#include <optional>

namespace mirelo {

namespace {

const char *const XmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// The order here is the order of the elements in the answer. A name added to the list needs a
// branch in itemField too, or its element is written empty.
const QStringList ItemFields = {"num_iid",        "title",           "nick",           "click_url",
                                "shop_click_url", "price",           "commission",     "commission_rate",
                                "commission_num", "commission_volume", "pic_url",      "seller_credit_score",
                                "item_location",  "volume"};
// Each name needs its branch in itemCatsAnswer; a name without one would be left out of the
// answer.
const QStringList CategoryFields = {"cid", "parent_cid", "name", "is_parent"};

QString xmlElement(const QString &name, const QString &escapedText)
{
    // Nothing is escaped here. The text must come escaped already, and the name must be one of the
    // code's own: fieldsOf gives back only known names, so text from a request never becomes a
    // tag.
    return QLatin1Char('<') + name + QLatin1Char('>') + escapedText + QLatin1String("</") + name + QLatin1Char('>');
}

// The fields asked for, in the answer's fixed order; all when none is asked for.
QStringList fieldsOf(const QueryParams &params, const QStringList &known)
{
    if (!hasParam(params, "fields"))
        return known;
    const QStringList asked = QString::fromUtf8(paramValue(params, "fields")).split(QLatin1Char(','));
    // Going through the known names instead of the asked ones keeps the order and drops repeats
    // and unknown names: "price,foo,title,price" gives title, price. When no asked name is known
    // the list is empty, and each entry is written without content.
    QStringList fields;
    for (const QString &field : known)
        if (asked.contains(field))
            fields << field;
    return fields;
}

GatewayError invalidArgument(const char *name)
{
    // 41 is for a parameter that was sent but cannot be used; the methods answer 40 when a
    // required one was not sent.
    return {41, QStringLiteral("Invalid Arguments:%1").arg(QLatin1String(name))};
}

// Reads the optional numeric filters; the first one that does not read is reported.
std::optional<GatewayError> readFilter(const QueryParams &params, ItemFilter *filter)
{
    // Counts and rates are whole numbers from 0 on; a rate is in hundredths of a percent, at most 100 %.
    auto integer = [&](const char *name, int *target, int highest = std::numeric_limits<int>::max()) -> bool {
        // An absent parameter counts as read and leaves the filter's default in place. The other
        // two readers do the same.
        if (!hasParam(params, name))
            return true;
        bool ok = false;
        const int value = QString::fromUtf8(paramValue(params, name)).toInt(&ok);
        // toInt has already refused text that does not fit an int, so ok covers overflow as well.
        // The target is written only after the range check.
        ok = ok && value >= 0 && value <= highest;
        if (ok)
            *target = value;
        return ok;
    };
    auto money = [&](const char *name, qint64 *target) -> bool {
        if (!hasParam(params, name))
            return true;
        bool ok = false;
        const double value = QString::fromUtf8(paramValue(params, name)).toDouble(&ok);
        // The amount is kept in hundredths. It is rounded because 0.29 * 100 comes out just below
        // 29 in binary, and cutting off the fraction would give 28. The comparisons also refuse
        // nan, and the upper bound refuses inf and keeps the product well inside 64 bits.
        if (ok && value >= 0 && value < 1e12)
            *target = qint64(std::llround(value * 100));
        return ok && value >= 0 && value < 1e12;
    };
    auto credit = [&](const char *name, int *target) -> bool {
        if (!hasParam(params, name))
            return true;
        *target = creditLevelOf(QString::fromUtf8(paramValue(params, name)));
        // A level of 0 or less counts as not read. The target is overwritten by then, which does
        // no harm because itemsAnswer drops the filter as soon as an error comes back.
        return *target > 0;
    };
    // The order of these checks decides which name is reported when several values are wrong.
    if (!money("start_price", &filter->minPriceCents))
        return invalidArgument("start_price");
    if (!money("end_price", &filter->maxPriceCents))
        return invalidArgument("end_price");
    if (!credit("start_credit", &filter->minCredit))
        return invalidArgument("start_credit");
    if (!credit("end_credit", &filter->maxCredit))
        return invalidArgument("end_credit");
    if (!integer("start_commissionRate", &filter->minCommissionRate, 10000))
        return invalidArgument("start_commissionRate");
    if (!integer("end_commissionRate", &filter->maxCommissionRate, 10000))
        return invalidArgument("end_commissionRate");
    if (!integer("start_commissionNum", &filter->minCommissionNum))
        return invalidArgument("start_commissionNum");
    filter->sort = QString::fromUtf8(paramValue(params, "sort"));
    if (hasParam(params, "sort") && !knownSortValues().contains(filter->sort))
        return invalidArgument("sort");
    return std::nullopt;
}

QString markedTitle(const QString &title, const QString &keyword)
{
    // The pieces are joined unescaped because itemsAnswer escapes the whole value afterwards. The
    // span tags therefore travel as text inside the title element, and the reader gets them back
    // as markup once the XML is decoded.
    QString marked;
    for (const TextPiece &piece : markKeyword(title, keyword))
        marked += piece.matched ? QLatin1String("<span class=H>") + piece.text + QLatin1String("</span>") : piece.text;
    return marked;
}

QString itemField(const QString &field, const SandboxItem &item, const SandboxShop &shop, const QString &keyword,
                  const PublicAddresses &addresses)
{
    const QString &baseUrl = addresses.base();
    if (field == QLatin1String("num_iid")) return QString::number(item.numIid);
    if (field == QLatin1String("title")) return markedTitle(item.title, keyword);
    if (field == QLatin1String("nick")) return shop.nick;
    if (field == QLatin1String("click_url")) return itemPageUrl(baseUrl, item);
    if (field == QLatin1String("shop_click_url")) return shopPageUrl(baseUrl, shop);
    if (field == QLatin1String("price")) return centsText(item.priceCents);
    if (field == QLatin1String("commission")) return centsText(item.commissionCents);
    // The rate is handed on a hundred times larger, 550 as 55000, because centsText takes
    // hundredths. The LL makes the product 64 bits wide.
    if (field == QLatin1String("commission_rate")) return centsText(item.commissionRate * 100LL);
    if (field == QLatin1String("commission_num")) return QString::number(item.commissionNum);
    if (field == QLatin1String("commission_volume")) return centsText(item.commissionVolumeCents);
    if (field == QLatin1String("pic_url")) return pictureUrl(addresses, item);
    if (field == QLatin1String("seller_credit_score")) return QString::number(shop.credit);
    if (field == QLatin1String("item_location")) return shop.location;
    if (field == QLatin1String("volume")) return QString::number(item.volume);
    return {};
}

} // namespace

QStringList knownMethodNames()
{
    return {QStringLiteral("taobao.taobaoke.items.get"), QStringLiteral("taobao.itemcats.get"),
            QStringLiteral("taobao.taobaoke.items.detail.get")};
}

QString pictureUrl(const PublicAddresses &addresses, const SandboxItem &item)
{
    // The item's number is used twice, to choose the host and to name the picture. The HTML pages
    // append _b.jpg to this address.
    return addresses.pictureBase(item.numIid) + QLatin1String("/pic/") + QString::number(item.numIid);
}

QString itemPageUrl(const QString &baseUrl, const SandboxItem &item)
{
    return baseUrl + QLatin1String("/item/") + QString::number(item.numIid);
}

QString shopPageUrl(const QString &baseUrl, const SandboxShop &shop)
{
    return baseUrl + QLatin1String("/shop/") + QString::number(shop.shopId);
}

QByteArray errorAnswer(const GatewayError &error)
{
    // Only the message is escaped; the code is a number and cannot hold markup.
    return (QLatin1String(XmlHead) + QLatin1String("<error_response>") + xmlElement(QStringLiteral("code"), QString::number(error.code))
            + xmlElement(QStringLiteral("msg"), xmlEscape(error.msg)) + QLatin1String("</error_response>"))
        .toUtf8();
}

ItemPage searchPage(const Catalogue &catalogue, const ItemFilter &filter, int pageNo, int pageSize)
{
    ItemPage page;
    const QList<const SandboxItem *> found = catalogue.search(filter);
    // The total counts everything found, not just this page, so it stays right for a page past the
    // end.
    page.totalResults = int(found.size());
    // Computed in 64 bits, since a large page number times the page size does not fit an int. Page
    // 3 of 40 starts at 80; with 95 items found, mid then gives the last 15. Page 0 would start at
    // -40 and gets no items, which matters to callers that do not check the number themselves.
    const qint64 first = qint64(pageNo - 1) * pageSize;
    if (first >= 0 && first < found.size())
        page.items = found.mid(first, pageSize);
    return page;
}

QByteArray itemsAnswer(const QueryParams &params, const RouterContext &context)
{
    ItemFilter filter;
    filter.byKeyword = hasParam(params, "keyword");
    filter.keyword = QString::fromUtf8(paramValue(params, "keyword"));
    filter.byCategory = hasParam(params, "cid");
    // Either one is enough, and with both sent the filter carries both conditions.
    if (!filter.byKeyword && !filter.byCategory)
        return errorAnswer({40, QStringLiteral("Missing Required Arguments:keyword or cid")});
    if (filter.byCategory) {
        bool ok = false;
        filter.cid = QString::fromUtf8(paramValue(params, "cid")).toLongLong(&ok);
        if (!ok)
            return errorAnswer(invalidArgument("cid"));
    }
    if (const auto error = readFilter(params, &filter))
        return errorAnswer(*error);

    int pageNo = 1;
    int pageSize = 40;
    // Starts true so that an absent page_no or page_size passes with its default. Reusing it for
    // page_size works because a page_no that failed has already returned.
    bool ok = true;
    if (hasParam(params, "page_no"))
        pageNo = QString::fromUtf8(paramValue(params, "page_no")).toInt(&ok);
    if (!ok || pageNo < 1)
        return errorAnswer(invalidArgument("page_no"));
    if (hasParam(params, "page_size"))
        pageSize = QString::fromUtf8(paramValue(params, "page_size")).toInt(&ok);
    if (!ok || pageSize < 1 || pageSize > 40)
        return errorAnswer(invalidArgument("page_size"));

    const ItemPage page = searchPage(*context.catalogue, filter, pageNo, pageSize);
    const QStringList fields = fieldsOf(params, ItemFields);
    // Titles are marked only in a keyword search; a category search passes an empty keyword.
    const QString keyword = filter.byKeyword ? filter.keyword : QString();
    QString xml = QLatin1String(XmlHead) + QLatin1String("<taobaoke_items_get_response>");
    // With no items on the page the list element is left out altogether, while total_results is
    // still written.
    if (!page.items.isEmpty()) {
        xml += QLatin1String("<taobaoke_items>");
        for (const SandboxItem *item : page.items) {
            xml += QLatin1String("<taobaoke_item>");
            const SandboxShop &shop = context.catalogue->shopOf(*item);
            for (const QString &field : fields) {
                // The price is taken out of itemField's hands so that the shift can be applied.
                // The search got no shift, so price limits and sorting work on the catalogue's own
                // prices, and an answered price may lie below start_price.
                const QString value = field == QLatin1String("price")
                                          ? centsText(shiftedPriceCents(item->priceCents, context.priceShiftPercent))
                                          : itemField(field, *item, shop, keyword, *context.addresses);
                xml += xmlElement(field, xmlEscape(value));
            }
            xml += QLatin1String("</taobaoke_item>");
        }
        xml += QLatin1String("</taobaoke_items>");
    }
    xml += xmlElement(QStringLiteral("total_results"), QString::number(page.totalResults));
    xml += QLatin1String("</taobaoke_items_get_response>");
    return xml.toUtf8();
}

QByteArray itemCatsAnswer(const QueryParams &params, const RouterContext &context)
{
    // parent_cid wins when both parameters are sent. An unusable parent_cid is no error: the list
    // stays empty and the answer has no item_cats element.
    QList<const SandboxCategory *> categories;
    if (hasParam(params, "parent_cid")) {
        bool ok = false;
        // 0 stands for the top level and is let through without being looked up as a category.
        const qint64 parent = QString::fromUtf8(paramValue(params, "parent_cid")).toLongLong(&ok);
        // An unknown parent, or a leaf, has no sub-categories.
        if (ok && (parent == 0 || context.catalogue->category(parent)))
            categories = context.catalogue->childrenOf(parent);
    } else if (hasParam(params, "cids")) {
        // The answer follows the order of the request, a number the catalogue does not know is
        // skipped, and one given twice is answered twice. Trimming allows blanks after the commas,
        // as in "16, 30".
        for (const QString &text : QString::fromUtf8(paramValue(params, "cids")).split(QLatin1Char(','))) {
            if (const SandboxCategory *category = context.catalogue->category(text.trimmed().toLongLong()))
                categories.append(category);
        }
    } else {
        return errorAnswer({40, QStringLiteral("Missing Required Arguments:parent_cid or cids")});
    }

    const QStringList fields = fieldsOf(params, CategoryFields);
    QString xml = QLatin1String(XmlHead) + QLatin1String("<itemcats_get_response>");
    if (!categories.isEmpty()) {
        xml += QLatin1String("<item_cats>");
        for (const SandboxCategory *category : categories) {
            xml += QLatin1String("<item_cat>");
            for (const QString &field : fields) {
                if (field == QLatin1String("cid"))
                    xml += xmlElement(field, QString::number(category->cid));
                else if (field == QLatin1String("parent_cid"))
                    xml += xmlElement(field, QString::number(category->parentCid));
                else if (field == QLatin1String("name"))
                    xml += xmlElement(field, xmlEscape(category->name));
                else if (field == QLatin1String("is_parent"))
                    xml += xmlElement(field, category->isParent ? QStringLiteral("true") : QStringLiteral("false"));
            }
            xml += QLatin1String("</item_cat>");
        }
        xml += QLatin1String("</item_cats>");
    }
    xml += QLatin1String("</itemcats_get_response>");
    return xml.toUtf8();
}

QByteArray answerRouterRequest(const QueryParams &params, const RouterContext &context)
{
    // Must come first: the methods below do not look at key or signature themselves.
    if (const auto error = checkRequest(params, knownMethodNames(), context.appKey, context.appSecret))
        return errorAnswer(*error);
    const QByteArray method = paramValue(params, "method");
    if (method == "taobao.taobaoke.items.get")
        return itemsAnswer(params, context);
    if (method == "taobao.taobaoke.items.detail.get")
        return itemDetailsAnswer(params, context);
    // Any other method that passed the check ends here, so a name added to knownMethodNames needs
    // its own branch above or it is answered with categories.
    return itemCatsAnswer(params, context);
}

} // namespace mirelo
