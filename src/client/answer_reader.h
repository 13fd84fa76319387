#pragma once

// Reading the gateway's XML answers into records. Shared by the window and the
// command-line front end: the caller decides what a row, a worker and a job are.

#include "client/records.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace mirelo {

struct ItemAnswerCallbacks
{
    std::function<void()> beginCollection;                 // a "taobaoke_items" element starts: make and register a worker
    std::function<void(const QString &id)> rowAdded;       // "num_iid" read: add the item's row at once
    std::function<void(Item &&record, PictureJob &&job)> itemRead; // append the record, then queue the job
    std::function<void()> endCollection;                   // all items of the collection read: start the worker
    std::function<void(qint64 total)> totalRead;           // "total_results": how many goods the search found
};

// Every field the readers take is a short text or a number: one holding more
// than this many bytes (UTF-8) reads as empty, a number as 0.
constexpr qsizetype MaxAnswerFieldBytes = 8192;

// Walks the answer's "taobaoke_items"/"taobaoke_item" elements, and reports
// the root's "total_results" when it holds a whole number from 0 on. Failures are
// silent: an unreadable answer reads nothing; a failure mid-walk keeps what was
// read before it, drops the item being read and does not end the collection.
// No DTD or external entity is ever resolved. Returns false when the answer is
// not a well-formed XML document (nothing was read).
bool readItemAnswer(const QByteArray &xml, const ItemAnswerCallbacks &callbacks);

// Walks "item_cats"/"item_cat", a category at a time. Returns false when
// the answer is not a well-formed XML document.
bool readCategoryAnswer(const QByteArray &xml, const std::function<void(const Category &)> &categoryRead);

// True when the answer is the gateway's "error_response"; fills its code and
// message (with the sub-message, when there is one) for tools.
bool readErrorAnswer(const QByteArray &xml, QString *code, QString *msg);

// Walks the affiliate detail answer (taobao.taobaoke.items.detail.get):
// "taobaoke_item_details"/"taobaoke_item_detail", each holding an "item" read
// as an item of the search answer, and the detail's own "click_url" (and
// "shop_click_url", when given), which stand for the item's. Returns false
// when the answer is not a well-formed XML document.
bool readItemDetailAnswer(const QByteArray &xml, const std::function<void(Item &&record)> &itemRead);

// Title clean-up: every "<span class=H>", then "</span>", then "&amp;" removed.
QString cleanTitle(const QString &title);

// commission / 3.57 at two decimals, halves to even.
double cashbackOf(double commission);

// Decimal reading where text that does not read gives 0.
double readReal(const QString &text);
qint32 readInteger(const QString &text);

} // namespace mirelo
