#pragma once

// Tfrm_main: the main window. It makes and owns the skin reader, AppServices, the
// two views and the preview window, lays out its fixed controls, and runs the
// browse commands, the item menu, the menu bar, the tray menu and the links.

#include "app_layout.h"
#include "frmimgframe.h"
#include "app_services.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QModelIndex;
class QMovie;
class QPushButton;
class QSystemTrayIcon;
class BrowseSession;
struct BrowseStep;
struct CategoryAnswer;
class GatewayClient;
struct ItemPageAnswer;
class PageChooser;
struct PageLoadHooks;
class PictureButton;
class CategoryTreeView;
class ItemListView;
class Tfrm_imgframe;
class SkinArchive;

struct MainWindowOptions
{
    QString appPath;                 // a portable folder; empty: the executable's folder
    std::optional<AppLayout> layout; // when set, replaces appPath (the client passes the detected one)
    bool useTray = true;             // tests switch the tray off
};

class Tfrm_main : public QMainWindow
{
    Q_OBJECT
public:
    explicit Tfrm_main(const MainWindowOptions &options = {}, QWidget *parent = nullptr);
    ~Tfrm_main() override; // FormDestroy

    // The message of an error that ended window creation early; empty when
    // creation completed. main() shows it and ends the application.
    QString creationError() const { return m_creationError; }
    bool isComplete() const { return m_creationError.isEmpty(); }

    // ---- operations shared by the commands
    void ShowFavourites();
    void FillPageChooser();
    void SortBy(int key);
    void UpdatePreviewLeft();
    void ShowFromTray();

    // ---- command handlers
    void b_SrechClick();
    void E_SerchKeyPress(int key);
    void vlefttreeMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos,
                            bool secondPressOfDoubleClick);
    // The first press on a category, or Right on it: its sub-categories are asked for once.
    void requestCategoryChildren(const QModelIndex &row);
    // A double press on a category, or Return on it: page 1 of its items.
    void showCategoryPage(const QModelIndex &row);
    void B_PFristClick();
    void b_PnextClick();
    void cbox_pagecountCloseUp();
    void b_scClick();
    void b_fshopClick();
    void xb_pagehomeClick();
    void trm_loadTimer();
    void N4Click();
    void itemTreeMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos);
    // The item menu for a row (-1: none, the last chosen item stays) at a screen point.
    void openItemMenu(int row, const QPoint &globalPos);
    void Pop_MShopPopup();
    void N_DbClick();
    void N_GoshopClick();
    void N2Click();
    void N_ExitClick();

    // ---- parts, for the commands and for tests (null when creation ended early)
    AppServices *common() const { return m_common.get(); }
    const BrowseSession *browse() const { return m_browse.get(); } // read only: commands change it
    SkinArchive *zip() const { return m_zip.get(); }
    ItemListView *itemList() const { return itemTree; }
    CategoryTreeView *categoryTree() const { return vlefttree; }
    Tfrm_imgframe *previewWindow() const { return frm_imgframe; }
    QTimer *loadTimer() const { return trm_load; }

    // Controls, named as in the window definition.
    QWidget *Pnl_Tools = nullptr;
    QLabel *img_st = nullptr;
    PictureButton *xb_Nv = nullptr, *xb_Nan = nullptr, *xb_Huanguan = nullptr, *xb_game = nullptr,
                  *xb_help = nullptr, *xb_jx = nullptr, *xb_pagehome = nullptr, *xb_exit = nullptr;
    QWidget *pnl_left = nullptr;
    PictureButton *b_sc = nullptr;
    QLabel *img_shopclass = nullptr;
    CategoryTreeView *vlefttree = nullptr; // made with the services, null when creation ended early
    QWidget *pnl_load = nullptr;
    QLabel *img_load = nullptr;
    QWidget *pnl_top = nullptr;
    QComboBox *cb_paixu = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *E_Serch = nullptr;
    PictureButton *b_Srech = nullptr;
    QWidget *pnl_bottom = nullptr;
    QWidget *pnl_Ttop = nullptr;
    QLabel *img_top = nullptr;
    QLabel *L_Sort = nullptr;
    PictureButton *b_xin = nullptr, *b_jiage = nullptr, *b_xiao = nullptr, *b_fan = nullptr, *b_fshop = nullptr;
    ItemListView *itemTree = nullptr; // made with the services, null when creation ended early
    QWidget *pnl_PageControls = nullptr;
    QPushButton *B_PFrist = nullptr;
    PageChooser *cbox_pagecount = nullptr;
    QPushButton *b_Pnext = nullptr;

    // Menus
    QMenu *Pop_MShop = nullptr;
    QAction *N_Db = nullptr, *N10 = nullptr, *N_Goshop = nullptr;
    QMenu *pop_tray = nullptr;
    QAction *N_Show = nullptr, *N15 = nullptr, *N_Exit = nullptr;
    QAction *N1 = nullptr, *N2 = nullptr, *N3 = nullptr, *N4 = nullptr, *N9 = nullptr, *N_Vzhuang = nullptr,
            *N_Nanzhuang = nullptr, *N_Huanguan = nullptr, *N16 = nullptr, *N17 = nullptr, *N41 = nullptr,
            *N_7K = nullptr, *N5 = nullptr, *N6 = nullptr, *N_OnlieHelp = nullptr, *N8 = nullptr, *N14 = nullptr;
    QSystemTrayIcon *TrayIcon = nullptr;

    // How the tray's exit ends the application; tests record it instead.
    std::function<void()> quitApplication = [] { QCoreApplication::quit(); };

