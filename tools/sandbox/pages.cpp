/*
 * Builds the sandbox's HTML pages, each as one complete UTF-8 document. The public functions
 * choose items through an ItemFilter or the catalogue, itemListHtml writes them as a list, and
 * Page puts title and body into the common frame. Lookups that find no such item, shop or channel
 * return an empty array, which a caller can tell from a page because Page always writes its frame.
 * Prices are the catalogue's own: the gateway's price shift is not passed in here.
 */
#include "pages.h"

#include "methods.h"
#include "text_util.h"

namespace mirelo {

namespace {

QByteArray Page(const QString &title, const QString &body)
{
    // The title is plain text and is escaped here, in both places it appears. The body goes in as
    // it is, so callers must have escaped each text in it.
    return (QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>") + htmlEscape(title)
            + QStringLiteral("</title><style>"
                            "body{font-family:sans-serif;margin:16px;color:#333}"
                            "ul.items{list-style:none;padding:0;display:flex;flex-wrap:wrap;gap:12px}"
                            "ul.items li{width:170px}ul.items img{width:160px;height:160px;display:block}"
                            ".price{color:#f40}.H{color:#f40;font-weight:bold}.meta{color:#888;font-size:12px}"
                            "</style></head><body>\n<h1>")
            + htmlEscape(title) + QStringLiteral("</h1>\n") + body + QStringLiteral("\n</body></html>\n"))
        .toUtf8();
}

QString titleHtml(const QString &title, const QString &keyword)
{
    // The title is split first and each piece escaped on its own. Escaping first would let a
    // keyword such as "amp" match inside an entity and tear it apart.
    QString html;
    for (const TextPiece &piece : markKeyword(title, keyword))
        html += piece.matched ? QStringLiteral("<span class=\"H\">") + htmlEscape(piece.text) + QStringLiteral("</span>")
                              : htmlEscape(piece.text);
    return html;
}

QString itemListHtml(const Catalogue &catalogue, const PublicAddresses &addresses, const QList<const SandboxItem *> &items,
                     const QString &keyword = QString())
{
    // An empty list still gives a paragraph, so searches without a hit and shops without items get
    // a proper page.
    if (items.isEmpty())
        return QStringLiteral("<p>没有找到相关宝贝。</p>");
    QString html = QStringLiteral("<ul class=\"items\">\n");
    for (const SandboxItem *item : items) {
        const SandboxShop &shop = catalogue.shopOf(*item);
        // Escaped because it stands inside an attribute; picture and title both link to it.
        const QString link = htmlEscape(itemPageUrl(addresses.base(), *item));
        html += QStringLiteral("<li><a href=\"") + link + QStringLiteral("\"><img src=\"")
                + htmlEscape(pictureUrl(addresses, *item) + QStringLiteral("_b.jpg")) + QStringLiteral("\" alt=\"\"></a><a href=\"")
                + link + QStringLiteral("\">") + titleHtml(item->title, keyword) + QStringLiteral("</a><br><span class=\"price\">¥")
                + centsText(item->priceCents) + QStringLiteral("</span> <span class=\"meta\"><a href=\"")
                + htmlEscape(shopPageUrl(addresses.base(), shop)) + QStringLiteral("\">") + htmlEscape(shop.nick)
                + QStringLiteral("</a> ") + htmlEscape(shop.location) + QStringLiteral(" 月销 ")
                + QString::number(item->volume) + QStringLiteral("</span></li>\n");
    }
    return html + QStringLiteral("</ul>");
}

QList<const SandboxItem *> firstOf(const Catalogue &catalogue, ItemFilter filter, int count)
{
    // The cut comes after the search, so these are the first in the filter's sort order. When
    // fewer are found, mid gives them all.
    return catalogue.search(filter).mid(0, count);
}

} // namespace

QByteArray itemPageHtml(const Catalogue &catalogue, const PublicAddresses &addresses, qint64 numIid)
{
    const SandboxItem *item = catalogue.item(numIid);
    if (!item)
        return {};
    const SandboxShop &shop = catalogue.shopOf(*item);
    // The last of the item's three category levels. It may be null, in which case the category
    // line is left out below.
    const SandboxCategory *leaf = catalogue.category(item->categoryPath[2]);
    QString body = QStringLiteral("<p><img src=\"") + htmlEscape(pictureUrl(addresses, *item) + QStringLiteral("_b.jpg"))
                   + QStringLiteral("\" width=\"310\" height=\"310\" alt=\"\"></p>\n<p class=\"price\">¥")
                   + centsText(item->priceCents) + QStringLiteral("</p>\n<p>掌柜：<a href=\"")
                   + htmlEscape(shopPageUrl(addresses.base(), shop)) + QStringLiteral("\">") + htmlEscape(shop.nick)
                   + QStringLiteral("</a>　所在地：") + htmlEscape(shop.location) + QStringLiteral("　30天售出：")
                   + QString::number(item->volume) + QStringLiteral("</p>\n");
    // The name becomes the query of a link to the page of similar items. Its UTF-8 bytes are
    // percent-encoded, 裙 as %E8%A3%99, which leaves only ASCII: fromLatin1 loses nothing, and an &
    // turns into %26, so this part needs no HTML escaping.
    if (leaf)
        body += QStringLiteral("<p>类目：") + htmlEscape(leaf->name) + QStringLiteral("　<a href=\"") + htmlEscape(addresses.base())
                + QStringLiteral("/similar?q=") + QString::fromLatin1(leaf->name.toUtf8().toPercentEncoding())
                + QStringLiteral("\">同类宝贝</a></p>\n");
    return Page(item->title, body);
}

QByteArray shopPageHtml(const Catalogue &catalogue, const PublicAddresses &addresses, qint64 shopId)
{
    const SandboxShop *shop = catalogue.shop(shopId);
    if (!shop)
        return {};
    QList<const SandboxItem *> items;
    // Shops are compared by address, which works as long as shop and shopOf both refer to the
    // catalogue's own objects. The loop variable has to be a reference, because its address is
    // kept in items; a copy would leave dangling pointers. The items come in catalogue order, at
    // most 40 of them.
    for (const SandboxItem &item : catalogue.items())
        if (&catalogue.shopOf(item) == shop && items.size() < 40)
            items.append(&item);
    const QString body = QStringLiteral("<p class=\"meta\">") + htmlEscape(shop->location) + QStringLiteral("　信用 ")
                         + QString::number(shop->credit) + QStringLiteral("</p>\n") + itemListHtml(catalogue, addresses, items);
    return Page(shop->nick, body);
}

QByteArray channelPageHtml(const Catalogue &catalogue, const PublicAddresses &addresses, const QString &name)
{
    // Each listing channel starts from the default filter and changes only what sets it apart.
    ItemFilter filter = clientDefaultFilter();
    QString title;
    if (name == QStringLiteral("women")) {
        title = QStringLiteral("女装频道");
        filter.byCategory = true;
        filter.cid = 16;
    } else if (name == QStringLiteral("men")) {
        title = QStringLiteral("男装频道");
        filter.byCategory = true;
        filter.cid = 30;
    } else if (name == QStringLiteral("crown")) {
        title = QStringLiteral("皇冠店铺");
        filter.minCredit = 11;
        // The list is cut to 40 afterwards, so the sort order also decides which items are seen at
        // all, here those that sell best.
        filter.sort = QStringLiteral("volume_desc");
    } else if (name == QStringLiteral("selected")) {
        title = QStringLiteral("精选宝贝");
        filter.sort = QStringLiteral("volume_desc");
    } else if (name == QStringLiteral("games")) {
        // Fixed content; neither filter nor catalogue is used.
        return Page(QStringLiteral("小游戏"), QStringLiteral("<ul><li>连连看</li><li>俄罗斯方块</li><li>泡泡龙</li></ul>"));
    } else if (name == QStringLiteral("help")) {
        return helpPageHtml();
    } else {
        return {};
    }
    return Page(title, itemListHtml(catalogue, addresses, firstOf(catalogue, filter, 40)));
}

QByteArray similarPageHtml(const Catalogue &catalogue, const PublicAddresses &addresses, const QString &query)
{
    ItemFilter filter = clientDefaultFilter();
    filter.byKeyword = true;
    filter.keyword = query;
    // The query serves twice, as the search keyword and to mark the hits in the titles. It is
    // passed on raw because Page and titleHtml do the escaping.
    return Page(QStringLiteral("同类宝贝：") + query, itemListHtml(catalogue, addresses, firstOf(catalogue, filter, 40), query));
}

QByteArray helpPageHtml()
{
    return Page(QStringLiteral("使用帮助"),
                QStringLiteral("<p>在搜索框输入关键字，按回车或搜索按钮即可查找宝贝。</p>\n"
                               "<p>点击左侧类目可以浏览该类目下的宝贝；点击列表上方的标题可以按信用、价格或销量排序。</p>\n"
                               "<p>在宝贝上点右键可以收藏宝贝、进入店铺或查看同类宝贝。</p>"));
}

QByteArray resultsPageHtml(const Catalogue &catalogue, const PublicAddresses &addresses, const QString &keyword, int pageNo)
{
    ItemFilter filter = clientDefaultFilter();
    filter.byKeyword = true;
    filter.keyword = keyword;
    // The same paging as the gateway's item search, so both agree on what a page holds. The page
    // number is not checked here: one below 1 or past the end gives an empty list under the true
    // total.
    const ItemPage page = searchPage(catalogue, filter, pageNo, 40);
    // Only numbers go through arg. The keyword is joined with + instead, so a %1 typed into it is
    // never taken for a placeholder.
    const QString body = QStringLiteral("<p class=\"meta\">共 %1 件宝贝，第 %2 页</p>\n").arg(page.totalResults).arg(pageNo)
                         + itemListHtml(catalogue, addresses, page.items, keyword);
    return Page(QStringLiteral("搜索：") + keyword, body);
}

QByteArray notFoundPageHtml(const QString &path)
{
    // The path is the requested text, so it is escaped before it goes into the body.
    return Page(QStringLiteral("页面不存在"), QStringLiteral("<p>") + htmlEscape(path) + QStringLiteral("</p>"));
}

} // namespace mirelo
