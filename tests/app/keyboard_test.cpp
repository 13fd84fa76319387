// The window from the keyboard alone: the Tab order, browsing a category with
// the arrow keys and Return, opening an item and its menu. Keys are pressed
// on the focused control; the checks are the gateway's request log, the
// addresses opened and the menu that pops up.

#include "window_fixture.h"

#include "app/page_chooser.h"
#include "app/picture_button.h"
#include "views/category_tree_view.h"
#include "views/item_list_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QPushButton>
#include <QTest>

namespace mirelo {

namespace {

QString param(const RequestLine &request, const char *name)
{
    return request.params.value(QString::fromLatin1(name));
}

class KeyboardTest : public WindowTest
{
protected:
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

TEST_F(KeyboardTest, TabReachesEveryControlInReadingOrderAndMarksWhereTheFocusIs)
{
    MainWindow &w = makeActiveWindow();
    search(QStringLiteral("连衣裙")); // enables the paging bar
    ASSERT_TRUE(control<QWidget>(w, "pnl_PageControls")->isEnabled());
    focus(control<QLineEdit>(w, "E_Serch"));
    // The hidden cashback sort and back-to-results buttons are passed over.
    const QStringList cycle{"b_Srech", "b_xin",   "b_jiage",     "b_xiao",  "itemTree",    "B_PFrist",
                            "cbox_pagecount", "b_Pnext", "xb_Nv",   "xb_Nan",  "xb_Huanguan", "xb_game",
                            "xb_help", "xb_jx",   "xb_pagehome", "xb_exit", "b_sc",        "vlefttree",
                            "cb_paixu", "E_Serch"};
    QStringList reached;
    QStringList unmarked;
    for (int i = 0; i < cycle.size(); ++i) {
        QWidget *before = QApplication::focusWidget();
        const QImage focused = before->grab().toImage();
        key(Qt::Key_Tab);
        reached << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("-"));
        // The control the focus left looks different now: it showed the focus.
        // (The search box's mark is its blinking cursor, not compared here.)
        if (before->objectName() != QStringLiteral("E_Serch") && before->grab().toImage() == focused)
            unmarked << before->objectName();
    }
    EXPECT_EQ(reached, cycle);
    EXPECT_TRUE(unmarked.isEmpty()) << "no focus mark on: " << unmarked.join(QStringLiteral(", ")).toStdString();

    // Back-Tab goes the other way.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("cb_paixu"));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("vlefttree"));

    // Each picture button says what it does, to the eye and to a screen reader.
    QStringList unnamed;
    for (PictureButton *button : w.findChildren<PictureButton *>()) {
        if (button->toolTip().isEmpty() || button->accessibleName().isEmpty())
            unnamed << button->objectName();
    }
    EXPECT_TRUE(unnamed.isEmpty()) << "without a name: " << unnamed.join(QStringLiteral(", ")).toStdString();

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
    MainWindow &w = makeActiveWindow();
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
    MainWindow &w = makeActiveWindow();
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
    MainWindow &w = makeActiveWindow();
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

// The entries a menu shows, top to bottom, separators left out.
QList<QAction *> shownCommands(QMenu *menu)
{
    QList<QAction *> shown;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator() && !menu->actionGeometry(action).isEmpty())
            shown << action;
    }
    return shown;
}

TEST_F(KeyboardTest, TheSystemMenuShowsTheKeysOfItsCommands)
{
    MainWindow &w = makeActiveWindow();
    QMenuBar *bar = w.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(control<QAction>(w, "N1")).center());
    QMenu *menu = waitForPopupMenu();
    ASSERT_EQ(menu, control<QAction>(w, "N1")->menu());

