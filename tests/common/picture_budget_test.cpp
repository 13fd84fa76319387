// The memory budget of the records' pictures: the least recently drawn are
// emptied once the pictures drawn pass the limit; the one just drawn stays.

#include "common/picture_budget.h"

#include <gtest/gtest.h>

namespace mirelo {

namespace {

std::shared_ptr<QImage> testPicture(int side)
{
    auto picture = std::make_shared<QImage>(side, side, QImage::Format_RGB32);
    picture->fill(Qt::green);
    return picture;
}

TEST(PictureBudget, EmptiesTheLeastRecentlyDrawnPastTheLimit)
{
    const qint64 one = testPicture(10)->sizeInBytes(); // 400 bytes
    PictureBudget budget(3 * one);
    auto a = testPicture(10), b = testPicture(10), c = testPicture(10), d = testPicture(10);
    budget.used("a", a);
    budget.used("b", b);
    budget.used("c", c);
    EXPECT_EQ(budget.heldBytes(), 3 * one);
    budget.used("a", a); // drawn again: now the most recent
    budget.used("d", d);
    EXPECT_FALSE(a->isNull());
    EXPECT_TRUE(b->isNull()) << "the least recently drawn goes";
    EXPECT_FALSE(c->isNull());
    EXPECT_FALSE(d->isNull());
    EXPECT_EQ(budget.heldBytes(), 3 * one);
    EXPECT_EQ(budget.heldCount(), 3);

    // A picture larger than the whole budget stays while it is the one drawn.
    auto big = testPicture(40);
    budget.used("big", big);
    EXPECT_FALSE(big->isNull());
    EXPECT_TRUE(a->isNull() && c->isNull() && d->isNull());
    EXPECT_EQ(budget.heldBytes(), big->sizeInBytes());

    // A record released with its picture leaves nothing behind to empty.
    big.reset();
    budget.used("a", testPicture(10));
    EXPECT_EQ(budget.heldCount(), 1);
    EXPECT_EQ(budget.heldBytes(), one);

    budget.clear();
    EXPECT_EQ(budget.heldBytes(), 0);
    EXPECT_EQ(budget.heldCount(), 0);
}

TEST(PictureBudget, ANewRecordUnderAnOldIdReplacesItsEntry)
{
    const qint64 one = testPicture(10)->sizeInBytes();
    PictureBudget budget(2 * one);
    auto first = testPicture(10);
    budget.used("7", first);
    auto second = testPicture(10); // the next page's record of the same item
    budget.used("7", second);
    EXPECT_EQ(budget.heldCount(), 1);
    EXPECT_EQ(budget.heldBytes(), one);
    EXPECT_FALSE(second->isNull());
    budget.setLimit(0);
    EXPECT_FALSE(second->isNull()) << "the one just drawn stays";
}

} // namespace

} // namespace mirelo
