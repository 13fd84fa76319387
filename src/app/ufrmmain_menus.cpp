// The menus of the main window, the item menu, the toolbar links and the
// wiring of every control to its command.

#include "ufrmmain.h"

#include "browse_session.h"
#include "frmimgframe.h"
#include "message_boxes.h"
#include "outside_links.h"
#include "page_chooser.h"
#include "picture_button.h"
#include "category_tree_view.h"
#include "item_list_view.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

// Makes the actions and popup menus and stores them in members. connectCommands passes those
// members to connect, so this has to run before it.
void Tfrm_main::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("Men_main"));

    // The member kept for a top menu is its action in the bar, not the menu itself. The action
    // takes the plain object name and the menu the same name with a suffix, so "N1" gives "N1" and
    // "N1_menu" and the two stay distinct for a lookup by name.
    auto addTop = [bar](const char *name, const QString &caption) {
        QMenu *menu = bar->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name) + QStringLiteral("_menu"));
        QAction *action = menu->menuAction();
        action->setObjectName(QString::fromLatin1(name));
        return std::make_pair(action, menu);
    };
    auto addEntry = [](QMenu *menu, const char *name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };

    auto [n1, system] = addTop("N1", QStringLiteral("系   统(&F)"));
    N1 = n1;
    N2 = addEntry(system, "N2", QStringLiteral("退出"));

    auto [n3, settings] = addTop("N3", QStringLiteral("设   置(&S)"));
    N3 = n3;
    N4 = addEntry(settings, "N4", QStringLiteral("数据缓存"));
    // Qt flips the check mark before it emits triggered, so N4Click runs with the new state
    // already set on the action.
    N4->setCheckable(true);

    auto [n9, channels] = addTop("N9", QStringLiteral("淘宝快捷通道(&K)"));
    N9 = n9;
    N_Vzhuang = addEntry(channels, "N_Vzhuang", QStringLiteral("精品女装"));
    N_Nanzhuang = addEntry(channels, "N_Nanzhuang", QStringLiteral("精品男装"));
    N_Huanguan = addEntry(channels, "N_Huanguan", QStringLiteral("皇冠店铺"));

    auto [n16, games] = addTop("N16", QStringLiteral("小游戏(&T)"));
    N16 = n16;
    N17 = addEntry(games, "N17", QStringLiteral("3366小游戏"));
    N41 = addEntry(games, "N41", QStringLiteral("4399小游戏"));
    N_7K = addEntry(games, "N_7K", QStringLiteral("7K7K小游戏"));

    auto [n5, help] = addTop("N5", QStringLiteral("帮   助(&H)"));
    N5 = n5;
    N6 = addEntry(help, "N6", QStringLiteral("关于软件"));
    // N6, N8 and N14 are created but hidden, and connectCommands gives them no handler. Showing
    // one takes a connection there as well.
    N6->setVisible(false);
    N_OnlieHelp = addEntry(help, "N_OnlieHelp", QStringLiteral("在线帮助"));
    N8 = addEntry(help, "N8", QStringLiteral("意见反馈"));
    N8->setVisible(false);
    N14 = addEntry(help, "N14", QStringLiteral("返现工具官方"));
    N14->setVisible(false);

    // Belongs to the window but hangs in no menu bar: openItemMenu pops it up at a screen
    // position.
    Pop_MShop = new QMenu(this);
    Pop_MShop->setObjectName(QStringLiteral("Pop_MShop"));
    N_Db = addEntry(Pop_MShop, "N_Db", QStringLiteral("相近商品"));
    // The separator is kept in a member because Pop_MShopPopup hides it together with N_Db.
    N10 = Pop_MShop->addSeparator();
    N10->setObjectName(QStringLiteral("N10"));
    N_Goshop = addEntry(Pop_MShop, "N_Goshop", QStringLiteral("进入店铺"));

    pop_tray = new QMenu(this);
    pop_tray->setObjectName(QStringLiteral("pop_tray"));
    N_Show = addEntry(pop_tray, "N_Show", QStringLiteral("显示界面"));
    N15 = pop_tray->addSeparator();
    N15->setObjectName(QStringLiteral("N15"));
    N_Exit = addEntry(pop_tray, "N_Exit", QStringLiteral("退出"));
}

