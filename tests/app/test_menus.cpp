// The item menu, the menu bar, the toolbar links and the exit commands.

#include "window_fixture.h"

#include "picture_button.h"
#include "uItemTree.h"
#include "virtual_draw_tree.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

// Captions are compared for hidden actions too, so an entry with visible set to false must still
// exist and carry its text. The table mixes menu bar entries with actions from elsewhere, such as
// N_Goshop of the item menu.
TEST_F(WindowTest, MenuBarCaptionsAndVisibility)
{
    Tfrm_main &w = makeWindow();
    struct Entry
    {
        QAction *action;
        const char *caption;
        bool visible;
    };
    const Entry table[] = {
        {w.N1, "系   统(&F)", true},       {w.N2, "退出", true},
        {w.N3, "设   置(&S)", true},       {w.N4, "数据缓存", true},
        {w.N9, "淘宝快捷通道(&K)", true},  {w.N_Vzhuang, "精品女装", true},
        {w.N_Nanzhuang, "精品男装", true}, {w.N_Huanguan, "皇冠店铺", true},
        {w.N16, "小游戏(&T)", true},       {w.N17, "3366小游戏", true},
        {w.N41, "4399小游戏", true},       {w.N_7K, "7K7K小游戏", true},
        {w.N5, "帮   助(&H)", true},       {w.N6, "关于软件", false},
        {w.N_OnlieHelp, "在线帮助", true}, {w.N8, "意见反馈", false},
        {w.N14, "返现工具官方", false},    {w.N_Show, "显示界面", true},
        {w.N_Exit, "退出", true},          {w.N_Goshop, "进入店铺", true},
    };
    for (const Entry &entry : table) {
        // A null action ends the test here, before the next lines would dereference it.
        ASSERT_NE(entry.action, nullptr) << entry.caption;
        EXPECT_EQ(entry.action->text(), QString::fromUtf8(entry.caption));
        EXPECT_EQ(entry.action->isVisible(), entry.visible) << entry.caption;
    }
    EXPECT_TRUE(w.N4->isCheckable());
    // The top-level entries of the menu bar, in order.
    const QList<QAction *> top = w.menuBar()->actions();
    // This has to be an ASSERT: the checks below index up to 4, which a shorter list would not
    // have.
    ASSERT_EQ(top.size(), 5);
    EXPECT_EQ(top[0], w.N1);
    EXPECT_EQ(top[2], w.N9);
    EXPECT_EQ(top[4], w.N5);
}

// The signal is emitted by hand, so the slots that set the visibility run without a popup on the
// screen. The second half uses the same window, which shows that the entries are worked out afresh
// at each opening and not just once.
TEST_F(WindowTest, TheItemMenuShowsSimilarItemsOnlyWithAKeyword)
{
    Tfrm_main &w = makeWindow();
    w.SearchKeyword = QStringLiteral("连衣裙");
    emit w.Pop_MShop->aboutToShow();
    EXPECT_TRUE(w.N_Db->isVisible());
    EXPECT_TRUE(w.N10->isVisible());
    EXPECT_TRUE(w.N_Goshop->isVisible());

    w.SearchKeyword.clear();
    emit w.Pop_MShop->aboutToShow();
    EXPECT_FALSE(w.N_Db->isVisible());
    EXPECT_FALSE(w.N10->isVisible());
    EXPECT_TRUE(w.N_Goshop->isVisible());
}

TEST_F(WindowTest, SimilarItemsEncodesTheKeywordIntoEveryTag)
{
    Tfrm_main &w = makeWindow();
    struct Case
    {
        const char *keyword;
        const char *templ;
        const char *expected;
    };
    // The first case has two tags, and both must be replaced; the second has none and must pass
    // through unchanged. In "a+b c" the plus has to become %2B, because QUrl keeps "+" and "%2B"
    // apart and the comparison would fail on a bare plus. "女" is three bytes in UTF-8, hence
    // %E5%A5%B3.
    const Case cases[] = {
        {"a b", "http://127.0.0.1:1/similar?q=^Tag^&again=^Tag^", "http://127.0.0.1:1/similar?q=%61%20%62&again=%61%20%62"},
        {"a b", "http://127.0.0.1:1/fixed", "http://127.0.0.1:1/fixed"},
        {"a+b c", "http://127.0.0.1:1/q=^Tag^", "http://127.0.0.1:1/q=a%2Bb%20c"},
        {"女", "https://127.0.0.1:1/s/^Tag^", "https://127.0.0.1:1/s/%E5%A5%B3"},
        {"x", "^tag^ javascript:alert(1)", nullptr},  // not a web address: nothing opens
        {"x", "file:///etc/passwd?^Tag^", nullptr},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so that the size checked below counts only what this trigger
        // opened.
        opened.clear();
        w.SearchKeyword = QString::fromUtf8(c.keyword);
        w.common()->TaoXJUrl = QString::fromUtf8(c.templ);
        w.N_Db->trigger();
        // A null expected address marks a template that must open nothing; it has to be handled
        // before QString::fromUtf8 and the size check below.
        if (!c.expected) {
            EXPECT_TRUE(opened.isEmpty()) << c.templ;
            continue;
        }
        ASSERT_EQ(opened.size(), 1) << c.templ;
        // The browser gets the address in its normal form, where "%61" and "a" are one.
        EXPECT_EQ(opened[0], QUrl(QString::fromUtf8(c.expected))) << c.templ;
    }
}

