/*
 * Draws a JPEG from an item id and a seed, and keeps finished pictures in memory. drawPicture()
 * takes every colour, size and shape from a generator seeded with those two numbers, so a picture
 * that was dropped can be drawn again on demand. PictureCache keeps a hash for lookup and a list
 * of ids for eviction; both are guarded by one mutex and must change together.
 */
#include "pictures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <random>

namespace mirelo {

QByteArray drawPicture(qint64 numIid, std::uint32_t seed)
{
    // Folds the high half of the id into the 32-bit seed, so two ids that differ only above bit 31
    // do not share a seed.
    std::mt19937 engine(std::uint32_t(numIid) ^ std::uint32_t(numIid >> 32) ^ (seed * 2654435761u));
    // Both bounds are included: between(0, 2) takes the remainder by 3 and gives 0, 1 or 2.
    auto between = [&engine](int low, int high) { return low + int(engine() % std::uint32_t(high - low + 1)); };
    auto colour = [&](int alpha) { return QColor(between(0, 255), between(0, 255), between(0, 255), alpha); };

    QImage image(PictureSide, PictureSide, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, between(0, PictureSide), PictureSide);
    background.setColorAt(0, colour(255));
    background.setColorAt(1, colour(255));
    painter.fillRect(image.rect(), background);

    const int shapes = between(3, 7);
    for (int i = 0; i < shapes; ++i) {
        painter.setBrush(colour(between(120, 230)));
        painter.setPen(QPen(colour(255), between(0, 4)));
        // A box may start 40 pixels outside the image or reach 250 + 200 = 450, past its side of
        // 310; the painter clips what lies outside.
        const QRectF box(between(-40, 250), between(-40, 250), between(40, 200), between(40, 200));
        switch (between(0, 2)) {
        case 0:
            painter.drawEllipse(box);
            break;
        case 1:
            painter.drawRoundedRect(box, between(0, 30), between(0, 30));
            break;
        default: {
            QPolygonF polygon;
            const int corners = between(3, 6);
            for (int c = 0; c < corners; ++c)
                polygon << QPointF(between(0, PictureSide), between(0, PictureSide));
            painter.drawPolygon(polygon);
        }
        }
    }
    // The frame is drawn last so that no shape covers it. A pen 6 wide, centred on a rectangle
    // inset by 3, fills the outer 6 pixels.
    painter.setPen(QPen(QColor(255, 255, 255), 6));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(image.rect().adjusted(3, 3, -3, -3));
    painter.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    if (!writer.write(image))
        return {};
    return bytes;
}

QByteArray PictureCache::picture(qint64 numIid)
{
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_pictures.constFind(numIid);
        if (it != m_pictures.constEnd())
            return *it;
    }
    // Drawn outside the lock: two threads may draw the same picture once each,
    // which costs time but never a wrong answer.
    QByteArray bytes = drawPicture(numIid, m_seed);
    // A failed drawing is not stored, so the next request for the id tries again.
    if (bytes.isEmpty())
        return bytes;
    std::lock_guard lock(m_mutex);
    // Another thread may have stored the id since the first look. Appending it twice would leave a
    // stale entry in m_order that later evicts the picture too early.
    if (!m_pictures.contains(numIid)) {
        // Ids leave in the order they were stored, and a hit does not renew them. The test for an
        // empty list keeps takeFirst() from running without an entry.
        while (!m_order.isEmpty() && m_pictures.size() >= m_capacity)
            m_pictures.remove(m_order.takeFirst());
        m_pictures.insert(numIid, bytes);
        m_order.append(numIid);
    }
    return bytes;
}

int PictureCache::size() const
{
    std::lock_guard lock(m_mutex);
    return int(m_pictures.size());
}

} // namespace mirelo
