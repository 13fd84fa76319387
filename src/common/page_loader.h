#pragma once

// The core of the page and category loads, shared by the window and the
// command-line front end.

#include "common/app_services.h"
#include "common/page_answers.h"

#include <functional>

namespace mirelo {

struct PageLoadHooks
{
    std::function<void(const QString &id)> addRow; // a row for the id, in the list on show
    // The list's pictures go to services.pictures() (false: no pictures, the CLI).
    bool loadPictures = false;
    // Told of the picture jobs of each collection read whole and of each
    // favourites listing, in order, whether or not loadPictures is set.
    std::function<void(const QList<PictureJob> &jobs)> jobsQueued;
};

using AddCategoryHook = std::function<void(const Category &record, int parentId)>;

// Fetches the address and appends the answer's items to services.pages().items() (the
// caller has emptied the list, the rows and the listed favourite ids). The page
// replaces the picture loader's list; each complete collection's jobs are
// queued after its last item. Failures are
// silent; returns false when the answer could not be fetched or read at all.
// The same as applyItemPage(fetchItemPage(address)) on the calling thread.
bool loadItemPageInto(AppServices &services, const QString &address, const PageLoadHooks &hooks);

// Applies an answer fetched and read beforehand, on any thread, to the stores,
// in the answer's order: the picture loader's previous list is replaced; each
// row is added as its id was read and its record listed; a collection's
// picture jobs are queued after its last item, and not at all when its
// reading failed part-way. Returns answer.answered.
bool applyItemPage(AppServices &services, const ItemPageAnswer &answer, const PageLoadHooks &hooks);

// Builds and fetches the category request of parentId and reports each category
// after appending it to services.pages().categories(). Throws only when the request cannot be
// built (a protected setting that does not decode).
bool loadCategoriesInto(AppServices &services, const QString &parentId, const AddCategoryHook &addCategory);

// Appends each category of the answer to services.pages().categories(), then reports it
// under the parent that was asked for (0 when its id is not a decimal integer).
// Returns answer.answered.
bool applyCategories(AppServices &services, const CategoryAnswer &answer, const AddCategoryHook &addCategory);

// Lists every stored favourite: appends records to the item list and ids to
// the listed favourite ids, calls addRow, and replaces the picture loader's list
// with one job per favourite (an empty list for an empty table). Throws Exception with
// the database's message when the look-up fails.
void listFavouritesInto(AppServices &services, const PageLoadHooks &hooks);

} // namespace mirelo