TEST_F(WindowTest, RightPressesChooseTheShopAndOnlyTheRightButtonOpensTheMenu)
{
    Tfrm_main &w = makeWindow();
    int menus = 0;
    // A counter stands in for the popup, so the test can tell that a press asked for the menu
    // without one being shown.
    w.openItemMenu = [&](const QPoint &) { ++menus; };
    w.E_Serch->setText(QStringLiteral("连衣裙"));
    QTest::mouseClick(w.b_Srech, Qt::LeftButton);
    ASSERT_EQ(rowCount(), 40);
    TTaoBaoData first, second;
    w.common()->FindItem(rowIds()[0], first);
    w.common()->FindItem(rowIds()[1], second);

    QTest::mousePress(w.itemTree->viewport(), Qt::LeftButton, {}, rowPoint(1, 300, 20));
    QTest::mousePress(w.itemTree->viewport(), Qt::MiddleButton, {}, rowPoint(1, 300, 20));
    EXPECT_EQ(menus, 0);

    // Two different rows are pressed in turn, so the shop opened afterwards shows that the later
    // press replaced the earlier choice.
    QTest::mousePress(w.itemTree->viewport(), Qt::RightButton, {}, rowPoint(0, 300, 20));
    QTest::mousePress(w.itemTree->viewport(), Qt::RightButton, {}, rowPoint(1, 300, 20));
    EXPECT_EQ(menus, 2);
    w.N_Goshop->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), second.shop_click_url);

    // A right press below the rows keeps the item of the last right press.
    for (const QString &id : rowIds().mid(2))
        w.itemList()->RemoveItemNode(id);
    // With only two of the 40 rows left, the lower part of the viewport is free for a press that
    // hits no row.
    ASSERT_EQ(rowCount(), 2);
    const QPoint empty(300, w.itemTree->viewport()->height() - 2);
    // Confirms that the point, two pixels above the bottom edge, really lies below the rows;
    // otherwise the press would simply choose another item.
    ASSERT_EQ(w.itemTree->nodeAt(empty), nullptr);
    QTest::mousePress(w.itemTree->viewport(), Qt::RightButton, {}, empty);
    // The menu is asked for on the empty area as well, so the count rises from 2 to 3 while the
    // chosen item stays the second row.
    EXPECT_EQ(menus, 3);
    opened.clear();
    w.N_Goshop->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), second.shop_click_url);
    EXPECT_NE(first.shop_click_url, QString());
}

TEST_F(WindowTest, ToolbarButtonsAndQuickChannelsOpenTheirSettings)
{
    Tfrm_main &w = makeWindow();
    // A reference to the window's own settings, not a copy: the address changed through it at the
    // end of the test is the one the next click uses.
    TCommon &c = *w.common();
    struct Link
    {
        // A std::function lets mouse clicks on buttons and triggers of actions share one table.
        // The lambdas hold the window by reference, which is fine as they run only within this
        // test.
        std::function<void()> press;
        // A copy taken when the table is built. Buttons and menu entries may share a setting:
        // xb_Nv and N_Vzhuang both expect TaoNvUrl.
        QString expected;
    };
    const QList<Link> links = {
        {[&] { QTest::mouseClick(w.xb_Nv, Qt::LeftButton); }, c.TaoNvUrl},
        {[&] { QTest::mouseClick(w.xb_Nan, Qt::LeftButton); }, c.TaoNZUrl},
        {[&] { QTest::mouseClick(w.xb_Huanguan, Qt::LeftButton); }, c.TaoHGUrl},
        {[&] { QTest::mouseClick(w.xb_game, Qt::LeftButton); }, c.MiaoZhe},
        {[&] { QTest::mouseClick(w.xb_help, Qt::LeftButton); }, c.FengYun},
        {[&] { QTest::mouseClick(w.xb_jx, Qt::LeftButton); }, c.ShangCheng},
        {[&] { w.N_Vzhuang->trigger(); }, c.TaoNvUrl},
        {[&] { w.N_Nanzhuang->trigger(); }, c.TaoNZUrl},
        {[&] { w.N_Huanguan->trigger(); }, c.TaoHGUrl},
        {[&] { w.N17->trigger(); }, c.Game3366Url},
        {[&] { w.N41->trigger(); }, c.Game4399Url},
        {[&] { w.N_7K->trigger(); }, c.Game7k7kUrl},
        {[&] { w.N_OnlieHelp->trigger(); }, c.HelpUrl},
    };
    for (const Link &link : links) {
        opened.clear();
        link.press();
        ASSERT_EQ(opened.size(), 1) << link.expected.toStdString();
        EXPECT_EQ(opened[0], QUrl(link.expected));
    }
    // An address that is not http or https opens nothing.
    c.TaoNvUrl = QStringLiteral("file:///etc/passwd");
    opened.clear();
    QTest::mouseClick(w.xb_Nv, Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(WindowTest, ExitCommandsCloseTheWindow)
{
    Tfrm_main &w = makeWindow();
    w.show();
    ASSERT_TRUE(w.isVisible());
    QTest::mouseClick(w.xb_exit, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());

    // The button has just closed the window, so it is shown again; otherwise the check after N2
    // would pass without N2 doing anything.
    w.show();
    w.N2->trigger();
    EXPECT_FALSE(w.isVisible());

    // The tray's exit ends the application at once, also while the window is hidden.
    int quits = 0;
    // Replaces the real quit with a counter, so the test process goes on and the number of calls
    // can be checked.
    w.quitApplication = [&] { ++quits; };
    w.hide();
    w.N_Exit->trigger();
    EXPECT_EQ(quits, 1);
}
