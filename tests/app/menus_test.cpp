// The item menu, the menu bar, the toolbar links and the exit commands.

#include "window_fixture.h"

#include "app/picture_button.h"
#include "cipher/cipher.h"
#include "skin/skin_archive.h"
#include "views/category_tree_model.h"
#include "views/category_tree_view.h"
#include "views/item_list_view.h"
#include "zip_archive.h"

#include <build_settings.h>
#include <zip.h>


#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace mirelo {

namespace {

// The window's packaged settings read again from an archive like its own
// skin's settings, with one protected setting replaced.
void reloadWithSetting(AppServices &services, const QString &key, const QString &plain)
{
    QBuffer config;
    config.open(QIODevice::ReadWrite);
    ASSERT_TRUE(services.skin().readEntry(QStringLiteral("config.ini"), config));
    QString ini = QString::fromUtf8(config.buffer());
    const QByteArray value = cipherString(plain.toUtf8(), buildCipherKey().data(), true);
    const QRegularExpression line(QStringLiteral("(?m)^%1\\s*=.*$").arg(key));
    ASSERT_TRUE(ini.contains(line)) << key.toStdString();
    ini.replace(line, key + QLatin1Char('=') + QString::fromLatin1(value));
    QTemporaryDir scratch;
    const QString edited = scratch.filePath(QStringLiteral("skin.isn"));
    ASSERT_EQ(testsupport::writeArchive(edited, {{QStringLiteral("config.ini"), ini.toUtf8()}}, ZIP_EM_AES_256,
                                        BuildSettings::SkinPassword()),
              QString());
    services.settings().loadPackaged(SkinArchive(edited));
}

} // namespace

TEST_F(WindowTest, MenuBarCaptionsAndVisibility)
{
    MainWindow &w = makeWindow();
    struct Entry
    {
        QAction *action;
        const char *caption;
        bool visible;
    };
    const Entry table[] = {
        {control<QAction>(w, "N1"), "系   统(&F)", true},       {control<QAction>(w, "N2"), "退出", true},
        {control<QAction>(w, "N3"), "设   置(&S)", true},       {control<QAction>(w, "N4"), "数据缓存", true},
        {control<QAction>(w, "N9"), "淘宝快捷通道(&K)", true},  {control<QAction>(w, "N_Vzhuang"), "精品女装", true},
        {control<QAction>(w, "N_Nanzhuang"), "精品男装", true}, {control<QAction>(w, "N_Huanguan"), "皇冠店铺", true},
        {control<QAction>(w, "N16"), "小游戏(&T)", true},       {control<QAction>(w, "N17"), "3366小游戏", true},
        {control<QAction>(w, "N41"), "4399小游戏", true},       {control<QAction>(w, "N_7K"), "7K7K小游戏", true},
        {control<QAction>(w, "N5"), "帮   助(&H)", true},       {control<QAction>(w, "N6"), "关于软件", false},
        {control<QAction>(w, "N_OnlieHelp"), "在线帮助", true}, {control<QAction>(w, "N8"), "意见反馈", false},
        {control<QAction>(w, "N14"), "返现工具官方", false},    {control<QAction>(w, "N_Show"), "显示界面", true},
        {control<QAction>(w, "N_Exit"), "退出", true},          {control<QAction>(w, "N_Goshop"), "进入店铺", true},
        {control<QAction>(w, "N_Favourites"), "收藏夹(&C)", true}, {control<QAction>(w, "N_RefreshPrices"), "刷新价格", true},
        {control<QAction>(w, "N_ExportFavourites"), "导出收藏夹…", true},
        {control<QAction>(w, "N_ImportFavourites"), "导入收藏夹…", true},
        {control<QAction>(w, "N_ForgetPrices"), "清除价格记录", true},
    };
    for (const Entry &entry : table) {
        ASSERT_NE(entry.action, nullptr) << entry.caption;
        EXPECT_EQ(entry.action->text(), QString::fromUtf8(entry.caption));
        EXPECT_EQ(entry.action->isVisible(), entry.visible) << entry.caption;
    }
    EXPECT_TRUE(control<QAction>(w, "N4")->isCheckable());
    // The top-level entries of the menu bar, in order.
    const QList<QAction *> top = w.menuBar()->actions();
    ASSERT_EQ(top.size(), 6);
    EXPECT_EQ(top[0], control<QAction>(w, "N1"));
    EXPECT_EQ(top[1], control<QAction>(w, "N_Favourites"));
    EXPECT_EQ(top[2], control<QAction>(w, "N3"));
    EXPECT_EQ(top[3], control<QAction>(w, "N9"));
    EXPECT_EQ(top[5], control<QAction>(w, "N5"));
}