protected:
    void showEvent(QShowEvent *event) override;        // FormShow
    void resizeEvent(QResizeEvent *event) override;    // FormResize
    void moveEvent(QMoveEvent *event) override;        // window moved
    void changeEvent(QEvent *event) override;          // minimise to tray
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate(const MainWindowOptions &options);
    void createControls();
    void createMenus();
    void createTray(bool useTray);
    void connectCommands();
    void createLists();
    void connectListCommands();
    void arrangeTabOrder();
    // A command that runs guarded: an error ends it in the error box.
    std::function<void()> guardedCommand(std::function<void()> handler);
    void FormResize();
    void SetButtonImages(PictureButton *button, const QString &base);
    void setPicture(QLabel *label, const QImage &image);
    void applyFixedOuterSize();
    void onPictureReady(const QString &id);
    PageLoadHooks listHooks();

    // ---- loads. Each runs on the gateway client's worker; its answer is
    // applied here on the GUI thread. A new page load (or the favourites
    // listing) replaces a page load still running, whose answer is dropped;
    // category queries are asked once each and always answered, in order.
    void runStep(const BrowseStep &step);
    void LoadItemPage(const QString &address);
    void LoadCategories(const QString &parentId);
    void cancelPageLoad();
    void applyItemPage(quint64 loadId, const ItemPageAnswer &answer);
    void applyCategories(quint64 loadId, const CategoryAnswer &answer);
    // The wait cursor is shown exactly while some load is under way.
    void updateWaitCursor();
    // The paging bar, its chooser and the back-to-results button as the session says.
    void showBrowseState(bool choosePageShown);
    void openSetting(const QString &address);

    QString m_creationError;
    bool m_releasing = false;
    bool m_outerSizeFixed = false;
    std::unique_ptr<SkinArchive> m_zip;
    std::unique_ptr<AppServices> m_common;
    std::unique_ptr<BrowseSession> m_browse;
    std::unique_ptr<GatewayClient> m_gateway;
    quint64 m_pageLoad = 0; // the page load under way, 0 when none
    bool m_waitCursorShown = false;
    QPointer<Tfrm_imgframe> frm_imgframe;
    // The item list's viewport, watched for the mouse leaving it. Kept apart
    // from the list: its events still arrive while the list is being
    // destroyed, when the list can no longer be asked for it.
    QPointer<QWidget> m_itemViewport;
    QTimer *trm_load = nullptr;
    QMovie *m_loadMovie = nullptr;
    QWidget *m_client = nullptr;
};
