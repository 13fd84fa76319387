#include "client/item_store.h"

#include <gtest/gtest.h>

namespace mirelo {

namespace {

Item itemRecord(const QString &id, const QString &title, bool withPicture = false)
{
    Item r;
    r.num_iid = id;
    r.title = title;
    if (withPicture)
        r.picture = std::make_shared<QImage>();
    // The picture, where there is one, is a null image: the tests look at the pointer and its
    // owners, not at pixels.
    return r;
}

QString titleOf(const ItemStore &store, const QString &id)
{
    const Item *r = store.findFirst(id);
    return r ? r->title : QStringLiteral("<none>");
}

TEST(ItemStore, FirstMatchIsExactAndCaseSensitive)
{
    ItemStore store;
    store.append(itemRecord("123", "first 123"));
    store.append(itemRecord("abc", "lower abc"));
    store.append(itemRecord("123", "second 123"));
    store.append(itemRecord("0123", "leading zero"));

    struct Case {
        const char *id;
        const char *title;
    };
    // "123" and "0123" are equal as numbers, so a store comparing ids by value would mix them up;
    // "123 " shows that blanks are not trimmed.
    const Case cases[] = {
        {"123", "first 123"}, {"0123", "leading zero"}, {"abc", "lower abc"},
        {"ABC", "<none>"},    {"12", "<none>"},         {"", "<none>"},
        {"123 ", "<none>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(titleOf(store, c.id), c.title) << "id '" << c.id << "'";
    EXPECT_EQ(store.count(), 4);
}

TEST(ItemStore, RemovalMakesTheNextOccurrenceFirst)
{
    ItemStore store;
    store.append(itemRecord("7", "a"));
    store.append(itemRecord("8", "b"));
    store.append(itemRecord("7", "c"));
    store.append(itemRecord("7", "d"));

    struct Step {
        const char *remove;
        bool removed;
        const char *found7; // title found for "7" afterwards
        int count;
    };
    const Step steps[] = {
        {"7", true, "c", 3},
        {"9", false, "c", 3}, // unknown id: nothing happens
        {"7", true, "d", 2},
        {"7", true, "<none>", 1},
        {"7", false, "<none>", 1},
    };
    // The steps build on each other: the ids start as 7 8 7 7 and the titles as a b c d, so
    // removing "7" uncovers c, then d, then nothing, while b moves down to index 0.
    for (const Step &s : steps) {
        EXPECT_EQ(store.removeFirst(s.remove), s.removed) << s.remove;
        EXPECT_EQ(titleOf(store, "7"), s.found7);
        EXPECT_EQ(store.count(), s.count);
    }
    EXPECT_EQ(titleOf(store, "8"), "b");
    EXPECT_EQ(store.at(0).title, "b");
}

TEST(ItemStore, OrderOfArrivalIsKept)
{
    ItemStore store;
    for (const char *id : {"5", "3", "9", "3"})
        store.append(itemRecord(id, id));
    store.removeFirst("3");
    ASSERT_EQ(store.count(), 3);
    EXPECT_EQ(store.at(0).num_iid, "5");
    EXPECT_EQ(store.at(1).num_iid, "9");
    EXPECT_EQ(store.at(2).num_iid, "3");
}

TEST(ItemStore, CopiesSharePictureWithoutOwningIt)
{
    ItemStore store;
    store.append(itemRecord("1", "with picture", true));
    store.append(itemRecord("2", "without picture"));

    // A weak pointer adds no owner, so it expires exactly when the last record or copy holding the
    // picture is gone.
    std::weak_ptr<QImage> watch = store.findFirst("1")->picture;
    Item copy = *store.findFirst("1");
    EXPECT_EQ(copy.picture.get(), store.findFirst("1")->picture.get());
    copy = Item(); // releasing the copy leaves the picture
    EXPECT_FALSE(watch.expired());

    EXPECT_TRUE(store.removeFirst("2")); // a record without picture goes alone
    EXPECT_TRUE(store.removeFirst("1"));
    EXPECT_TRUE(watch.expired()) << "removing the record releases its picture";
}

TEST(ItemStore, ClearEmptiesListAndIndex)
{
    ItemStore store;
    store.append(itemRecord("1", "x"));
    store.append(itemRecord("1", "y"));
    store.clear();
    EXPECT_TRUE(store.isEmpty());
    EXPECT_EQ(store.findFirst("1"), nullptr);
    // An entry left over from before the clear would show here as "x" or as a wrong position.
    store.append(itemRecord("1", "z"));
    EXPECT_EQ(titleOf(store, "1"), "z");
}

TEST(Records, NewRecordsStartEmpty)
{
    const Item r;
    EXPECT_TRUE(r.num_iid.isEmpty());
    EXPECT_EQ(r.sales_count, 0);
    EXPECT_EQ(r.commission, 0);
    EXPECT_FALSE(r.picture);
}

} // namespace

} // namespace mirelo