namespace {

// The entries a menu shows, top to bottom.
QList<QAction *> shownEntries(QMenu *menu)
{
    QList<QAction *> shown;
    for (QAction *action : menu->actions()) {
        if (!menu->actionGeometry(action).isEmpty())
            shown << action;
    }
    return shown;
}

} // namespace

TEST_F(WindowTest, TheItemMenuShowsSimilarItemsOnlyWithAKeyword)
{
    MainWindow &w = makeWindow();
    search(QStringLiteral("连衣裙"));
    ASSERT_EQ(rowCount(), 40);
    QMenu *menu = openItemMenuAt(rowPoint(0, 300, 20));
    ASSERT_EQ(menu, control<QMenu>(w, "Pop_MShop"));
    const QList<QAction *> copyEntries{control<QAction>(w, "N_CopySeparator"), control<QAction>(w, "N_CopyTitle"),
                                       control<QAction>(w, "N_CopyLink")};
    EXPECT_EQ(shownEntries(menu), (QList<QAction *>{control<QAction>(w, "N_Db"), control<QAction>(w, "N10"), control<QAction>(w, "N_Goshop")}
                                   + copyEntries));
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_EQ(activePopupMenu(), nullptr);

    // A search box of blanks leaves the keyword empty.
    search(QStringLiteral("   "));
    ASSERT_TRUE(w.browse()->keyword().isEmpty());
    ASSERT_EQ(rowCount(), 40);
    menu = openItemMenuAt(rowPoint(0, 300, 20));
    ASSERT_EQ(menu, control<QMenu>(w, "Pop_MShop"));
    EXPECT_EQ(shownEntries(menu), QList<QAction *>{control<QAction>(w, "N_Goshop")} + copyEntries);
}

