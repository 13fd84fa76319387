// The zones of an item row: where the buttons and the picture are painted,
// and which points of them take presses and hovering (limits inclusive).

#include "views/item_row_layout.h"

#include <gtest/gtest.h>

namespace mirelo {

namespace {

TEST(ItemRowLayoutZones, PaintedPlaces)
{
    EXPECT_EQ(ItemRowLayout::OpenButton.rect(), QRect(600, 31, 60, 22));
    EXPECT_EQ(ItemRowLayout::FavouriteButton.rect(), QRect(600, 57, 60, 22));
    EXPECT_EQ(ItemRowLayout::Picture.rect(), QRect(1, 1, 80, 80));
    EXPECT_EQ(ItemRowLayout::RowHeight, 84);
}

TEST(ItemRowLayoutZones, HitLimitsAreInclusive)
{
    struct Case
    {
        const char *zone;
        ItemRowZone rect;
        int left, top, right, bottom; // the first and last points inside
    };
    for (const Case &c : {Case{"open", ItemRowLayout::OpenButton, 601, 32, 659, 52},
                          Case{"favourite", ItemRowLayout::FavouriteButton, 601, 58, 659, 78},
                          Case{"picture", ItemRowLayout::Picture, 2, 2, 80, 80}}) {
        EXPECT_TRUE(c.rect.hit(QPoint(c.left, c.top))) << c.zone;
        EXPECT_TRUE(c.rect.hit(QPoint(c.right, c.bottom))) << c.zone;
        EXPECT_FALSE(c.rect.hit(QPoint(c.left - 1, c.top))) << c.zone;
        EXPECT_FALSE(c.rect.hit(QPoint(c.left, c.top - 1))) << c.zone;
        EXPECT_FALSE(c.rect.hit(QPoint(c.right + 1, c.bottom))) << c.zone;
        EXPECT_FALSE(c.rect.hit(QPoint(c.right, c.bottom + 1))) << c.zone;
    }
    // The layout is usable where constants are required.
    static_assert(ItemRowLayout::OpenButton.hit(QPoint(630, 40)));
    static_assert(!ItemRowLayout::FavouriteButton.hit(QPoint(630, 40)));
}

} // namespace

} // namespace mirelo
