#pragma once

// Where everything sits in a row of the item list. Painting, hit testing and
// the tests all read these numbers, so a zone cannot be drawn in one place and
// pressed in another.

#include <QPoint>
#include <QRect>

namespace mirelo {

// A painted area of the row, in pixels from the row's top-left corner.
struct ItemRowZone
{
    int x, y, width, height;

    constexpr QRect rect() const { return QRect(x, y, width, height); }
    // The painted area without its first column and first row: a press on the
    // outer edge of a button or of the picture belongs to the row itself.
    constexpr bool hit(QPoint p) const
    {
        return p.x() > x && p.x() < x + width && p.y() > y && p.y() < y + height;
    }
};

struct ItemRowLayout
{
    static constexpr int RowHeight = 84;

    static constexpr ItemRowZone Picture{1, 1, 80, 80};          // the item's picture, stretched
    static constexpr ItemRowZone OpenButton{600, 31, 60, 22};    // "2", "2_1", "2_2"
    static constexpr ItemRowZone FavouriteButton{600, 57, 60, 22}; // "3.." or "4.."

    static constexpr QPoint Title{85, 5};
    static constexpr QPoint TitleSecondLine{85, 25};
    static constexpr int TitleWidth = 192; // wider titles are split into two lines
    static constexpr QPoint Shopkeeper{85, 50}; // the label, then the nick right after it
    static constexpr QPoint PriceLabel{304, 10};
    static constexpr QPoint Price{349, 5};
    static constexpr QPoint PriceMark{304, 31};       // "历史最低", "降价 ¥x", "已下架"
    static constexpr QPoint PriceNote{430, 8};        // a favourite's price when saved
    static constexpr QPoint PriceNoteSecondLine{430, 26}; // and when it was last seen at which price
    static constexpr QPoint CreditLabel{304, 50};
    static constexpr QPoint CreditIcon{349, 47};
    static constexpr QPoint VolumeLabel{460, 50};
    static constexpr QPoint Volume{540, 45};
    static constexpr int SeparatorY = 83;
};

} // namespace mirelo