TEST_F(WindowTest, SimilarItemsEncodesEveryByteOfTheKeywordIntoEveryTag)
{
    MainWindow &w = makeWindow();
    struct Case
    {
        const char *keyword;
        const char *templ;
        const char *expected; // what the browser gets, byte for byte; null: nothing opens
    };
    const Case cases[] = {
        // Letters and digits are encoded too, and a blank is "%20", never "+".
        {"abc", "http://127.0.0.1:1/s?q=^Tag^", "http://127.0.0.1:1/s?q=%61%62%63"},
        {"a b", "http://127.0.0.1:1/similar?q=^Tag^&again=^Tag^", "http://127.0.0.1:1/similar?q=%61%20%62&again=%61%20%62"},
        {"Zz09-_.~", "http://127.0.0.1:1/s?q=^Tag^", "http://127.0.0.1:1/s?q=%5A%7A%30%39%2D%5F%2E%7E"},
        // Every UTF-8 byte, in upper-case hexadecimal.
        {"女装", "https://127.0.0.1:1/s/^Tag^", "https://127.0.0.1:1/s/%E5%A5%B3%E8%A3%85"},
        {"连衣裙 M", "http://127.0.0.1:1/s?k=^Tag^", "http://127.0.0.1:1/s?k=%E8%BF%9E%E8%A1%A3%E8%A3%99%20%4D"},
        // Reserved characters cannot break out of their place in the address.
        {"a+b&c=d", "http://127.0.0.1:1/q=^Tag^", "http://127.0.0.1:1/q=%61%2B%62%26%63%3D%64"},
        {"/?#%[]@!'", "http://127.0.0.1:1/q=^Tag^", "http://127.0.0.1:1/q=%2F%3F%23%25%5B%5D%40%21%27"},
        // Only the exact "^Tag^" is replaced; a template without it opens as it is.
        {"a b", "http://127.0.0.1:1/fixed?t=^tag^", "http://127.0.0.1:1/fixed?t=^tag^"},
        {"x", "^tag^ javascript:alert(1)", nullptr}, // not a web address: nothing opens
        {"x", "file:///etc/passwd?^Tag^", nullptr},
    };
    const QRegularExpression encodedBytes(QStringLiteral("^(%[0-9A-F]{2})+$"));
    // The keyword is the one of the last search, also while a category's
    // page is shown after it (the sandbox has rows for every category, not
    // for every keyword). A right press on the first row opens the item menu.
    startUpLoad();
    CategoryTreeView *tree = control<CategoryTreeView>(w, "vlefttree");
    ASSERT_GT(tree->model()->rowCount(), 0);
    const QPoint category = tree->visualRect(tree->model()->index(0, 0)).center();
    const QPoint onTheList(300, 40);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.templ);
        SCOPED_TRACE(c.keyword);
        opened.clear();
        reloadWithSetting(*w.services(), QStringLiteral("TaoXJUrl"), QString::fromUtf8(c.templ));
        ASSERT_EQ(w.services()->settings().similarItemsTemplate(), QString::fromUtf8(c.templ));
        search(QString::fromUtf8(c.keyword));
        doubleClickAndWait(tree->viewport(), Qt::LeftButton, {}, category);
        ASSERT_EQ(w.browse()->keyword(), QString::fromUtf8(c.keyword));
        ASSERT_EQ(control<ItemListView>(w, "itemTree")->rowAt(onTheList), 0);
        clickMenuEntry(openItemMenuAt(onTheList), control<QAction>(w, "N_Db"));
        EXPECT_EQ(activePopupMenu(), nullptr);
        if (!c.expected) {
            EXPECT_TRUE(opened.isEmpty());
            continue;
        }
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0], QString::fromUtf8(c.expected));
        // The first tag's place holds nothing but encoded bytes (in these
        // templates a tag ends the address or is followed by "&").
        const qsizetype tag = QString::fromUtf8(c.templ).indexOf(QStringLiteral("^Tag^"));
        if (tag >= 0) {
            const QString encoded = opened[0].mid(tag).section(QLatin1Char('&'), 0, 0);
            EXPECT_TRUE(encodedBytes.match(encoded).hasMatch()) << encoded.toStdString();
        }
    }
}

TEST_F(WindowTest, RightPressesChooseTheShopAndOnlyTheRightButtonOpensTheMenu)
{
    MainWindow &w = makeWindow();
    search(QStringLiteral("连衣裙"));
    ASSERT_EQ(rowCount(), 40);
    Item first, second;
    w.services()->pages().findItem(rowIds()[0], first);
    w.services()->pages().findItem(rowIds()[1], second);
    ASSERT_NE(first.shop_click_url, second.shop_click_url);

    // Left and middle presses on a row's plain area open no menu.
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
        QTest::mouseClick(control<ItemListView>(w, "itemTree")->viewport(), button, {}, rowPoint(1, 300, 20));
        QTest::qWait(100);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << int(button);
    }

    // A right press on the first row, closed without a choice; then one on
    // the second row, whose shop the menu opens.
    QMenu *menu = openItemMenuAt(rowPoint(0, 300, 20));
    ASSERT_EQ(menu, control<QMenu>(w, "Pop_MShop"));
    QTest::keyClick(menu, Qt::Key_Escape);
    clickMenuEntry(openItemMenuAt(rowPoint(1, 300, 20)), control<QAction>(w, "N_Goshop"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], second.shop_click_url);

    // A right press below the rows keeps the item of the last right press.
    for (const QString &id : rowIds().mid(2))
        control<ItemListView>(w, "itemTree")->removeItem(id);
    ASSERT_EQ(rowCount(), 2);
    const QPoint empty(300, control<ItemListView>(w, "itemTree")->viewport()->height() - 2);
    ASSERT_EQ(control<ItemListView>(w, "itemTree")->rowAt(empty), -1);
    opened.clear();
    clickMenuEntry(openItemMenuAt(empty), control<QAction>(w, "N_Goshop"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], second.shop_click_url);
}

