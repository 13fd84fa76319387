#include "page_loader.h"

#include "favourites_db.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// The list on show replaces the previous one: its jobs that have not
// started are dropped, whatever page they belonged to.
void replacePictureList(AppServices &common, const PageLoadHooks &hooks)
{
    if (!hooks.loadPictures)
        return;
    common.pictures().setLimits(common.pictureCache().limits());
    common.pictures().replaceJobs({});
}

// The cache quota never evicts the pictures of the page on show: before a
// page's jobs are queued, the cache folder learns every id listed so far.
void markPageShown(AppServices &common)
{
    QSet<QString> ids;
    ids.reserve(common.pages().items().count());
    for (int i = 0; i < common.pages().items().count(); ++i)
        ids.insert(common.pages().items().at(i).num_iid);
    common.pictureCache().folder().setShownIds(std::move(ids));
}

} // namespace

bool loadItemPageInto(AppServices &common, const QString &address, const PageLoadHooks &hooks)
{
    return applyItemPage(common, fetchItemPage(address, common.requests().answerFetch()), hooks);
}

bool applyItemPage(AppServices &common, const ItemPageAnswer &answer, const PageLoadHooks &hooks)
{
    markPageShown(common); // the earlier page is gone
    replacePictureList(common, hooks);
    if (!answer.answered)
        return false;

    for (const AnsweredCollection &collection : answer.collections) {
        QList<PictureJob> jobs;
        for (const AnsweredItem &item : collection.items) {
            if (hooks.addRow) {
                for (const QString &id : item.rowIds)
                    hooks.addRow(id);
            }
            // An item whose reading failed ends the answer: its rows stay, its record does not.
            if (!item.complete)
                break;
            Item record = item.record;
            if (record.picture) // a picture of its own, not shared with the answer
                record.picture = std::make_shared<QImage>();
            common.pages().items().append(std::move(record)); // the record is listed before its job is queued
            jobs.append(item.job);
        }
        // A collection whose reading failed part-way fetches no picture.
        if (collection.complete) {
            if (hooks.loadPictures) {
                markPageShown(common);
                common.pictures().addJobs(jobs);
            }
            if (hooks.jobsQueued)
                hooks.jobsQueued(jobs);
        }
    }
    return true;
}

bool loadCategoriesInto(AppServices &common, const QString &parentId, const AddCategoryHook &addCategory)
{
    const QString address = common.requests().buildCategoryUrl(parentId); // a setting that does not decode throws here
    return applyCategories(common, fetchCategories(address, parentId, common.requests().answerFetch()), addCategory);
}

bool applyCategories(AppServices &common, const CategoryAnswer &answer, const AddCategoryHook &addCategory)
{
    if (!answer.answered)
        return false;
    bool ok = false;
    int parent = answer.parentId.toInt(&ok, 10);
    if (!ok)
        parent = 0;
    for (const Category &record : answer.categories) {
        common.pages().appendCategory(record);
        if (addCategory)
            addCategory(record, parent);
    }
    return true;
}

void listFavouritesInto(AppServices &common, const PageLoadHooks &hooks)
{
    replacePictureList(common, hooks);
    QSqlDatabase db = common.favourites().database();
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    // No ordering of our own: rows come as the database returns them.
    if (!rows.prepare(QStringLiteral("SELECT %1 FROM info").arg(QLatin1String(FavouriteColumns))) || !rows.exec())
        throw Exception(favouritesErrorText(rows.lastError()));

    QList<PictureJob> jobs;
    while (rows.next()) {
        Item record;
        record.num_iid = rows.value(0).toString();
        record.title = rows.value(1).toString();
        record.nick = rows.value(2).toString();
        record.click_url = rows.value(3).toString();
        record.shop_click_url = rows.value(4).toString();
        record.price = rows.value(5).toString();
        record.commission = readFavouriteReal(rows.value(6));
        record.pic_url = rows.value(7).toString();
        record.cashback = readFavouriteReal(rows.value(8));
        record.sales_count = rows.value(9).toInt();
        record.seller_credit_score = rows.value(10).toInt();
        record.item_location = rows.value(11).toString();
        record.volume = rows.value(12).toInt();
        record.picture = std::make_shared<QImage>();

        const PictureJob job{record.num_iid, record.pic_url};
        const QString id = record.num_iid;
        common.pages().items().append(std::move(record));
        common.pages().appendPageId(id);
        jobs.append(job);
        if (hooks.addRow)
            hooks.addRow(id);
    }
    if (hooks.loadPictures) {
        markPageShown(common);
        common.pictures().addJobs(jobs);
    }
    if (hooks.jobsQueued)
        hooks.jobsQueued(jobs);
    // A read stopped part way (the time limit) is a failure, not the end of the table.
    if (rows.lastError().isValid())
        throw Exception(favouritesErrorText(rows.lastError()));
}
