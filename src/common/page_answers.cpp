/*
 * Turns a fetch result into an ItemPageAnswer or CategoryAnswer without touching any store. The
 * fetch functions differ only in whose transfer they use; they end in itemPageOf or categoriesOf,
 * which sort out failures before the body is read. readItemPage and readCategories gather what the
 * answer reader reports through callbacks, so what was reported before a reading failure is kept.
 */
#include "common/page_answers.h"

#include "client/answer_reader.h"

namespace mirelo {

namespace {

// A transfer that completed with an error status is no answer either.
bool answerBody(FetchResult &&result, QByteArray &body)
{
    // 200 to 299 pass, so a 304 or 404 is refused; body is then left as it was.
    if (!result.ok || result.status < 200 || result.status >= 300)
        return false;
    body = std::move(result.body);
    return true;
}

ItemPageAnswer itemPageOf(FetchResult &&fetched)
{
    // Tested before the status, so that the notice gets the transfer's own error text and not a
    // status number.
    if (!fetched.ok) {
        ItemPageAnswer unreachable;
        unreachable.problem = ItemPageAnswer::Problem::Unreachable;
        unreachable.problemDetail = fetched.error;
        return unreachable;
    }
    const long status = fetched.status;
    QByteArray body;
    if (!answerBody(std::move(fetched), body)) {
        ItemPageAnswer refused;
        refused.problem = ItemPageAnswer::Problem::HttpStatus;
        refused.problemDetail = QString::number(status);
        return refused;
    }
    ItemPageAnswer answer = readItemPage(body);
    answer.answered = true;
    QString code, message;
    // An error is looked for only when no collection was met; a collection without items counts as
    // an empty result. answered stays true either way, since the gateway did reply.
    if (answer.collections.isEmpty() && readErrorAnswer(body, &code, &message)) {
        answer.problem = ItemPageAnswer::Problem::ErrorAnswer;
        answer.problemDetail = message.isEmpty() ? code : message;
    }
    return answer;
}

CategoryAnswer categoriesOf(FetchResult &&fetched, const QString &parentId)
{
    CategoryAnswer answer;
    // Set before the fetch is judged, so a failed answer still tells which category it was for.
    answer.parentId = parentId;
    QByteArray body;
    if (!answerBody(std::move(fetched), body))
        return answer;
    answer.answered = true;
    answer.categories = readCategories(body);
    return answer;
}

} // namespace

// Includes the rows of items whose reading failed, as those rows are listed too.
QStringList ItemPageAnswer::rowIds() const
{
    QStringList ids;
    for (const AnsweredCollection &collection : collections) {
        for (const AnsweredItem &item : collection.items)
            ids += item.rowIds;
    }
    return ids;
}

ItemPageAnswer readItemPage(const QByteArray &body)
{
    // The reader reports rows while an item is being read and the record at
    // its end; an item whose reading fails keeps the rows it already reported.
    ItemPageAnswer answer;
    // Points into the last collection's list. That list grows only while this is null, so an
    // append never leaves it dangling. Two ids "5" and "6" followed by their record give one
    // AnsweredItem with both rowIds; the next id starts another.
    AnsweredItem *open = nullptr; // the item being read, once one of its rows was reported
    // Valid only once beginCollection has run, as last() needs a non-empty list.
    auto collection = [&answer]() -> AnsweredCollection & { return answer.collections.last(); };
    ItemAnswerCallbacks callbacks;
    callbacks.beginCollection = [&] {
        answer.collections.append(AnsweredCollection());
        open = nullptr;
    };
    callbacks.rowAdded = [&](const QString &id) {
        if (!open) {
            collection().items.append(AnsweredItem());
            open = &collection().items.last();
        }
        open->rowIds.append(id);
    };
    callbacks.itemRead = [&](Item &&record, PictureJob &&job) {
        // An item that reported no row is still recorded, with empty rowIds.
        if (!open) {
            collection().items.append(AnsweredItem());
            open = &collection().items.last();
        }
        open->record = std::move(record);
        open->job = std::move(job);
        open->complete = true;
        // Without this the next item's rows would be added to the finished one.
        open = nullptr;
    };
    callbacks.endCollection = [&] {
        collection().complete = true;
        open = nullptr;
    };
    callbacks.totalRead = [&answer](qint64 total) { answer.totalResults = total; };
    readItemAnswer(body, callbacks);
    return answer;
}

QList<Category> readCategories(const QByteArray &body)
{
    QList<Category> categories;
    readCategoryAnswer(body, [&categories](const Category &record) { categories.append(record); });
    return categories;
}

ItemPageAnswer fetchItemPage(const QString &address, const FetchOptions &options)
{
    return itemPageOf(fetchUrl(address, options));
}

CategoryAnswer fetchCategories(const QString &address, const QString &parentId, const FetchOptions &options)
{
    return categoriesOf(fetchUrl(address, options), parentId);
}

// stop is a plain pointer, so the flag must outlive the call; GatewayClient's worker sees to that
// by holding the job's shared_ptr.
ItemPageAnswer fetchItemPage(CurlTransfer &transfer, const QString &address, const FetchOptions &options,
                             const std::atomic<bool> *stop)
{
    return itemPageOf(fetchUrl(transfer, address, options, stop));
}

CategoryAnswer fetchCategories(CurlTransfer &transfer, const QString &address, const QString &parentId,
                               const FetchOptions &options, const std::atomic<bool> *stop)
{
    return categoriesOf(fetchUrl(transfer, address, options, stop), parentId);
}

} // namespace mirelo
