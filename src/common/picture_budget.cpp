#include "common/picture_budget.h"

namespace mirelo {

void PictureBudget::setLimit(qint64 bytes)
{
    m_limit = bytes;
    trim();
}

void PictureBudget::used(const QString &id, const std::shared_ptr<QImage> &picture)
{
    if (!picture)
        return;
    const auto found = m_byId.constFind(id);
    if (found != m_byId.constEnd())
        drop(*found, false); // the same picture again, or a new record under an old id
    m_recent.push_front(Entry{id, picture, qint64(picture->sizeInBytes())});
    m_byId.insert(id, m_recent.begin());
    m_held += m_recent.front().bytes;
    trim();
}

void PictureBudget::clear()
{
    m_recent.clear();
    m_byId.clear();
    m_held = 0;
}

// The picture just used always stays, even alone past the limit.
void PictureBudget::trim()
{
    while (m_held > m_limit && m_recent.size() > 1)
        drop(std::prev(m_recent.end()), true);
}

void PictureBudget::drop(std::list<Entry>::iterator entry, bool empty)
{
    if (empty) {
        if (const std::shared_ptr<QImage> picture = entry->picture.lock())
            *picture = QImage(); // releases the pixels; the row reads its file again
    }
    m_held -= entry->bytes;
    m_byId.remove(entry->id);
    m_recent.erase(entry);
}

} // namespace mirelo