TEST_F(WindowTest, ToolbarButtonsAndQuickChannelsOpenTheirSettings)
{
    MainWindow &w = makeWindow();
    AppServices &c = *w.services();
    struct Link
    {
        std::function<void()> press;
        QString expected;
    };
    auto menuBar = [&](QAction *title, QAction *entry) { return [=, this] { chooseFromMenuBar(title, entry); }; };
    const QList<Link> links = {
        {[&] { QTest::mouseClick(control<PictureButton>(w, "xb_Nv"), Qt::LeftButton); }, c.settings().womenswearUrl()},
        {[&] { QTest::mouseClick(control<PictureButton>(w, "xb_Nan"), Qt::LeftButton); }, c.settings().menswearUrl()},
        {[&] { QTest::mouseClick(control<PictureButton>(w, "xb_Huanguan"), Qt::LeftButton); }, c.settings().crownShopsUrl()},
        {[&] { QTest::mouseClick(control<PictureButton>(w, "xb_game"), Qt::LeftButton); }, c.settings().gamesPageUrl()},
        {[&] { QTest::mouseClick(control<PictureButton>(w, "xb_help"), Qt::LeftButton); }, c.settings().helpPageUrl()},
        {[&] { QTest::mouseClick(control<PictureButton>(w, "xb_jx"), Qt::LeftButton); }, c.settings().mallUrl()},
        {menuBar(control<QAction>(w, "N9"), control<QAction>(w, "N_Vzhuang")), c.settings().womenswearUrl()},
        {menuBar(control<QAction>(w, "N9"), control<QAction>(w, "N_Nanzhuang")), c.settings().menswearUrl()},
        {menuBar(control<QAction>(w, "N9"), control<QAction>(w, "N_Huanguan")), c.settings().crownShopsUrl()},
        {menuBar(control<QAction>(w, "N16"), control<QAction>(w, "N17")), c.settings().game3366Url()},
        {menuBar(control<QAction>(w, "N16"), control<QAction>(w, "N41")), c.settings().game4399Url()},
        {menuBar(control<QAction>(w, "N16"), control<QAction>(w, "N_7K")), c.settings().game7k7kUrl()},
        {menuBar(control<QAction>(w, "N5"), control<QAction>(w, "N_OnlieHelp")), c.settings().helpUrl()},
    };
    for (const Link &link : links) {
        SCOPED_TRACE(link.expected.toStdString());
        opened.clear();
        link.press();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0], link.expected);
        EXPECT_EQ(activePopupMenu(), nullptr);
    }
    // The help menu shows only the online help; its other entries are hidden.
    QTest::mouseClick(w.menuBar(), Qt::LeftButton, {}, w.menuBar()->actionGeometry(control<QAction>(w, "N5")).center());
    QMenu *help = waitForPopupMenu();
    ASSERT_EQ(help, control<QAction>(w, "N5")->menu());
    EXPECT_EQ(shownEntries(help), QList<QAction *>{control<QAction>(w, "N_OnlieHelp")});
    QTest::keyClick(help, Qt::Key_Escape);

    // An address that is not http or https opens nothing.
    reloadWithSetting(c, QStringLiteral("TaoNvUrl"), QStringLiteral("file:///etc/passwd"));
    ASSERT_EQ(c.settings().womenswearUrl(), QStringLiteral("file:///etc/passwd"));
    opened.clear();
    QTest::mouseClick(control<PictureButton>(w, "xb_Nv"), Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(WindowTest, ExitCommandsCloseTheWindow)
{
    MainWindow &w = makeWindow();
    ASSERT_TRUE(w.isVisible());
    QTest::mouseClick(control<PictureButton>(w, "xb_exit"), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());

    w.show();
    chooseFromMenuBar(control<QAction>(w, "N1"), control<QAction>(w, "N2"));
    EXPECT_FALSE(w.isVisible());

    // The tray menu (opened here where the tray would open it): its show
    // entry brings the window back, its exit ends the application at once,
    // also while the window is hidden.
    int quits = 0;
    w.setQuitHandler([&] { ++quits; });
    control<QMenu>(w, "pop_tray")->popup(QPoint(50, 50));
    clickMenuEntry(waitForPopupMenu(), control<QAction>(w, "N_Show"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(quits, 0);

    w.hide();
    control<QMenu>(w, "pop_tray")->popup(QPoint(50, 50));
    clickMenuEntry(waitForPopupMenu(), control<QAction>(w, "N_Exit"));
    EXPECT_EQ(quits, 1);
}

} // namespace mirelo
