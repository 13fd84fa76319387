/*
 * Looks up and removes page entries by id; a removal takes the first match alone, so when an id
 * occurs twice its second entry stays.
 */
#include "common/page_stores.h"

namespace mirelo {

void PageStores::findItem(const QString &id, Item &destination) const
{
    if (const Item *record = m_items.findFirst(id))
        destination = *record; // the copy shares the picture
}

void PageStores::removeItem(const QString &id)
{
    m_items.removeFirst(id);
}

bool PageStores::hasPageId(const QString &id) const
{
    return m_pageIds.contains(id, Qt::CaseSensitive);
}

void PageStores::removePageId(const QString &id)
{
    m_pageIds.removeOne(id);
}

} // namespace mirelo
