/*
 * Reads the whole favourites table into a list of items, and adds the items of a list whose ids
 * are not stored yet. Both start from store.database(), which checks the table and sets the time
 * limit, and both throw an Exception when a statement fails.
 */
#include "common/favourites_transfer.h"

#include "cipher/exception.h"
#include "common/favourites_db.h"
#include "common/favourites_store.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace mirelo {

namespace {

[[noreturn]] void fail(const QSqlQuery &query)
{
    throw Exception(favouritesErrorText(query.lastError()));
}

void run(QSqlQuery &query)
{
    armStatementDeadline();
    if (!query.exec())
        fail(query);
}

} // namespace

// The deadline is armed once, in run, and rows are fetched as next() steps, so the limit covers
// the whole read, not each row.
QList<Item> storedFavourites(const FavouritesStore &store)
{
    QSqlDatabase db = store.database();
    QSqlQuery rows(db);
    rows.setForwardOnly(true);
    if (!rows.prepare(QStringLiteral("SELECT %1 FROM info ORDER BY rowid").arg(QLatin1String(FavouriteColumns))))
        fail(rows);
    run(rows);
    QList<Item> items;
    while (rows.next()) {
        Item item;
        // The value numbers follow the order of FavouriteColumns.
        item.num_iid = rows.value(0).toString();
        item.title = rows.value(1).toString();
        item.nick = rows.value(2).toString();
        item.click_url = rows.value(3).toString();
        item.shop_click_url = rows.value(4).toString();
        item.price = rows.value(5).toString();
        item.commission = readFavouriteReal(rows.value(6));
        item.pic_url = rows.value(7).toString();
        item.cashback = readFavouriteReal(rows.value(8));
        item.sales_count = rows.value(9).toInt();
        item.seller_credit_score = rows.value(10).toInt();
        item.item_location = rows.value(11).toString();
        item.volume = rows.value(12).toInt();
        items.append(std::move(item));
    }
    // A read stopped part way (the time limit, a value past the bound) is a failure.
    if (rows.lastError().isValid())
        fail(rows);
    return items;
}

// Adds all the missing items or, on any failure, none. With ids 5, 5, 7 and 7 already stored, it
// adds the first 5 and returns 1.
int addMissingFavourites(const FavouritesStore &store, const QList<Item> &items)
{
    QSqlDatabase db = store.database();
    QSqlQuery begin(db);
    // Takes the write lock before the first look-up, so no other client can store an id between
    // look-up and insert. It stands outside the try because a failed BEGIN leaves nothing to roll
    // back.
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
        fail(begin);
    int added = 0;
    try {
        QSqlQuery lookUp(db);
        if (!lookUp.prepare(QStringLiteral("SELECT 1 FROM info WHERE fid = ?")))
            fail(lookUp);
        QSqlQuery insert(db);
        if (!insert.prepare(insertFavouriteStatement()))
            fail(insert);
        QSet<QString> seen;
        for (const Item &item : items) {
            if (seen.contains(item.num_iid))
                continue;
            seen.insert(item.num_iid);
            lookUp.addBindValue(favouriteTextValue(item.num_iid));
            run(lookUp);
            const bool stored = lookUp.next();
            lookUp.finish();
            if (stored)
                continue;
            bindFavourite(insert, item);
            run(insert);
            insert.finish();
            ++added;
        }
        QSqlQuery commit(db);
        if (!commit.exec(QStringLiteral("COMMIT")))
            fail(commit);
    } catch (...) {
        // Also reached when COMMIT fails; the rollback's own result is ignored so that the first
        // error reaches the caller.
        QSqlQuery rollback(db);
        rollback.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    return added;
}

} // namespace mirelo
