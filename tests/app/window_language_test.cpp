// The window in the language the locale chooses. This file is built twice:
// app_window_english_test runs with LANGUAGE=en under a Chinese LANG (LANGUAGE
// wins), app_window_chinese_test with no LANGUAGE and LANG=C.UTF-8 (no English
// wanted: the Chinese source stays). Both start the application object the
// client starts, which installs the translators, and read what the real
// controls, menus, notices and message boxes show. Each table row holds the
// Chinese text and the English one; the build picks the column.

#include "window_fixture.h"

#include "views/item_row_layout.h"
#include "views/list_font.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace mirelo {

namespace {

#ifdef MIRELO_EXPECT_ENGLISH
constexpr bool English = true;
#else
constexpr bool English = false;
#endif

struct Text
{
    const char *chinese;
    const char *english;
    QString expected() const { return QString::fromUtf8(English ? english : chinese); }
};

QStringList expected(std::initializer_list<Text> texts)
{
    QStringList list;
    for (const Text &text : texts)
        list << text.expected();
    return list;
}

// The entries a menu shows, in order, without separators and hidden entries.
QStringList shownEntries(const QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions())
        if (action->isVisible() && !action->isSeparator() && !menu->actionGeometry(action).isEmpty())
            texts << action->text();
    return texts;
}

class LanguageTest : public WindowTest
{
protected:
    struct ShownBox
    {
        bool seen = false;
        QString title, text;
        QStringList buttons;
    };
    // Runs input that shows a real message box (no hook), reads the box and
    // closes it with Escape.
    ShownBox readRealBox(const std::function<void()> &input)
    {
        const MessageBoxHook recording = setMessageBoxHook({});
        ShownBox shown;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll.stop();
            shown.seen = true;
            shown.title = box->windowTitle();
            shown.text = box->text();
            for (QAbstractButton *button : box->buttons())
                shown.buttons << button->text();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        poll.start(20);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (QWidget *stuck = QApplication::activeModalWidget())
                stuck->close(); // never leave the test waiting
        });
        guard.start(10000);
        input();
        poll.stop();
        setMessageBoxHook(recording);
        return shown;
    }
};

TEST_F(LanguageTest, TheMenusOpenedFromTheMenuBarShowTheLanguage)
{
    const struct
    {
        const char *name;
        Text title;
        QStringList entries;
    } menus[] = {
        {"N1", {"系   统(&F)", "&System"},
         expected({{"搜索商品", "Search Goods"}, {"刷新", "Reload"}, {"收藏商品", "Add to Favourites"},
                   {"下一页", "Next Page"}, {"上一页", "Previous Page"}, {"筛选……", "Filters…"},
                   {"清除搜索记录", "Forget Searches"},
                   {"清除价格记录", "Forget Remembered Prices"}, {"退出", "Exit"}})},
        {"N_Favourites", {"收藏夹(&C)", "Fa&vourites"},
         expected({{"我的收藏", "My Favourites"}, {"刷新价格", "Refresh Prices"}, {"导出收藏夹…", "Export Favourites…"},
                   {"导入收藏夹…", "Import Favourites…"}})},
        {"N3", {"设   置(&S)", "Se&ttings"}, expected({{"数据缓存", "Keep Picture Cache"}})},
        {"N9", {"淘宝快捷通道(&K)", "&Quick Links"},
         expected({{"精品女装", "Women's Fashion"}, {"精品男装", "Men's Fashion"}, {"皇冠店铺", "Crown Shops"}})},
        {"N16", {"小游戏(&T)", "&Games"},
         expected({{"3366小游戏", "3366 Games"}, {"4399小游戏", "4399 Games"}, {"7K7K小游戏", "7K7K Games"}})},
        {"N5", {"帮   助(&H)", "&Help"}, expected({{"在线帮助", "Online Help"}})},
    };
    MainWindow &w = makeActiveWindow();
    QMenuBar *bar = w.menuBar();
    for (const auto &m : menus) {
        SCOPED_TRACE(m.name);
        QAction *title = control<QAction>(w, m.name);
        EXPECT_EQ(title->text(), m.title.expected());
        const QRect place = bar->actionGeometry(title);
        ASSERT_FALSE(place.isEmpty()) << "the title is not shown in the menu bar";
        QTest::mouseClick(bar, Qt::LeftButton, {}, place.center());
        QMenu *menu = waitForPopupMenu();
        ASSERT_EQ(menu, title->menu()) << "its menu did not open";
        EXPECT_EQ(shownEntries(menu), m.entries);
        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([this] { return activePopupMenu() == nullptr; }, 5000));
        // A second title press would close a menu still open; let the bar settle.
        QTest::keyClick(bar, Qt::Key_Escape);
    }
}

