#pragma once

// Item pictures: 310 x 310 JPEGs of coloured shapes drawn from the item id.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <cstdint>
#include <mutex>

namespace mirelo {

constexpr int PictureSide = 310;

// Draws the picture of an item: the same id and seed always give the same bytes.
QByteArray drawPicture(qint64 numIid, std::uint32_t seed);

// Generated pictures kept in memory, at most `capacity` of them; the oldest
// goes first. Safe to use from the server's threads.
class PictureCache
{
public:
    PictureCache(std::uint32_t seed, int capacity) : m_seed(seed), m_capacity(capacity) {}
    QByteArray picture(qint64 numIid);
    int size() const;

private:
    std::uint32_t m_seed;
    int m_capacity;
    mutable std::mutex m_mutex;
    QHash<qint64, QByteArray> m_pictures;
    QList<qint64> m_order;
};

} // namespace mirelo
