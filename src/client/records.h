#pragma once

// The records that carry the open platform's data through the client.

#include <QImage>
#include <QString>
#include <memory>

namespace mirelo {

// One affiliate item. A copy shares `picture` with the record it came from.
struct Item
{
    QString num_iid;
    QString title;
    QString nick;
    QString click_url;
    QString shop_click_url;
    QString price;
    double commission = 0;
    QString pic_url;
    double cashback = 0;
    qint32 sales_count = 0;
    qint32 seller_credit_score = 0;
    QString item_location;
    qint32 volume = 0;
    std::shared_ptr<QImage> picture; // none until pic_url is read or a favourite is listed
};

// One item category.
struct Category
{
    QString cid;
    QString parent_cid;
    QString name;
    QString is_parent;
};

// One picture download job.
struct PictureJob
{
    QString id;      // the item's num_iid
    QString pic_url; // fetched with "_b.jpg" appended
};

} // namespace mirelo