TEST_F(LanguageTest, TheItemMenuShowsTheLanguage)
{
    makeWindow();
    search(QStringLiteral("连衣裙")); // a keyword: the similar-items entry is shown
    ASSERT_GT(rowCount(), 0);
    QMenu *menu = openItemMenuAt(rowPoint(0, 450, 40));
    ASSERT_NE(menu, nullptr) << "the item menu did not open";
    EXPECT_EQ(shownEntries(menu), expected({{"相近商品", "Similar Items"}, {"进入店铺", "Visit Shop"},
                                            {"复制标题", "Copy Title"}, {"复制链接", "Copy Link"}}));
    QTest::keyClick(menu, Qt::Key_Escape);
}

TEST_F(LanguageTest, LabelsButtonsAndTipsShowTheLanguage)
{
    enum What { ShownText, Tip };
    const struct
    {
        const char *name;
        What what;
        Text text;
    } controls[] = {
        {"Label2", ShownText, {"关键字：", "Keyword:"}},
        {"L_Sort", ShownText, {"排序切换：", "Sort by:"}},
        {"B_PFrist", ShownText, {"上一页", "Previous"}},
        {"b_Pnext", ShownText, {"下一页", "Next"}},
        {"b_xin", Tip, {"信用升降排序", "Sort by seller credit"}},
        {"b_jiage", Tip, {"价格升降排序", "Sort by price"}},
        {"b_xiao", Tip, {"销量升降排序", "Sort by sales"}},
        {"b_fan", Tip, {"返现金额升降排序", "Sort by cashback"}},
        {"itemTree", Tip, {"商品上点击右键可以查看更多信息", "Right-click an item for more"}},
    };
    MainWindow &w = makeWindow();
    for (const auto &c : controls) {
        SCOPED_TRACE(c.name);
        QWidget *widget = control<QWidget>(w, c.name);
        QString shown;
        if (c.what == Tip)
            shown = widget->toolTip();
        else if (auto *label = qobject_cast<QLabel *>(widget))
            shown = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            shown = button->text();
        EXPECT_EQ(shown, c.text.expected());
    }
}

TEST_F(LanguageTest, TheSortListOpenedWithTheMouseShowsTheLanguage)
{
    MainWindow &w = makeWindow();
    auto *sortOrder = control<QComboBox>(w, "cb_paixu");
    QTest::mouseClick(sortOrder, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([sortOrder] { return sortOrder->view()->isVisible(); }, 5000));
    QStringList shown;
    const QAbstractItemModel *entries = sortOrder->view()->model();
    for (int row = 0; row < entries->rowCount(); ++row)
        shown << entries->index(row, 0).data().toString();
    EXPECT_EQ(shown, expected({{"默认排序", "Default order"},
                               {"价格从低到高", "Lowest price"},
                               {"价格从高到低", "Highest price"},
                               {"信用从高到低", "Best credit"},
                               {"销量从高到低", "Best selling"}}));
    EXPECT_EQ(sortOrder->currentText(), shown.value(0));
    sortOrder->hidePopup();
}

TEST_F(LanguageTest, TheEmptyListSaysWhyInTheLanguage)
{
    MainWindow &w = makeWindow();
    ItemListView *list = control<ItemListView>(w, "itemTree");
    search(QStringLiteral("zzzz-nothing-has-this-name"));
    ASSERT_EQ(rowCount(), 0);
    EXPECT_EQ(list->notice(), (Text{"没有找到相关商品", "No matching goods found"}.expected()));
    clickAndWait(control<PictureButton>(w, "b_sc"));
    ASSERT_EQ(rowCount(), 0);
    EXPECT_EQ(list->notice(), (Text{"收藏夹里还没有商品", "No favourites yet"}.expected()));
}

TEST_F(LanguageTest, MessageBoxesAndQtsOwnButtonsShowTheLanguage)
{
    MainWindow &w = makeActiveWindow();
    search(QStringLiteral("连衣裙"));
    ASSERT_GT(rowCount(), 0);
    ItemListView *list = control<ItemListView>(w, "itemTree");

    // Ctrl+D on the current row stores it and says so.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowPoint(0, 450, 40));
    list->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->hasFocus(); }, 2000));
    const ShownBox stored = readRealBox([&] { keyClickAndWait(list, Qt::Key_D, Qt::ControlModifier); });
    ASSERT_TRUE(stored.seen) << "no box for Ctrl+D";
    EXPECT_EQ(stored.title, (Text{"提示", "Notice"}.expected()));
    EXPECT_EQ(stored.text, (Text{"收藏商品成功！", "The item was added to your favourites!"}.expected()));
    EXPECT_EQ(stored.buttons, (QStringList{Text{"确定", "OK"}.expected()}));
    EXPECT_EQ(storedFavouriteIds().size(), 1);

    const ShownBox firstPage = readRealBox([&] { clickAndWait(control<QPushButton>(w, "B_PFrist")); });
    ASSERT_TRUE(firstPage.seen) << "no box for the press on the first page";
    EXPECT_EQ(firstPage.text, (Text{"第一页", "This is the first page."}.expected()));
    EXPECT_EQ(firstPage.title, QString::fromLatin1(ApplicationTitle)) << "the application's title is not translated";
    // Qt's own button, from Qt's translations for the language.
    EXPECT_EQ(firstPage.buttons, (QStringList{Text{"确定", "OK"}.expected()}));
}

