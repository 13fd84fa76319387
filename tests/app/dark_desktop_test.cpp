// The window on a desktop with a dark theme (GTK's Adwaita:dark through Qt's
// GTK platform theme, on a virtual X server): the skin is light, so the
// lists, the tree, the menus and typed text keep the skin's colours instead
// of turning dark or white on white. What is checked is what the user sees:
// the pixels of the real controls after real input.

#include "window_fixture.h"
#include "x_server.h"

#include <QFile>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QTest>

namespace mirelo {

namespace {

// The share of pixels in a rectangle of the picture lighter than the bound.
double lightShare(const QImage &picture, const QRect &area, int bound = 200)
{
    int light = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x, ++all)
            light += qGray(picture.pixel(x, y)) > bound ? 1 : 0;
    return all ? double(light) / all : 0.0;
}

// Whether a rectangle holds text drawn dark enough to read on a light ground.
bool holdsDarkText(const QImage &picture, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(picture.pixel(x, y)) < 110)
                return true;
    return false;
}

class DarkDesktopTest : public WindowTest
{
protected:
    void SetUp() override
    {
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqgtk3.so")))
            GTEST_SKIP() << "Qt's GTK platform theme is not installed (qt6-gtk-platformtheme)";
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            SKIP_OR_FAIL_WITHOUT_X_SERVER("no virtual X server");
        WindowTest::SetUp();
    }
};

TEST_F(DarkDesktopTest, TheListsTheMenusAndTypedTextKeepTheSkinsColours)
{
    MainWindow &w = makeWindow();
    startUpLoad();
    ASSERT_GT(rowCount(), 0);

    QWidget *tree = control<CategoryTreeView>(w, "vlefttree")->viewport();
    const QImage treeShown = tree->grab().toImage();
    // Below the categories: the tree's own ground.
    EXPECT_GT(lightShare(treeShown, QRect(10, treeShown.height() - 60, treeShown.width() - 20, 50)), 0.95)
        << "the category tree's ground is dark";
    EXPECT_TRUE(holdsDarkText(treeShown, QRect(0, 0, treeShown.width(), 24))) << "the first category is not readable";

    ItemListView *list = control<ItemListView>(w, "itemTree");
    const QImage rowShown = list->viewport()->grab(list->visualRect(list->model()->index(0, 0))).toImage();
    // The row's ground between the title and the price column.
    EXPECT_GT(lightShare(rowShown, QRect(90, rowShown.height() / 2, 100, 8)), 0.9) << "the rows' ground is dark";

    QLineEdit *box = control<QLineEdit>(w, "E_Serch");
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClicks(box, QStringLiteral("abc"));
    const QImage typed = box->grab().toImage();
    EXPECT_TRUE(holdsDarkText(typed, typed.rect().adjusted(2, 2, -2, -2))) << "typed text is not readable";

    QMenuBar *bar = w.menuBar();
    const QImage barShown = bar->grab().toImage();
    EXPECT_TRUE(holdsDarkText(barShown, barShown.rect())) << "the menu bar's captions are not readable";
    EXPECT_GT(lightShare(barShown, barShown.rect()), 0.8) << "the menu bar's ground is dark";

    // A menu opened by the user's press on its caption.
    const QList<QAction *> tops = bar->actions();
    ASSERT_FALSE(tops.isEmpty());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(tops.first()).center());
    QWidget *popup = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (popup = QApplication::activePopupWidget()) != nullptr; }, 5000));
    QTest::qWait(200); // the popup's first paint
    const QImage menuShown = popup->grab().toImage();
    EXPECT_TRUE(holdsDarkText(menuShown, menuShown.rect().adjusted(4, 4, -4, -4))) << "the menu's entries are not readable";
    EXPECT_GT(lightShare(menuShown, menuShown.rect()), 0.8) << "the menu's ground is dark";
    popup->close();
}

} // namespace

} // namespace mirelo
