#include "common/page_loader.h"

#include "client/answer_reader.h"
#include "common/favourites_db.h"

#include <QSqlError>
#include <QSqlQuery>
#include <limits>

namespace mirelo {

namespace {

// The list on show replaces the previous one: its jobs that have not
// started are dropped, whatever page they belonged to.
void replacePictureList(AppServices &services, const PageLoadHooks &hooks)
{
    if (!hooks.loadPictures)
        return;
    services.pictures().setLimits(services.pictureCache().limits());
    services.pictures().replaceJobs({});
}

// The cache quota never evicts the pictures of the page on show: before a
// page's jobs are queued, the cache folder learns every id listed so far.
void markPageShown(AppServices &services)
{
    QSet<QString> ids;
    ids.reserve(services.pages().items().count());
    for (int i = 0; i < services.pages().items().count(); ++i)
        ids.insert(services.pages().items().at(i).num_iid);
    services.pictureCache().folder().setShownIds(std::move(ids));
}

} // namespace

bool loadItemPageInto(AppServices &services, const QString &address, const PageLoadHooks &hooks)
{
    return applyItemPage(services, fetchItemPage(address, services.requests().answerFetch()), hooks);
}

bool applyItemPage(AppServices &services, const ItemPageAnswer &answer, const PageLoadHooks &hooks)
{
    markPageShown(services); // the earlier page is gone
    replacePictureList(services, hooks);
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
            services.pages().items().append(std::move(record)); // the record is listed before its job is queued
            jobs.append(item.job);
        }
        // A collection whose reading failed part-way fetches no picture.
        if (collection.complete) {
            if (hooks.loadPictures) {
                markPageShown(services);
                services.pictures().addJobs(jobs);
            }
            if (hooks.jobsQueued)
                hooks.jobsQueued(jobs);
        }
    }
    return true;
}

bool loadCategoriesInto(AppServices &services, const QString &parentId, const AddCategoryHook &addCategory)
{
    const QString address = services.requests().buildCategoryUrl(parentId); // a setting that does not decode throws here
    return applyCategories(services, fetchCategories(address, parentId, services.requests().answerFetch()), addCategory);
}

bool applyCategories(AppServices &services, const CategoryAnswer &answer, const AddCategoryHook &addCategory)
{
    if (!answer.answered)
        return false;
    bool ok = false;
    int parent = answer.parentId.toInt(&ok, 10);
    if (!ok)
        parent = 0;
    for (const Category &record : answer.categories) {
        services.pages().appendCategory(record);
        if (addCategory)
            addCategory(record, parent);
    }
    return true;
}

namespace {

// A listed text past the answers' bound reads as empty, as in an answer: no
// row holds more than the window can lay out at once.
QString listedText(const QVariant &value)
{
    QString text = value.toString();
    return text.size() > MaxAnswerFieldBytes ? QString() : text;
}

// The rowid of the first row after the one given, or false when there is
// none; a failure is left in *error.
bool nextRowId(const QSqlDatabase &db, qint64 after, qint64 *rowId, QSqlError *error)
{
    QSqlQuery next(db);
    next.setForwardOnly(true);
    next.prepare(QStringLiteral("SELECT rowid FROM info WHERE rowid > ? LIMIT 1"));
    next.addBindValue(after);
    if (!next.exec() || !next.next()) {
        *error = next.lastError();
        return false;
    }
    *rowId = next.value(0).toLongLong();
    return true;
}

} // namespace

void listFavouritesInto(AppServices &services, const PageLoadHooks &hooks)
{
    replacePictureList(services, hooks);
    QSqlDatabase db = services.favourites().database();
    // The pictures' job list only where someone takes it.
    const bool wantJobs = hooks.loadPictures || hooks.jobsQueued;
    QList<PictureJob> jobs;
    // Rows come in the table's own order (its rowids). A row holding a value
    // past MaxFavouriteValueBytes cannot be read on this connection: the
    // listing passes over it and goes on after it.
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        QSqlQuery rows(db);
        rows.setForwardOnly(true);
        if (!rows.prepare(QStringLiteral("SELECT rowid, %1 FROM info WHERE rowid > ?").arg(QLatin1String(FavouriteColumns))))
            throw Exception(favouritesErrorText(rows.lastError()));
        rows.addBindValue(after);
        // Qt reads the first row within exec: a row past the bound may fail it.
        const bool executed = rows.exec();
        if (!executed && !isValueTooLong(rows.lastError()))
            throw Exception(favouritesErrorText(rows.lastError()));
        while (executed && rows.next()) {
            after = rows.value(0).toLongLong();
            Item record;
            record.num_iid = listedText(rows.value(1));
            record.title = listedText(rows.value(2));
            record.nick = listedText(rows.value(3));
            record.click_url = listedText(rows.value(4));
            record.shop_click_url = listedText(rows.value(5));
            record.price = listedText(rows.value(6));
            record.commission = readFavouriteReal(rows.value(7));
            record.pic_url = listedText(rows.value(8));
            record.cashback = readFavouriteReal(rows.value(9));
            record.sales_count = rows.value(10).toInt();
            record.seller_credit_score = rows.value(11).toInt();
            record.item_location = listedText(rows.value(12));
            record.volume = rows.value(13).toInt();
            record.picture = std::make_shared<QImage>();

            const QString id = record.num_iid;
            if (wantJobs)
                jobs.append(PictureJob{record.num_iid, record.pic_url});
            services.pages().items().append(std::move(record));
            services.pages().appendPageId(id);
            if (hooks.addRow)
                hooks.addRow(id);
        }
        QSqlError error = rows.lastError();
        if (isValueTooLong(error) && nextRowId(db, after, &after, &error))
            continue;
        if (hooks.loadPictures) {
            markPageShown(services);
            services.pictures().addJobs(jobs);
        }
        if (hooks.jobsQueued)
            hooks.jobsQueued(jobs);
        // A read stopped part way (the time limit) is a failure, not the end of the table.
        if (error.isValid())
            throw Exception(favouritesErrorText(error));
        return;
    }
}

} // namespace mirelo
