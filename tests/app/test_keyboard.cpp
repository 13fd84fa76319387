// The window from the keyboard alone: the Tab order, browsing a category with
// the arrow keys and Return, opening an item and its menu. Keys are pressed
// on the focused control; the checks are the gateway's request log, the
// addresses opened and the menu that pops up.

#include "window_fixture.h"

#include "category_tree_view.h"
#include "item_list_view.h"
#include "page_chooser.h"
#include "picture_button.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

QString param(const RequestLine &request, const char *name)
{
    return request.params.value(QString::fromLatin1(name));
}

class KeyboardTest : public WindowTest
{
protected:
    // A shown, active window whose control has the keyboard focus.
    MainWindow &activeWindow()
    {
        MainWindow &w = makeWindow();
        QApplication::setActiveWindow(&w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }
    void focus(QWidget *control)
    {
        control->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([control] { return control->hasFocus(); }, 2000))
            << control->objectName().toStdString() << " did not take the focus";
    }
    // A key on the control that has the focus.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "nothing has the focus";
        keyClickAndWait(focused, key, modifiers);
    }
    QList<RequestLine> categoryQueries() const { return requests(QStringLiteral("taobao.itemcats.get")); }
};

TEST_F(KeyboardTest, TabReachesTheSearchBothListsAndThePagingBar)
{
    MainWindow &w = activeWindow();
    search(QStringLiteral("连衣裙")); // enables the paging bar
    ASSERT_TRUE(control<QWidget>(w, "pnl_PageControls")->isEnabled());
    focus(control<QLineEdit>(w, "E_Serch"));
    QStringList reached{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 6; ++i) {
        key(Qt::Key_Tab);
        reached << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("-"));
    }
    EXPECT_EQ(reached, (QStringList{"E_Serch", "b_Srech", "vlefttree", "itemTree", "B_PFrist", "cbox_pagecount",
                                    "b_Pnext"}));

    // The search button works from the keyboard too, and shows that it has the focus.
    focus(control<QLineEdit>(w, "E_Serch"));
    const QImage unfocused = control<PictureButton>(w, "b_Srech")->grab().toImage();
    control<QLineEdit>(w, "E_Serch")->setText(QStringLiteral("手机"));
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), control<PictureButton>(w, "b_Srech"));
    EXPECT_NE(control<PictureButton>(w, "b_Srech")->grab().toImage(), unfocused);
    clearRequests();
    key(Qt::Key_Space);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "keyword"), QStringLiteral("手机"));

    // A click on the search button leaves the focus where it was.
    focus(control<QLineEdit>(w, "E_Serch"));
    clickAndWait(control<PictureButton>(w, "b_Srech"), Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), control<QLineEdit>(w, "E_Serch"));
}

