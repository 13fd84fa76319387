#pragma once

// PageStores: what the client holds of the page on show: its item records,
// every category received since start-up and the ids of the favourites
// listed. All of it belongs to the GUI thread.

#include "client/item_store.h"
#include "client/records.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace mirelo {

class PageStores
{
public:
    PageStores() = default;
    PageStores(const PageStores &) = delete;
    PageStores &operator=(const PageStores &) = delete;

    // The item records of the page on show (a result page or the favourites).
    ItemStore &items() { return m_items; }
    const ItemStore &items() const { return m_items; }
    // Copies the first record with id into destination (the copy shares its
    // picture); destination stays as it was when there is none.
    void findItem(const QString &id, Item &destination) const;
    // Releases the first record with id and its picture; nothing when none.
    void removeItem(const QString &id);

    // Every category received, in order; it only grows.
    const QList<Category> &categories() const { return m_categories; }
    void appendCategory(const Category &category) { m_categories.append(category); }
    void clearCategories() { m_categories.clear(); }

    // The ids of the favourites listed, in order; empty while a result page is on show.
    const QStringList &pageIds() const { return m_pageIds; }
    void appendPageId(const QString &id) { m_pageIds.append(id); }
    void setPageIds(const QStringList &ids) { m_pageIds = ids; }
    void clearPageIds() { m_pageIds.clear(); }
    bool hasPageId(const QString &id) const; // exact, case-sensitive
    void removePageId(const QString &id);    // the first entry equal to id

private:
    ItemStore m_items;
    QList<Category> m_categories;
    QStringList m_pageIds;
};

} // namespace mirelo