// The window's places are fixed; every text in a fixed place must fit it.
TEST_F(LanguageTest, EveryTextFitsItsFixedPlace)
{
    MainWindow &w = makeWindow();

    // A label's text ends before the control beside it. The ink counts: a
    // Chinese full-width colon is mostly blank and may run under the next one.
    const struct
    {
        const char *label;
        const char *next;
    } labels[] = {{"Label2", "E_Serch"}, {"L_Sort", "b_xin"}};
    for (const auto &l : labels) {
        SCOPED_TRACE(l.label);
        auto *label = control<QLabel>(w, l.label);
        const int inkRight = label->x() + label->contentsMargins().left() +
                             QFontMetrics(label->font()).tightBoundingRect(label->text()).right();
        EXPECT_LT(inkRight, control<QWidget>(w, l.next)->x()) << label->text().toStdString();
    }

    // Push buttons of fixed width: the text with room on both sides.
    for (const char *name : {"B_PFrist", "b_Pnext"}) {
        SCOPED_TRACE(name);
        auto *button = control<QPushButton>(w, name);
        EXPECT_EQ(button->width(), 65);
        EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()) + 2 * 4,
                  button->contentsRect().width())
            << button->text().toStdString();
    }

    // Every entry of the sort list fits the closed list's text field.
    auto *sortOrder = control<QComboBox>(w, "cb_paixu");
    EXPECT_EQ(sortOrder->width(), 120);
    QStyleOptionComboBox option;
    option.initFrom(sortOrder);
    option.editable = false;
    const QRect field =
        sortOrder->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, sortOrder);
    for (int i = 0; i < sortOrder->count(); ++i)
        EXPECT_LE(QFontMetrics(sortOrder->font()).horizontalAdvance(sortOrder->itemText(i)), field.width())
            << sortOrder->itemText(i).toStdString();

    // The menu bar shows every title, none behind its overflow button.
    QMenuBar *bar = w.menuBar();
    for (QAction *title : bar->actions()) {
        const QRect place = bar->actionGeometry(title);
        EXPECT_FALSE(place.isEmpty()) << title->text().toStdString();
        EXPECT_LE(place.right(), bar->width()) << title->text().toStdString();
    }
    if (auto *overflow = bar->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button"))) {
        EXPECT_FALSE(overflow->isVisible());
    }

    // The row's painted labels end (in ink) before what is painted after them.
    using L = ItemRowLayout;
    const QFontMetrics rowText(listFont(ListTextPixels));
    const struct
    {
        const char *source;
        QPoint at;
        int nextX;
    } rowLabels[] = {
        {"淘宝价：", L::PriceLabel, L::Price.x()},
        {"信  誉：", L::CreditLabel, L::CreditIcon.x()},
        {"30天销售记录：", L::VolumeLabel, L::Volume.x()},
        // The seller's nick follows its label; a long nick still has 100 pixels.
        {"掌柜：", L::Shopkeeper, L::PriceLabel.x() - 100},
    };
    for (const auto &r : rowLabels) {
        const QString shown = QCoreApplication::translate("mirelo::ItemRowDelegate", r.source);
        SCOPED_TRACE(shown.toStdString());
        EXPECT_EQ(shown == QString::fromUtf8(r.source), !English) << "the row label is not in the language";
        EXPECT_LT(r.at.x() + rowText.tightBoundingRect(shown).right(), r.nextX);
    }
}

// The start-up page over the sandbox's demo data. With MIRELO_SCREENSHOT set
// the window is saved there as a PNG (a look at the translated window).
TEST_F(LanguageTest, TheStartPageLoadsWithRows)
{
    MainWindow &w = makeWindow();
    startUpLoad();
    ASSERT_GT(rowCount(), 0);
    EXPECT_TRUE(control<ItemListView>(w, "itemTree")->notice().isEmpty());
    const QString screenshot = qEnvironmentVariable("MIRELO_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        QTest::qWait(2000); // the pictures arrive
        EXPECT_TRUE(w.grab().save(screenshot, "PNG")) << screenshot.toStdString();
    }
}

} // namespace

} // namespace mirelo