TEST_F(KeyboardTest, RightAsksForTheChildrenOnceLeftCollapsesReturnLoadsPageOne)
{
    MainWindow &w = activeWindow();
    startUpLoad();
    CategoryTreeView *tree = control<CategoryTreeView>(w, "vlefttree");
    ASSERT_GE(tree->model()->rowCount(), 2);
    const QPersistentModelIndex first = tree->model()->index(0, 0);
    const QPersistentModelIndex second = tree->model()->index(1, 0);
    const QString firstCid = tree->category(first)->cid;
    const QString secondCid = tree->category(second)->cid;
    focus(tree);
    clearRequests();

    key(Qt::Key_Home);
    ASSERT_EQ(tree->currentIndex(), QModelIndex(first));
    key(Qt::Key_Down);
    EXPECT_EQ(tree->currentIndex(), QModelIndex(second));
    key(Qt::Key_Up);
    ASSERT_EQ(tree->currentIndex(), QModelIndex(first));
    EXPECT_TRUE(categoryQueries().isEmpty()) << "moving asks for nothing";

    // Right on a row never pressed: its children once, and it opens.
    key(Qt::Key_Right);
    ASSERT_EQ(categoryQueries().size(), 1);
    EXPECT_EQ(param(categoryQueries()[0], "parent_cid"), firstCid);
    EXPECT_TRUE(tree->isExpanded(first));
    ASSERT_GT(tree->model()->rowCount(first), 0);
    EXPECT_TRUE(requests().isEmpty()) << "no items are loaded";

    // Down now goes into the children; Left there goes back to the parent,
    // Left on the parent closes it.
    key(Qt::Key_Down);
    EXPECT_EQ(tree->currentIndex().parent(), QModelIndex(first));
    key(Qt::Key_Left);
    EXPECT_EQ(tree->currentIndex(), QModelIndex(first));
    key(Qt::Key_Left);
    EXPECT_FALSE(tree->isExpanded(first));
    key(Qt::Key_Down);
    EXPECT_EQ(tree->currentIndex(), QModelIndex(second)) << "the children are hidden again";

    // Opening it again asks for nothing more.
    key(Qt::Key_Up);
    key(Qt::Key_Right);
    EXPECT_TRUE(tree->isExpanded(first));
    EXPECT_EQ(categoryQueries().size(), 1);

    // Return loads page 1 of the current category, as a double press does.
    key(Qt::Key_Left);
    key(Qt::Key_Down);
    ASSERT_EQ(tree->currentIndex(), QModelIndex(second));
    clearRequests();
    key(Qt::Key_Return);
    const QList<RequestLine> items = requests();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(param(items[0], "cid"), secondCid);
    EXPECT_EQ(param(items[0], "page_no"), QStringLiteral("1"));
    EXPECT_FALSE(items[0].params.contains(QStringLiteral("keyword")));
    EXPECT_TRUE(categoryQueries().isEmpty()) << "Return does not open the row";
    EXPECT_GT(rowCount(), 0);
    EXPECT_TRUE(control<QWidget>(w, "pnl_PageControls")->isEnabled());

    // Enter on the keypad does the same; the next page continues that category.
    clearRequests();
    key(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "cid"), secondCid);
    clearRequests();
    clickAndWait(control<QPushButton>(w, "b_Pnext"), Qt::LeftButton);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "cid"), secondCid);
    EXPECT_EQ(param(requests()[0], "page_no"), QStringLiteral("2"));
}

TEST_F(KeyboardTest, ReturnOpensTheCurrentItem)
{
    MainWindow &w = activeWindow();
    search(QStringLiteral("连衣裙"));
    ASSERT_EQ(rowCount(), 40);
    const QStringList ids = rowIds();
    focus(control<ItemListView>(w, "itemTree"));

    struct Step
    {
        Qt::Key key;
        int row; // the current row after the key
    };
    for (const Step &step : {Step{Qt::Key_Home, 0}, Step{Qt::Key_Down, 1}, Step{Qt::Key_Down, 2},
                             Step{Qt::Key_Up, 1}, Step{Qt::Key_End, 39}, Step{Qt::Key_Home, 0}}) {
        key(step.key);
        opened.clear();
        key(Qt::Key_Return);
        Item record;
        w.services()->pages().findItem(ids[step.row], record);
        ASSERT_EQ(opened.size(), 1) << "after key " << step.key;
        EXPECT_EQ(opened[0], record.click_url) << "after key " << step.key;
    }
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(KeyboardTest, TheMenuKeyAndShiftF10OpenTheItemMenuOfTheCurrentRow)
{
    MainWindow &w = activeWindow();
    search(QStringLiteral("连衣裙"));
    ASSERT_EQ(rowCount(), 40);
    const QStringList ids = rowIds();

    struct Case
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int downs; // Down presses after Home
    };
    for (const Case &c : {Case{"Menu", Qt::Key_Menu, Qt::NoModifier, 3}, Case{"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, 5}}) {
        focus(control<ItemListView>(w, "itemTree"));
        key(Qt::Key_Home);
        for (int i = 0; i < c.downs; ++i)
            key(Qt::Key_Down);
        key(c.key, c.modifiers);
        QMenu *menu = waitForPopupMenu();
        ASSERT_EQ(menu, control<QMenu>(w, "Pop_MShop")) << c.name;
        // It opens at the current row, and its shop entry opens that row's shop.
        const QRect row = control<ItemListView>(w, "itemTree")->rowRect(c.downs);
        const QPoint rowOnScreen = control<ItemListView>(w, "itemTree")->viewport()->mapToGlobal(row.topLeft());
        EXPECT_GE(menu->pos().y(), rowOnScreen.y()) << c.name;
        EXPECT_LT(menu->pos().y(), rowOnScreen.y() + row.height()) << c.name;
        opened.clear();
        clickMenuEntry(menu, control<QAction>(w, "N_Goshop"));
        Item record;
        w.services()->pages().findItem(ids[c.downs], record);
        ASSERT_EQ(opened.size(), 1) << c.name;
        EXPECT_EQ(opened[0], record.shop_click_url) << c.name;
    }
}

} // namespace
