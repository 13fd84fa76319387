/*
 * Checks that rows added to the list while a RowBatch lives are held back and reach the model
 * together when it is destroyed. The tests open a batch in a block of its own, add rows inside it,
 * and look at the row count, the rowsInserted signals and the ids after the block ends.
 */
#include "view_fixture.h"
#include "views/item_list_model.h"
#include "views/item_list_view.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <stdexcept>

namespace mirelo {

using namespace viewtest;

namespace {

class ItemRowsBatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.ok()) << app.error().toStdString();
        list = std::make_unique<ItemListView>(app.services(), nullptr);
        // Records alone do not show; the rows are added by the tests.
        for (const char *id : {"1", "2", "3", "4"})
            app.addRecord(QString::fromLatin1(id), "t", "1.00", 0, 0);
    }
    QStringList ids() const
    {
        QStringList shown;
        for (int i = 0; i < list->rowCount(); ++i)
            shown << list->itemModel()->idAt(i);
        return shown;
    }

    AppFolder app;
    std::unique_ptr<ItemListView> list;
};

TEST_F(ItemRowsBatch, RowsAddedTogetherAreAnnouncedAsOneInsertionInTheirOrder)
{
    list->addItem(QStringLiteral("1"));
    // Created after the first row, so that row is not counted.
    QSignalSpy inserted(list->itemModel(), &QAbstractItemModel::rowsInserted);
    {
        const ItemListView::RowBatch batch(*list);
        for (const char *id : {"2", "3", "4"})
            list->addItem(QString::fromLatin1(id));
        // The view learns of none of them before the batch ends.
        EXPECT_EQ(list->rowCount(), 1);
        EXPECT_EQ(inserted.count(), 0);
    }
    ASSERT_EQ(inserted.count(), 1);
    // The arguments are parent, first and last row: three new rows after row 0 are rows 1 to 3.
    EXPECT_EQ(inserted[0][1].toInt(), 1);
    EXPECT_EQ(inserted[0][2].toInt(), 3);
    EXPECT_EQ(ids(), QStringList({"1", "2", "3", "4"}));

    // Afterwards rows are announced one by one again.
    list->addItem(QStringLiteral("1"));
    // An id that is already listed gets another row.
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(list->rowCount(), 5);
}

TEST_F(ItemRowsBatch, AnErrorWhileAddingKeepsTheRowsAddedBeforeIt)
{
    try {
        const ItemListView::RowBatch batch(*list);
        list->addItem(QStringLiteral("1"));
        list->addItem(QStringLiteral("2"));
        // Unwinding destroys the batch before the handler runs, and that hands over the two held
        // rows.
        throw std::runtime_error("the answer broke off");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(ids(), QStringList({"1", "2"}));
}

TEST_F(ItemRowsBatch, ClearingDuringABatchDropsTheHeldRows)
{
    {
        const ItemListView::RowBatch batch(*list);
        list->addItem(QStringLiteral("1"));
        // The batch stays open after clearing, so the next row is held and shown as usual.
        list->clearItems();
        list->addItem(QStringLiteral("2"));
    }
    EXPECT_EQ(ids(), QStringList({"2"}));
}

} // namespace

} // namespace mirelo
