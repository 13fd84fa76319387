// The menus of the main window, the item menu, the links and the wiring of
// commands to the controls.

#include "app/main_window.h"

#include "app/browse_controller.h"
#include "app/message_boxes.h"
#include "common/app_services.h"
#include "common/outside_links.h"
#include "views/item_list_view.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace mirelo {

// The object names set here are also lookup keys: createPriceMenus finds N1_menu, N3_menu and
// N_SystemSeparator by name. It must therefore run after this method, and a renamed menu changes
// where its entries go.
void MainWindow::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("Men_main"));

    // One name serves both objects: "N1" names the action N1 and the menu N1_menu.
    auto addTop = [bar](const char *name, const QString &caption) {
        QMenu *menu = bar->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name) + QStringLiteral("_menu"));
        menu->menuAction()->setObjectName(QString::fromLatin1(name));
        return menu;
    };
    auto addEntry = [](QMenu *menu, const char *name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    auto addHiddenEntry = [&addEntry](QMenu *menu, const char *name, const QString &caption) {
        addEntry(menu, name, caption)->setVisible(false);
    };
    auto addSeparator = [](QMenu *menu, const char *name) {
        QAction *separator = menu->addSeparator();
        separator->setObjectName(QString::fromLatin1(name));
        return separator;
    };

    QMenu *system = addTop("N1", tr("系   统(&F)"));
    // The keyboard's commands live here, where the menu shows their keys;
    // as entries of the menu bar their keys work anywhere in the window.
    QAction *findEntry = addEntry(system, "N_Search", tr("搜索商品"));
    findEntry->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Connected without the guard: it touches only the search box and needs no controller.
    connect(findEntry, &QAction::triggered, this, [this] { focusSearchBox(); });
    QAction *reloadEntry = addEntry(system, "N_Refresh", tr("刷新"));
    reloadEntry->setShortcut(QKeySequence(Qt::Key_F5));
    onTriggered(reloadEntry, [this] { m_browse->reload(); });
    QAction *favouriteEntry = addEntry(system, "N_AddFavourite", tr("收藏商品"));
    favouriteEntry->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    onTriggered(favouriteEntry, [this] { addCurrentToFavourites(); });
    // Called before the separator is added, so the search entries stand above it, as does the
    // entry createPriceMenus inserts later.
    createSearchMenuEntries(system);
    addSeparator(system, "N_SystemSeparator");
    // Leaving works in any window, also one whose creation ended early.
    QAction *exitEntry = addEntry(system, "N2", tr("退出"));
    exitEntry->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(exitEntry, &QAction::triggered, this, [this] { close(); });

    QMenu *settings = addTop("N3", tr("设   置(&S)"));
    m_keepCacheAction = addEntry(settings, "N4", tr("数据缓存"));
    m_keepCacheAction->setCheckable(true);
    onTriggered(m_keepCacheAction, [this] { setKeepCache(); });

    // Quick channels open the same packaged addresses as the toolbar's buttons.
    QMenu *channels = addTop("N9", tr("淘宝快捷通道(&K)"));
    // linkCommand gets a pointer to the settings' getter, not an address, so nothing is read while
    // the menus are built.
    onTriggered(addEntry(channels, "N_Vzhuang", tr("精品女装")), linkCommand(&Settings::womenswearUrl));
    onTriggered(addEntry(channels, "N_Nanzhuang", tr("精品男装")), linkCommand(&Settings::menswearUrl));
    onTriggered(addEntry(channels, "N_Huanguan", tr("皇冠店铺")), linkCommand(&Settings::crownShopsUrl));

    QMenu *games = addTop("N16", tr("小游戏(&T)"));
    onTriggered(addEntry(games, "N17", tr("3366小游戏")), linkCommand(&Settings::game3366Url));
    onTriggered(addEntry(games, "N41", tr("4399小游戏")), linkCommand(&Settings::game4399Url));
    onTriggered(addEntry(games, "N_7K", tr("7K7K小游戏")), linkCommand(&Settings::game7k7kUrl));

    QMenu *help = addTop("N5", tr("帮   助(&H)"));
    addHiddenEntry(help, "N6", tr("关于软件"));
    onTriggered(addEntry(help, "N_OnlieHelp", tr("在线帮助")), linkCommand(&Settings::helpUrl));
    addHiddenEntry(help, "N8", tr("意见反馈"));
    addHiddenEntry(help, "N14", tr("返现工具官方"));

    m_itemMenu = new QMenu(this);
    m_itemMenu->setObjectName(QStringLiteral("Pop_MShop"));
    // This entry and its separator are kept in members because they are shown and hidden together
    // at each opening.
    m_similarItemsAction = addEntry(m_itemMenu, "N_Db", tr("相近商品"));
    // Acts on the item openItemMenu handed to the controller before the menu came up.
    onTriggered(m_similarItemsAction, [this] { m_browse->openSimilarItems(); });
    m_similarItemsSeparator = addSeparator(m_itemMenu, "N10");
    onTriggered(addEntry(m_itemMenu, "N_Goshop", tr("进入店铺")), [this] { m_browse->openShop(); });
    // Needs m_itemMenu to exist, and appends its entries below the shop entry.
    createCopyEntries();
    // The controller is asked afresh at each opening. The separator goes with its entry; left
    // alone it would head the menu with nothing above it.
    connect(m_itemMenu, &QMenu::aboutToShow, this, guardedCommand([this] {
        const bool offered = m_browse->offersSimilarItems();
        m_similarItemsAction->setVisible(offered);
        m_similarItemsSeparator->setVisible(offered);
    }));

    // Coming back from the tray and leaving work in any window.
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("pop_tray"));
    connect(addEntry(m_trayMenu, "N_Show", tr("显示界面")), &QAction::triggered, this,
            [this] { showFromTray(); });
    addSeparator(m_trayMenu, "N15");
    connect(addEntry(m_trayMenu, "N_Exit", tr("退出")), &QAction::triggered, this, [this] { quitNow(); });
}