// Meant to run once per window: a second call would connect every lambda again, and one click
// would then run its command twice. The window is the context object of the connections, so they
// end with it.
void Tfrm_main::connectCommands()
{
    // Every command runs guarded: an error ends it in the error box. No
    // command runs once the release has begun, nor in a window whose
    // creation ended early, so none reaches a part that is gone or was never made.
    auto command = [this](std::function<void()> handler) { return guardedCommand(std::move(handler)); };
    auto onClick = [&](QAbstractButton *button, std::function<void()> handler) {
        connect(button, &QAbstractButton::clicked, this, command(std::move(handler)));
    };
    auto onAction = [&](QAction *action, std::function<void()> handler) {
        connect(action, &QAction::triggered, this, command(std::move(handler)));
    };
    // Takes a pointer to the getter, not its value. The setting is read at each click, so a link
    // follows the settings as they are then.
    auto openLink = [this](QString (Settings::*setting)() const) {
        return [this, setting] { openAddress((m_common->settings().*setting)()); };
    };

    onClick(b_Srech, [this] { b_SrechClick(); });
    onClick(B_PFrist, [this] { B_PFristClick(); });
    onClick(b_Pnext, [this] { b_PnextClick(); });
    onClick(b_sc, [this] { b_scClick(); });
    onClick(b_fshop, [this] { b_fshopClick(); });
    onClick(xb_pagehome, [this] { xb_pagehomeClick(); });
    // Shares N2Click with the menu entry N2, but goes through the guard, which that entry does
    // not.
    onClick(xb_exit, [this] { N2Click(); });
    onClick(b_xin, [this] { SortBy(SortByCredit); });
    onClick(b_jiage, [this] { SortBy(SortByPrice); });
    onClick(b_xiao, [this] { SortBy(SortByVolume); });
    onClick(b_fan, [this] { SortBy(SortByCashback); });
    connect(cbox_pagecount, &PageChooser::closedUp, this, command([this] { cbox_pagecountCloseUp(); }));
    // A tick can still arrive after the release has begun; the guard then drops it.
    connect(trm_load, &QTimer::timeout, this, command([this] { trm_loadTimer(); }));

    // Toolbar links and quick channels open the same packaged addresses.
    onClick(xb_Nv, openLink(&Settings::taoNvUrl));
    onClick(xb_Nan, openLink(&Settings::taoNzUrl));
    onClick(xb_Huanguan, openLink(&Settings::taoHgUrl));
    onClick(xb_game, openLink(&Settings::miaoZhe));
    onClick(xb_help, openLink(&Settings::fengYun));
    onClick(xb_jx, openLink(&Settings::shangCheng));
    onAction(N_Vzhuang, openLink(&Settings::taoNvUrl));
    onAction(N_Nanzhuang, openLink(&Settings::taoNzUrl));
    onAction(N_Huanguan, openLink(&Settings::taoHgUrl));
    onAction(N17, openLink(&Settings::game3366Url));
    onAction(N41, openLink(&Settings::game4399Url));
    onAction(N_7K, openLink(&Settings::game7k7kUrl));
    onAction(N_OnlieHelp, openLink(&Settings::helpUrl));

    onAction(N4, [this] { N4Click(); });
    onAction(N_Db, [this] { N_DbClick(); });
    onAction(N_Goshop, [this] { N_GoshopClick(); });
    // aboutToShow comes before the menu is laid out, so entries hidden in Pop_MShopPopup take no
    // room in the menu that appears.
    connect(Pop_MShop, &QMenu::aboutToShow, this, command([this] { Pop_MShopPopup(); }));
    // Leaving and coming back from the tray work in any window.
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });
    connect(N_Show, &QAction::triggered, this, [this] { ShowFromTray(); });
    connect(N_Exit, &QAction::triggered, this, [this] { N_ExitClick(); });
}

