#pragma once

// The core of the page and category loads, shared by the window and the
// command-line front end.

#include "page_answers.h"
#include "app_services.h"

#include <functional>

struct PageLoadHooks
{
    std::function<void(const QString &id)> addRow; // a row for the id, in the list on show
    // Makes a worker for a collection; nullptr means "no pictures" (the CLI).
    // The window connects the worker's pictureReady before it is started.
    std::function<PictureWorker *()> makeWorker;
};

using AddCategoryHook = std::function<void(const Category &record, int parentId)>;

// Fetches the address and appends the answer's items to common.pages().items() (the
// caller has emptied the list, the rows and the listed favourite ids). Each collection gets
// one worker, registered, filled and started after its last job. Failures are
// silent; returns false when the answer could not be fetched or read at all.
// The same as applyItemPage(fetchItemPage(address)) on the calling thread.
bool loadItemPageInto(AppServices &common, const QString &address, const PageLoadHooks &hooks);

// Applies an answer fetched and read beforehand, on any thread, to the stores,
// in the answer's order: for each collection a worker is made and registered;
// each row is added as its id was read, its record listed, then its job
// queued; the worker starts after its last job. Returns answer.answered.
bool applyItemPage(AppServices &common, const ItemPageAnswer &answer, const PageLoadHooks &hooks);

// Builds and fetches the category request of parentId and reports each category
// after appending it to common.pages().categories(). Throws only when the request cannot be
// built (a protected setting that does not decode).
bool loadCategoriesInto(AppServices &common, const QString &parentId, const AddCategoryHook &addCategory);

// Appends each category of the answer to common.pages().categories(), then reports it
// under the parent that was asked for (0 when its id is not a decimal integer).
// Returns answer.answered.
bool applyCategories(AppServices &common, const CategoryAnswer &answer, const AddCategoryHook &addCategory);

// Lists every stored favourite: appends records to the item list and ids to
// the listed favourite ids, calls addRow, queues one job per favourite on one worker that is
// made, registered and started even for an empty table. Throws Exception with
// the database's message when the look-up fails.
void listFavouritesInto(AppServices &common, const PageLoadHooks &hooks);