// The tests run when the command is called, not when it is wired. Controls can therefore be
// connected before the window is complete, and a command that comes too early or during release is
// dropped without a message. The handler is held by value, so it outlives the caller's copy; the
// window itself is captured as a plain pointer and must outlive the command.
std::function<void()> MainWindow::guardedCommand(std::function<void()> handler)
{
    return [this, handler = std::move(handler)] {
        if (m_releasing || !isComplete())
            return;
        runGuarded(handler);
    };
}

void MainWindow::onClicked(QAbstractButton *button, std::function<void()> handler)
{
    // The checked flag that clicked carries is dropped, since the command takes no argument. The
    // window as context ends the connection when it is destroyed.
    connect(button, &QAbstractButton::clicked, this, guardedCommand(std::move(handler)));
}

void MainWindow::onTriggered(QAction *action, std::function<void()> handler)
{
    connect(action, &QAction::triggered, this, guardedCommand(std::move(handler)));
}

// The window and the getter's pointer are captured, and the settings are asked at each call. A
// changed address is thus used the next time the entry is chosen, without wiring it again.
std::function<void()> MainWindow::linkCommand(QString (Settings::*address)() const)
{
    // Read when chosen: the settings are made after the controls.
    return [this, address] { openAddress((m_services->settings().*address)()); };
}

void MainWindow::openItemMenu(int row, const QPoint &globalPos)
{
    // The item must be chosen before the popup: showing the menu emits aboutToShow, whose handler
    // asks the controller about similar items, and the entries later act on the same choice. popup
    // returns at once, without waiting for the user.
    m_browse->chooseMenuItem(row);
    m_itemMenu->popup(globalPos);
}

void MainWindow::focusSearchBox()
{
    m_searchBox->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, the next key typed replaces it.
    m_searchBox->selectAll();
}

void MainWindow::addCurrentToFavourites()
{
    const QModelIndex current = m_itemList->currentIndex();
    // With no current row, as in an empty list, the command does nothing.
    if (current.isValid())
        m_browse->addToFavourites(current.row());
}

void MainWindow::quitNow()
{
    // A handler set in m_quit takes the place of the application's own quit; it is then up to that
    // handler to end the program.
    if (m_quit)
        m_quit();
    else
        QCoreApplication::quit();
}

} // namespace mirelo
