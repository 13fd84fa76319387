#pragma once

// A gateway answer fetched and read, but not yet applied to the stores: the
// step of a page or category load that may run on any thread. Applying it to
// the stores and the lists is the GUI thread's (page_loader.h).

#include "client/http_fetch.h"
#include "client/records.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <atomic>

namespace mirelo {

class CurlTransfer;

// One "taobaoke_item" as the walk of the answer met it.
struct AnsweredItem
{
    QStringList rowIds;    // the text of each "num_iid" element, in order: a row each (usually one)
    bool complete = false; // false: reading failed inside this item, its record is dropped
    Item record;    // the record carries an empty picture when it has a pic_url
    PictureJob job;
};

// One "taobaoke_items" element: the items of one picture worker.
struct AnsweredCollection
{
    QList<AnsweredItem> items;
    bool complete = false; // false: reading failed inside it, its worker is never started
};

struct ItemPageAnswer
{
    // Why a page brings no items, for the notice in the empty list.
    enum class Problem { None, Unreachable, HttpStatus, ErrorAnswer };

    bool answered = false; // fetched with a success status; a body that does not read leaves no collection
    Problem problem = Problem::None;
    QString problemDetail; // the transfer's error, the HTTP status or the error answer's message
    QList<AnsweredCollection> collections;
    qint64 totalResults = -1; // how many goods the search found; -1: the answer does not say
    QStringList rowIds() const; // every row the page adds, in answer order
};

struct CategoryAnswer
{
    QString parentId;       // the category whose children were asked for ("0": the top level)
    bool answered = false;  // fetched with a success status
    QList<Category> categories; // in answer order
};

// Reading alone, from an answer's bytes (answered is left false).
ItemPageAnswer readItemPage(const QByteArray &body);
QList<Category> readCategories(const QByteArray &body);

// Fetch and read through the calling thread's own transfer slot.
ItemPageAnswer fetchItemPage(const QString &address, const FetchOptions &options);
CategoryAnswer fetchCategories(const QString &address, const QString &parentId, const FetchOptions &options);

// The same through the caller's transfer slot; abandoned (nothing answered)
// as soon as stop becomes true.
ItemPageAnswer fetchItemPage(CurlTransfer &transfer, const QString &address, const FetchOptions &options,
                             const std::atomic<bool> *stop);
CategoryAnswer fetchCategories(CurlTransfer &transfer, const QString &address, const QString &parentId,
                               const FetchOptions &options, const std::atomic<bool> *stop);

} // namespace mirelo

Q_DECLARE_METATYPE(mirelo::ItemPageAnswer)
Q_DECLARE_METATYPE(mirelo::CategoryAnswer)
