#include "client/item_store.h"

namespace mirelo {

void ItemStore::append(Item record)
{
    m_records.push_back(std::make_unique<Item>(std::move(record)));
    Item *added = m_records.back().get();
    // Only the first record of an id is indexed; later duplicates wait their turn.
    if (!m_firstById.contains(added->num_iid))
        m_firstById.insert(added->num_iid, added);
}

void ItemStore::clear()
{
    m_firstById.clear();
    m_records.clear();
}

const Item *ItemStore::findFirst(const QString &id) const
{
    return m_firstById.value(id, nullptr);
}

Item *ItemStore::findFirst(const QString &id)
{
    return m_firstById.value(id, nullptr);
}

bool ItemStore::removeFirst(const QString &id)
{
    const auto hit = m_firstById.find(id);
    if (hit == m_firstById.end())
        return false;
    Item *first = hit.value();
    m_firstById.erase(hit);

    auto pos = m_records.begin();
    while (pos != m_records.end() && pos->get() != first)
        ++pos;
    if (pos == m_records.end())
        return false; // cannot happen while the index matches the list
    pos = m_records.erase(pos); // releases the record; its picture goes unless a copy still shares it

    // The next record with the same id, if any, becomes the one a look-up finds.
    for (; pos != m_records.end(); ++pos) {
        if ((*pos)->num_iid == id) {
            m_firstById.insert(id, pos->get());
            break;
        }
    }
    return true;
}

} // namespace mirelo
