#pragma once

// The core of the page and category loads, shared by the window and the
// command-line front end.

#include "app_services.h"

#include <functional>

struct PageLoadHooks
{
    std::function<void(const QString &id)> addRow; // AddItemNode
    // Makes a worker for a collection; nullptr means "no pictures" (the CLI).
    // The window connects the worker's pictureReady before it is started.
    std::function<PictureWorker *()> makeWorker;
};

// Fetches the address and appends the answer's items to the page stores' items (the
// caller has emptied the list, the rows and the ids listed). Each collection gets
// one worker, registered, filled and started after its last job. Failures are
// silent; returns false when the answer could not be fetched or read at all.
bool loadItemPageInto(AppServices &common, const QString &address, const PageLoadHooks &hooks);

// Builds and fetches the category request of parentId and reports each category
// after appending it to the categories received. Throws only when the request cannot be
// built (a protected setting that does not decode).
bool loadCategoriesInto(AppServices &common, const QString &parentId,
                        const std::function<void(const Category &record, int parentId)> &addCategory);

// Lists every stored favourite: appends records to records and ids to the
// page stores, calls addRow, queues one job per favourite on one worker that is
// made, registered and started even for an empty table. Throws Exception with
// the database's message when the look-up fails.
void listFavouritesInto(AppServices &common, const PageLoadHooks &hooks);
