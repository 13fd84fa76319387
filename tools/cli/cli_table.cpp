/*
 * Turns items and categories into tab-separated UTF-8 text, a header row first and then a row for
 * each record. Header and records share one row builder, and nothing checks them against each
 * other, so a new column must be added at the same position in both lists.
 */
#include "cli_table.h"

#include "terminal_text.h"

#include <QStringList>

namespace mirelo {

namespace {

QByteArray Row(const QStringList &cells)
{
    QStringList cleaned;
    for (const QString &cell : cells)
        cleaned << terminalCell(cell); // also keeps the columns and rows whole
    // Tabs and the line end are added after cleaning, which would turn them into spaces.
    return cleaned.join(QLatin1Char('\t')).toUtf8() + '\n';
}

// Two decimals and a point in any locale: 2.5 becomes "2.50".
QString moneyText(double value) { return QString::number(value, 'f', 2); }

} // namespace

QByteArray itemsTable(const ItemStore &items)
{
    QByteArray table = Row({"num_iid", "title", "nick", "price", "commission", "cashback", "seller_credit_score", "volume",
                            "item_location", "pic_url", "click_url", "shop_click_url"});
    for (int i = 0; i < items.count(); ++i) {
        const Item &item = items.at(i);
        table += Row({item.num_iid, item.title, item.nick, item.price, moneyText(item.commission), moneyText(item.cashback),
                      QString::number(item.seller_credit_score), QString::number(item.volume), item.item_location,
                      item.pic_url, item.click_url, item.shop_click_url});
    }
    return table;
}

QByteArray categoriesTable(const QList<Category> &categories)
{
    QByteArray table = Row({"cid", "parent_cid", "name", "is_parent"});
    for (const Category &category : categories)
        table += Row({category.cid, category.parent_cid, category.name, category.is_parent});
    return table;
}

} // namespace mirelo
