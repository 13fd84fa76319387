#pragma once

#include "client/records.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

namespace mirelo {

// ItemStore: the item records of the page on show, in order of arrival, each
// owned together with its picture. Ids need not be unique; look-ups find the
// first record with an id. An index by id sits beside the list so that a
// look-up is not a linear scan.
class ItemStore
{
public:
    void append(Item record);
    void clear();

    int count() const { return int(m_records.size()); }
    bool isEmpty() const { return m_records.empty(); }
    const Item &at(int index) const { return *m_records[size_t(index)]; }
    Item &at(int index) { return *m_records[size_t(index)]; }

    // The first record with this id (exact, case-sensitive), or nullptr.
    const Item *findFirst(const QString &id) const;
    Item *findFirst(const QString &id);

    // Releases the first record with this id (and its picture); false if none.
    bool removeFirst(const QString &id);

private:
    std::vector<std::unique_ptr<Item>> m_records;
    QHash<QString, Item *> m_firstById;
};

} // namespace mirelo