    struct Entry
    {
        const char *name;
        const char *caption;
        QKeySequence keys;
    };
    const Entry entries[] = {
        {"N_Search", "搜索商品", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"N_Refresh", "刷新", QKeySequence(Qt::Key_F5)},
        {"N_AddFavourite", "收藏商品", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"N_NextPage", "下一页", QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
        {"N_PreviousPage", "上一页", QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
        {"N_Filters", "筛选……", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)},
        {"N_ForgetSearches", "清除搜索记录", QKeySequence()},
        {"N_ForgetPrices", "清除价格记录", QKeySequence()}, // no key: it cannot be undone
        {"N2", "退出", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    QList<QAction *> expected;
    for (const Entry &entry : entries) {
        SCOPED_TRACE(entry.name);
        QAction *action = control<QAction>(w, entry.name);
        ASSERT_NE(action, nullptr);
        expected << action;
        EXPECT_EQ(action->text(), QString::fromUtf8(entry.caption));
        EXPECT_EQ(action->shortcut(), entry.keys);
        if (entry.keys.isEmpty())
            continue;
        // The key is drawn in the entry: without it the entry looks otherwise.
        if (entry.keys.isEmpty())
            continue;
        const QRect place = menu->actionGeometry(action);
        const QImage withKeys = menu->grab(place).toImage();
        action->setShortcut(QKeySequence());
        const QImage withoutKeys = menu->grab(menu->actionGeometry(action)).toImage();
        action->setShortcut(entry.keys);
        EXPECT_NE(withKeys, withoutKeys) << "the entry does not show its key";
    }
    EXPECT_EQ(shownCommands(menu), expected);
    QTest::keyClick(menu, Qt::Key_Escape);
}

TEST_F(KeyboardTest, CtrlFPutsTheFocusInTheSearchBoxWithItsTextSelected)
{
    MainWindow &w = makeActiveWindow();
    startUpLoad();
    search(QStringLiteral("连衣裙"));
    ASSERT_EQ(rowCount(), 40);
    auto *box = control<QLineEdit>(w, "E_Serch");
    for (QWidget *from : {static_cast<QWidget *>(control<ItemListView>(w, "itemTree")),
                          static_cast<QWidget *>(control<CategoryTreeView>(w, "vlefttree")),
                          static_cast<QWidget *>(box)}) {
        SCOPED_TRACE(from->objectName().toStdString());
        focus(from);
        box->deselect();
        box->setCursorPosition(1);
        key(Qt::Key_F, Qt::ControlModifier);
        EXPECT_EQ(QApplication::focusWidget(), box);
        EXPECT_EQ(box->selectedText(), QStringLiteral("连衣裙"));
    }
    // What is typed next replaces the keyword, and Return searches for it.
    QTest::keyClicks(box, QStringLiteral("phone"));
    EXPECT_EQ(box->text(), QStringLiteral("phone"));
    clearRequests();
    key(Qt::Key_Return);
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(param(requests()[0], "keyword"), QStringLiteral("phone"));
}

TEST_F(KeyboardTest, F5LoadsWhatTheListShowsAgain)
{
    MainWindow &w = makeActiveWindow();
    startUpLoad();
    ASSERT_EQ(rowCount(), 40);
    ItemListView *list = control<ItemListView>(w, "itemTree");
    CategoryTreeView *tree = control<CategoryTreeView>(w, "vlefttree");

    // F5 where the focus is; the one request it sends, or none.
    auto reload = [&](QWidget *focused) {
        focus(focused);
        clearRequests();
        key(Qt::Key_F5);
        EXPECT_TRUE(categoryQueries().isEmpty()) << "F5 asks for no categories";
        return requests();
    };

    // The start list: page 1 of the packaged keyword.
    QList<RequestLine> sent = reload(list);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(param(sent[0], "keyword"), w.services()->settings().keyword());
    EXPECT_EQ(param(sent[0], "page_no"), QStringLiteral("1"));
    EXPECT_EQ(rowCount(), 40);

    // A search moved on to its page 2.
    search(QStringLiteral("手机"));
    clickAndWait(control<QPushButton>(w, "b_Pnext"), Qt::LeftButton);
    const QStringList secondPage = rowIds();
    sent = reload(control<QLineEdit>(w, "E_Serch"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(param(sent[0], "keyword"), QStringLiteral("手机"));
    EXPECT_EQ(param(sent[0], "page_no"), QStringLiteral("2"));
    EXPECT_EQ(rowIds(), secondPage);
    EXPECT_EQ(control<PageChooser>(w, "cbox_pagecount")->currentText(), QStringLiteral("2"));

    // A category's page 2.
    focus(tree);
    key(Qt::Key_Home);
    const QString cid = tree->category(tree->currentIndex())->cid;
    key(Qt::Key_Return);
    clickAndWait(control<QPushButton>(w, "b_Pnext"), Qt::LeftButton);
    sent = reload(tree);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(param(sent[0], "cid"), cid);
    EXPECT_FALSE(sent[0].params.contains(QStringLiteral("keyword")));
    EXPECT_EQ(param(sent[0], "page_no"), QStringLiteral("2"));

    // The favourites: listed again from the database, nothing is asked of the gateway.
    clickAndWait(control<PictureButton>(w, "b_sc"), Qt::LeftButton);
    EXPECT_EQ(rowCount(), 0);
    ASSERT_TRUE(storeFavouriteElsewhere(QStringLiteral("777")));
    sent = reload(list);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(rowIds(), QStringList{QStringLiteral("777")});

    // Back at the results, F5 loads the category's page 2 again.
    clickAndWait(control<PictureButton>(w, "b_fshop"), Qt::LeftButton);
    sent = reload(list);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(param(sent[0], "cid"), cid);
    EXPECT_EQ(param(sent[0], "page_no"), QStringLiteral("2"));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(KeyboardTest, F5BeforeAnyLoadAsksForNothing)
{
    MainWindow &w = makeActiveWindow();
    focus(control<QLineEdit>(w, "E_Serch"));
    clearRequests();
    key(Qt::Key_F5);
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_EQ(rowCount(), 0);
}

TEST_F(KeyboardTest, CtrlQClosesTheWindowThroughTheExitEntry)
{
    for (const char *focused : {"E_Serch", "itemTree"}) {
        SCOPED_TRACE(focused);
        MainWindow &w = makeActiveWindow();
        QSignalSpy exitChosen(control<QAction>(w, "N2"), &QAction::triggered);
        focus(control<QWidget>(w, focused));
        key(Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(exitChosen.count(), 1);
        EXPECT_FALSE(w.isVisible());
    }
}

TEST_F(KeyboardTest, CtrlDAndTheMenuEntryAddTheCurrentItem)
{
    MainWindow &w = makeActiveWindow();
    search(QStringLiteral("连衣裙"));
    ASSERT_EQ(rowCount(), 40);
    const QStringList ids = rowIds();
    ItemListView *list = control<ItemListView>(w, "itemTree");

    // No current item yet: nothing is stored, nothing is said.
    ASSERT_FALSE(list->currentIndex().isValid());
    key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(storedFavouriteIds().isEmpty());
    EXPECT_TRUE(boxes.isEmpty());

    // The row made current with the keys.
    focus(list);
    key(Qt::Key_Home);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(storedFavouriteIds(), QStringList{ids[2]});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("收藏商品成功！"));
    EXPECT_EQ(boxes[0].title, QStringLiteral("提示"));

    // The row pressed with the mouse, through the menu entry.
    clickAndWait(list->viewport(), Qt::LeftButton, {}, rowPoint(5, 300, 20));
    chooseFromMenuBar(control<QAction>(w, "N1"), control<QAction>(w, "N_AddFavourite"));
    EXPECT_EQ(storedFavouriteIds(), (QStringList{ids[2], ids[5]}));
    EXPECT_EQ(boxes.size(), 2);

    // The key works from the search box too, on the list's current item.
    clickAndWait(list->viewport(), Qt::LeftButton, {}, rowPoint(7, 300, 20));
    // The click makes its window the active one, as a window manager does
    // (the offscreen platform can leave the closed menu active).
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&w] { return QApplication::activeWindow() == &w; }));
    focus(control<QLineEdit>(w, "E_Serch"));
    key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(storedFavouriteIds(), (QStringList{ids[2], ids[5], ids[7]}));
    EXPECT_EQ(boxes.size(), 3);
}

} // namespace

} // namespace mirelo