// Both conditions are tested when the returned function is called, not when it is made, so wiring
// may happen before the window is complete. The function holds a bare pointer to the window and
// must not outlive it.
std::function<void()> Tfrm_main::guardedCommand(std::function<void()> handler)
{
    // No command runs once the release has begun, nor in a window whose
    // creation ended early, so none reaches a part that is gone or was never made.
    return [this, handler = std::move(handler)] {
        if (m_releasing || !isComplete())
            return;
        RunGuarded(handler);
    };
}

// These signals carry arguments while guardedCommand takes a handler without any. Each slot
// therefore packs its arguments into a closure, wraps it and calls the result at once; without the
// trailing () the guard would be built and thrown away, and nothing would run.
void Tfrm_main::connectListCommands()
{
    connect(vlefttree, &CategoryTreeView::mousePressed, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos, bool second) {
                guardedCommand([this, button, modifiers, pos, second] { vlefttreeMouseDown(button, modifiers, pos, second); })();
            });
    connect(vlefttree, &CategoryTreeView::childrenWanted, this, [this](const QModelIndex &index) {
        // A plain QModelIndex is only good until the model changes. The persistent one follows its
        // row when others are inserted or removed while the handler runs, and turns invalid if the
        // row itself goes.
        const QPersistentModelIndex row(index);
        guardedCommand([this, row] { requestCategoryChildren(row); })();
    });
    connect(vlefttree, &CategoryTreeView::returnPressed, this, [this](const QModelIndex &index) {
        const QPersistentModelIndex row(index);
        guardedCommand([this, row] { showCategoryPage(row); })();
    });
    connect(itemTree, &ItemListView::mousePressed, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos, bool) {
                guardedCommand([this, button, modifiers, pos] { itemTreeMouseDown(button, modifiers, pos); })();
            });
    connect(itemTree, &ItemListView::itemMenuRequested, this, [this](int row, QPoint globalPos) {
        guardedCommand([this, row, globalPos] { openItemMenu(row, globalPos); })();
    });
}

// The list handles the press first, for every button; only a right press goes on to the menu. pos
// is in the list's coordinates, as rowAt needs it, while the popup needs a screen position, hence
// the cursor's.
void Tfrm_main::itemTreeMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos)
{
    itemTree->itemMouseDown(button, modifiers, pos);
    if (button != Qt::RightButton)
        return;
    openItemMenu(itemTree->rowAt(pos), QCursor::pos());
}

// Reached from a right press and from the list's own menu request. A negative row means no item:
// the selected item stays as it was and the menu still opens.
void Tfrm_main::openItemMenu(int row, const QPoint &globalPos)
{
    if (row >= 0) {
        Item record;
        m_common->pages().findItem(itemTree->itemModel()->idAt(row), record);
        // Has to be stored before the popup: popup() returns at once, and N_GoshopClick reads the
        // selected item later, when the entry is chosen.
        m_common->pages().setSelectedItem(record);
    }
    Pop_MShop->popup(globalPos);
}

// N_Db searches by the current keyword, so without one it is hidden. Its separator goes with it,
// leaving N_Goshop alone in the menu.
void Tfrm_main::Pop_MShopPopup()
{
    const bool withKeyword = !m_browse->keyword().isEmpty();
    N_Db->setVisible(withKeyword);
    N10->setVisible(withKeyword);
}

void Tfrm_main::N_DbClick()
{
    // Encoded before it is put into the address, so the placeholder is replaced by finished URL
    // text. Every "^Tag^" in the setting is replaced; an address without one is opened unchanged.
    const QString encoded = RequestBuilder::urlEncode(m_browse->keyword(), false);
    QString address = m_common->settings().taoXjUrl();
    address.replace(QStringLiteral("^Tag^"), encoded, Qt::CaseSensitive);
    openAddress(address);
}

void Tfrm_main::N_GoshopClick()
{
    openAddress(m_common->pages().selectedItem().shop_click_url);
}

// close() asks the window through its close event, which may refuse or only hide it, so this is
// not the same as N_ExitClick.
void Tfrm_main::N2Click()
{
    close();
}

// Ends the program through the quitApplication hook rather than by closing the window. While no
// hook is set, the entry does nothing.
void Tfrm_main::N_ExitClick()
{
    if (quitApplication)
        quitApplication();
}
