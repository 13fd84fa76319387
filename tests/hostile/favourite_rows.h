#pragma once

// The favourites the crash tests write: every field follows from the item's
// number, so a row read back can be checked column by column.

#include "client/answer_reader.h"
#include "client/records.h"

#include <QString>

namespace mirelo {

namespace hostile {

inline QString favouriteId(int i)
{
    return QStringLiteral("fav%1").arg(i);
}

inline Item favouriteItem(int i)
{
    Item item;
    item.num_iid = favouriteId(i);
    item.title = QStringLiteral("女装 it's \"%1\" %2").arg(i).arg(QString(200, QChar(u'长')));
    item.nick = QStringLiteral("nick'%1").arg(i);
    item.click_url = QStringLiteral("http://127.0.0.1/click?id=%1").arg(i);
    item.shop_click_url = QStringLiteral("http://127.0.0.1/shop?id=%1").arg(i);
    item.price = QStringLiteral("%1.50").arg(i);
    item.commission = i * 0.5;
    item.cashback = cashbackOf(item.commission);
    item.pic_url = QStringLiteral("http://127.0.0.1/pic/%1").arg(i);
    item.seller_credit_score = i % 20 + 1;
    item.item_location = QStringLiteral("杭州 %1").arg(i);
    item.volume = i * 3;
    return item;
}

} // namespace hostile

} // namespace mirelo
