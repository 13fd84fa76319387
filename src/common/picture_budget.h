#pragma once

// PictureBudget: keeps the pixels held by the item records' picture objects
// within a byte budget. The item list reports each picture it draws; when the
// pictures reported pass the budget, those drawn longest ago are emptied, and
// their rows read them again from the cache file when they are next painted.
// The records own the picture objects; this class holds them weakly, so a
// record released with its picture simply drops out.

#include <QHash>
#include <QImage>
#include <QString>
#include <list>
#include <memory>

namespace mirelo {

class PictureBudget
{
public:
    static constexpr qint64 DefaultBytes = 32LL * 1024 * 1024;

    explicit PictureBudget(qint64 limitBytes = DefaultBytes) : m_limit(limitBytes) {}

    void setLimit(qint64 bytes);
    qint64 limit() const { return m_limit; }

    // picture (the record of id's) has just been drawn: it becomes the most
    // recent, and the least recent ones are emptied while the total passes the limit.
    void used(const QString &id, const std::shared_ptr<QImage> &picture);

    // Pixel bytes of the pictures reported and not emptied since.
    qint64 heldBytes() const { return m_held; }
    int heldCount() const { return int(m_byId.size()); }

    // Forgets every picture (their records are being released).
    void clear();

private:
    struct Entry
    {
        QString id;
        std::weak_ptr<QImage> picture;
        qint64 bytes = 0;
    };
    void trim();
    void drop(std::list<Entry>::iterator entry, bool empty);

    std::list<Entry> m_recent; // most recent first
    QHash<QString, std::list<Entry>::iterator> m_byId;
    qint64 m_held = 0;
    qint64 m_limit;
};

} // namespace mirelo
