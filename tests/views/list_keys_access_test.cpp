// Both lists from the keyboard and through the accessibility interface: the
// navigation keys move the current row, which the user sees as the selected
// row's colours; a screen reader reads each row's name.

#include "common/app_services.h"
#include "view_fixture.h"
#include "views/category_row_delegate.h"
#include "views/category_tree_view.h"
#include "views/item_list_model.h"
#include "views/item_list_view.h"
#include "views/item_row_layout.h"
#include "views/preview_window.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace mirelo {

using namespace viewtest;

namespace {

// A key on a view that has the keyboard focus.
void keyOnFocused(QWidget *view, Qt::Key key)
{
    ASSERT_TRUE(view->hasFocus()) << "the view has no focus";
    QTest::keyClick(view, key);
}

void focusShown(QWidget *view)
{
    view->show();
    QApplication::setActiveWindow(view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    view->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->hasFocus(); }, 2000));
}

// The name each row of a view offers to assistive technology, in row order.
QStringList accessibleNames(QWidget *view)
{
    QStringList names;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view);
    if (!list)
        return {QStringLiteral("<no interface>")};
    // A tree view also offers its (hidden) header as a child: it must name nothing.
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface *child = list->child(i);
        if (!child)
            names << QStringLiteral("<no child>");
        else if (child->role() == QAccessible::TreeItem)
            names << child->text(QAccessible::Name);
        else if (!child->text(QAccessible::Name).isEmpty())
            names << QStringLiteral("<%1 named %2>").arg(child->role()).arg(child->text(QAccessible::Name));
    }
    return names;
}

class ItemListKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.ok()) << app.error().toStdString();
        items = std::make_unique<ItemListView>(app.services(), nullptr);
        items->setFrameShape(QFrame::NoFrame); // as in the window
        items->resize(ListWidth + 40, 400);
    }
    void addRows(int n)
    {
        for (int i = 0; i < n; ++i) {
            const QString id = QString::number(100 + i);
            Item &record = app.addRecord(id, QStringLiteral("标题 %1").arg(i), QStringLiteral("%1.50").arg(i));
            record.nick = QStringLiteral("店%1").arg(i);
            items->addItem(id);
        }
    }
    // The rows that show the selection background, among those in sight.
    QList<int> selectedRowsInSight()
    {
        const QImage shot = grabWidget(items->viewport());
        QList<int> rows;
        for (int row = 0; row < items->rowCount(); ++row) {
            const QRect place = items->rowRect(row);
            const QPoint blank(250, place.top() + 70); // only the selection background paints here
            if (shot.rect().contains(blank) && shot.pixelColor(blank) == TreedownLeft)
                rows << row;
        }
        return rows;
    }

    AppFolder app;
    std::unique_ptr<ItemListView> items;
};

TEST_F(ItemListKeys, NavigationKeysMoveTheSelectedRow)
{
    addRows(30); // 84 px rows in a 400 px list: four whole rows in sight
    focusShown(items.get());
    struct Step
    {
        Qt::Key key;
        int row;
    };
    // Page Down goes to the row one list height further (400 px below row 0
    // lies in row 4), Page Up back by as much.
    for (const Step &step : {Step{Qt::Key_Home, 0}, Step{Qt::Key_Down, 1}, Step{Qt::Key_Down, 2}, Step{Qt::Key_Up, 1},
                             Step{Qt::Key_Home, 0}, Step{Qt::Key_PageDown, 4}, Step{Qt::Key_PageUp, 0},
                             Step{Qt::Key_End, 29}, Step{Qt::Key_PageUp, 24}, Step{Qt::Key_Up, 23}}) {
        keyOnFocused(items.get(), step.key);
        EXPECT_EQ(selectedRowsInSight(), QList<int>{step.row}) << "after key " << step.key;
    }
}

TEST_F(ItemListKeys, EachRowIsNamedByTitlePriceAndShop)
{
    addRows(3);
    items->addItem("no-record"); // a row whose record is gone has an empty name
    items->show();
    EXPECT_EQ(accessibleNames(items.get()), (QStringList{QStringLiteral("标题 0, 0.50, 店0"), QStringLiteral("标题 1, 1.50, 店1"),
                                                         QStringLiteral("标题 2, 2.50, 店2"), QString()}));
    // The names follow the rows when they are sorted.
    items->sortItems(SortByPrice, false);
    EXPECT_EQ(accessibleNames(items.get()), (QStringList{QStringLiteral("标题 2, 2.50, 店2"), QStringLiteral("标题 1, 1.50, 店1"),
                                                         QStringLiteral("标题 0, 0.50, 店0"), QString()}));
}

Category makeCategory(const QString &cid, const QString &name)
{
    Category c;
    c.cid = cid;
    c.name = name;
    c.is_parent = QStringLiteral("true");
    return c;
}

class CategoryTreeKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.ok()) << app.error().toStdString();
        tree = std::make_unique<CategoryTreeView>(app.skin());
        tree->setFrameShape(QFrame::NoFrame); // as in the window: ten whole rows in sight
        tree->resize(202, 24 * 10);
    }
    // The rows in sight (by their names) that show the selection colour.
    QStringList selectedNames()
    {
        const QImage shot = grabWidget(tree->viewport());
        QStringList names;
        for (int y = 12; y < shot.height(); y += CategoryRowDelegate::RowHeight) {
            if (shot.pixelColor(shot.width() - 3, y) == CategoryRowDelegate::SelectionColour)
                names << tree->categoryAt(QPoint(100, y))->name;
        }
        return names;
    }

    AppFolder app;
    std::unique_ptr<CategoryTreeView> tree;
};

TEST_F(CategoryTreeKeys, NavigationKeysMoveTheSelectedRow)
{
    for (int i = 0; i < 30; ++i)
        tree->addCategory(makeCategory(QString::number(10 + i), QStringLiteral("c%1").arg(i)), 0);
    focusShown(tree.get());
    struct Step
    {
        Qt::Key key;
        const char *name;
    };
    // Ten rows in sight: Page Down goes ten rows on, Page Up ten back.
    for (const Step &step : {Step{Qt::Key_Home, "c0"}, Step{Qt::Key_Down, "c1"}, Step{Qt::Key_Up, "c0"},
                             Step{Qt::Key_PageDown, "c10"}, Step{Qt::Key_PageUp, "c0"}, Step{Qt::Key_End, "c29"},
                             Step{Qt::Key_Up, "c28"}, Step{Qt::Key_Home, "c0"}}) {
        keyOnFocused(tree.get(), step.key);
        EXPECT_EQ(selectedNames(), QStringList{QString::fromLatin1(step.name)}) << "after key " << step.key;
    }
}

TEST_F(CategoryTreeKeys, EachRowIsNamedByItsCategory)
{
    const QModelIndex women = tree->addCategory(makeCategory("16", "女装"), 0);
    tree->addCategory(makeCategory("30", "男装"), 0);
    tree->addCategory(makeCategory("50010850", "连衣裙"), 16);
    tree->show();
    EXPECT_EQ(accessibleNames(tree.get()), (QStringList{QStringLiteral("女装"), QStringLiteral("男装")}));
    tree->expand(women);
    QApplication::processEvents(); // the view lays out the opened row
    EXPECT_EQ(accessibleNames(tree.get()),
              (QStringList{QStringLiteral("女装"), QStringLiteral("连衣裙"), QStringLiteral("男装")}));
}

} // namespace

} // namespace mirelo
