/*
 * Checks how the item list orders its rows: how texts and numbers are turned into whole numbers,
 * how sorting by a key treats ties, and what comparing two rows returns. The sorting tests fill
 * the list through load(), sort it with sortItems() and read the result back as a string of ids
 * with order(). Sorting also sets the key that compareRows() uses afterwards, so a comparison has
 * to follow the sort it belongs to.
 */
#include "common/app_services.h"
#include "view_fixture.h"
#include "views/item_list_model.h"
#include "views/item_list_view.h"

#include <gtest/gtest.h>

namespace mirelo {

using namespace viewtest;

namespace {

TEST(ItemWholeNumber, RoundsHalvesAwayFromZeroAndReadsJunkAsZero)
{
    struct Case
    {
        const char *text;
        qint64 whole;
    };
    // Text that is not a number counts as 0, and so do "nan" and a decimal comma. A value too
    // large for qint64 is held at the maximum.
    for (const Case &c : {Case{"12.5", 13}, Case{"12.49", 12}, Case{"13.4", 13}, Case{"-2.5", -3}, Case{"0.5", 1},
                          Case{"abc", 0}, Case{"", 0}, Case{"12,5", 0}, Case{"7", 7}, Case{"nan", 0},
                          Case{"1e300", std::numeric_limits<qint64>::max()}}) {
        EXPECT_EQ(ItemListModel::wholeNumber(QString::fromLatin1(c.text)), c.whole) << c.text;
    }
    EXPECT_EQ(ItemListModel::wholeNumber(2.5), 3);
    EXPECT_EQ(ItemListModel::wholeNumber(-0.5), -1);
}

class ItemSort : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.ok()) << app.error().toStdString();
        // There is no preview window here; sorting does not need one.
        items = std::make_unique<ItemListView>(app.services(), nullptr);
    }
    // The defaults let the tables below name just the fields that matter. An empty price counts as
    // 0.
    struct Row
    {
        QString id;
        QString price{};
        int credit = 0;
        int volume = 0;
        double cashback = 0;
    };
    // Replaces the whole content, so cases can reuse the same ids. The order of the vector becomes
    // the row order before sorting, which the tie checks rely on. The cashback is set through the
    // returned record, as addRecord is not given it.
    void load(const std::vector<Row> &rows)
    {
        app.clearList(*items);
        for (const Row &r : rows) {
            Item &record = app.addRecord(r.id, "t", r.price, r.credit, r.volume);
            record.cashback = r.cashback;
            items->addItem(r.id);
        }
    }
    QString order() const
    {
        QStringList ids;
        for (int i = 0; i < items->rowCount(); ++i)
            ids << items->itemModel()->idAt(i);
        return ids.join(QLatin1Char(' '));
    }

    AppFolder app;
    std::unique_ptr<ItemListView> items;
};

TEST_F(ItemSort, OrdersAreStableBothWays)
{
    struct Case
    {
        const char *name;
        ItemSortKey key;
        bool ascending;
        std::vector<Row> rows;
        const char *expected;
    };
    // Prices 13.4, 12.5, 12.49 and "xyz" count as 13, 13, 12 and 0. Ascending gives d c a b;
    // descending gives a b c d, with a still before b, so descending is not the ascending result
    // reversed. Cashbacks 2.5, 2.6, 2.4 and 1.5 count as 3, 3, 2 and 2, hence c d a b.
    const std::vector<Case> cases = {
        {"price ties after rounding", SortByPrice, true,
         {{"a", "13.4"}, {"b", "12.5"}, {"c", "12.49"}, {"d", "xyz"}}, "d c a b"},
        {"price descending keeps ties", SortByPrice, false,
         {{"a", "13.4"}, {"b", "12.5"}, {"c", "12.49"}, {"d", "xyz"}}, "a b c d"},
        {"letters sort as zero", SortByPrice, true, {{"a", "1"}, {"b", "abc"}, {"c", "0"}, {"d", "-1"}}, "d b c a"},
        {"credit", SortByCredit, true, {{"a", "", 5}, {"b", "", 2}, {"c", "", 5}, {"d", "", 9}}, "b a c d"},
        {"credit descending", SortByCredit, false, {{"a", "", 5}, {"b", "", 2}, {"c", "", 5}, {"d", "", 9}},
         "d a c b"},
        {"volume", SortByVolume, false, {{"a", "", 0, 10}, {"b", "", 0, 30}, {"c", "", 0, 10}}, "b a c"},
        {"cashback rounds", SortByCashback, true,
         {{"a", "", 0, 0, 2.5}, {"b", "", 0, 0, 2.6}, {"c", "", 0, 0, 2.4}, {"d", "", 0, 0, 1.5}}, "c d a b"},
        {"all equal ascending", SortByVolume, true, {{"a"}, {"b"}, {"c"}}, "a b c"},
        {"all equal descending", SortByVolume, false, {{"a"}, {"b"}, {"c"}}, "a b c"},
    };
    for (const Case &c : cases) {
        load(c.rows);
        items->sortItems(c.key, c.ascending);
        EXPECT_EQ(order(), QString::fromLatin1(c.expected)) << c.name;
        EXPECT_EQ(items->itemModel()->sortKey(), c.key) << c.name;
        // Sorting again with the same key and direction must change nothing: it neither flips the
        // direction nor moves ties.
        items->sortItems(c.key, c.ascending);
        EXPECT_EQ(order(), QString::fromLatin1(c.expected)) << c.name << ": second sort";
    }
}

TEST_F(ItemSort, CompareUsesTheCurrentKeyAndMissingRecordsAsZero)
{
    load({{"a", "20", 3, 7}, {"b", "10", 5, 2}});
    items->addItem("missing");
    int a = 0, b = 1, m = 2;
    struct Case
    {
        ItemSortKey key;
        int ab, am;
    };
    // The result is a difference, not just a sign: credit 3 - 5 = -2, price 20 - 10 = 10, volume 7
    // - 2 = 5. Against the row without a record, the value of a itself remains.
    for (const Case &c : {Case{SortByCredit, -2, 3}, Case{SortByPrice, 10, 20}, Case{SortByVolume, 5, 7}}) {
        items->sortItems(c.key, true);
        // Sorting moves the rows, so the index of each id is looked up again.
        for (int i = 0; i < items->rowCount(); ++i) {
            const QString id = items->itemModel()->idAt(i);
            (id == "a" ? a : id == "b" ? b : m) = i;
        }
        EXPECT_EQ(items->itemModel()->compareRows(a, b), c.ab) << c.key;
        EXPECT_EQ(items->itemModel()->compareRows(a, m), c.am) << c.key;
    }
}

TEST_F(ItemSort, RowsAddedAfterASortAreAppended)
{
    load({{"a", "3"}, {"b", "1"}});
    items->sortItems(SortByPrice, true);
    ASSERT_EQ(order(), "b a");
    // A price of 0 would sort first, yet c must end up last: the order is not applied to later
    // rows.
    app.addRecord("c", "t", "0");
    items->addItem("c");
    EXPECT_EQ(order(), "b a c");
}

} // namespace

} // namespace mirelo
