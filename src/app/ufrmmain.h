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
class QMovie;
class QPushButton;
class QSystemTrayIcon;
class PageChooser;
struct PageLoadHooks;
class PictureButton;
class TItemTree;
class TleftTree;
class Tfrm_imgframe;
class SkinArchive;
class VirtualDrawTree;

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

    // ---- browse state
    quint8 FirstShow = 1;
    QString SearchKeyword;
    QString CategoryId;
    QString CurrentUrl;
    qint32 QueryMode = QueryNone;
    qint32 PageNo = 1;
    qint32 SortTag = 0; // the shared flag of the four sort buttons

    // ---- operations shared by the commands
    QString BuildItemSearchUrl(int mode, const QString &keyword, const QString &categoryId, int pageNo);
    void LoadItemPage(const QString &address);
    void LoadCategories(const QString &parentId);
    void ShowFavourites();
    void FillPageChooser();
    void SortBy(int key);
    void RequestPage(int pageNo);
    void UpdatePreviewLeft();
    void ShowFromTray();

    // ---- command handlers
    void b_SrechClick();
    void E_SerchKeyPress(int key);
    void vlefttreeMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos,
                            bool secondPressOfDoubleClick);
    void B_PFristClick();
    void b_PnextClick();
    void cbox_pagecountCloseUp();
    void b_scClick();
    void b_fshopClick();
    void xb_pagehomeClick();
    void trm_loadTimer();
    void N4Click();
    void itemTreeMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos);
    void Pop_MShopPopup();
    void N_DbClick();
    void N_GoshopClick();
    void N2Click();
    void N_ExitClick();

    // ---- parts, for the commands and for tests (null when creation ended early)
    AppServices *common() const { return m_common.get(); }
    SkinArchive *zip() const { return m_zip.get(); }
    TItemTree *itemList() const { return m_itemTree.get(); }
    TleftTree *categoryTree() const { return m_leftTree.get(); }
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
    VirtualDrawTree *vlefttree = nullptr;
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
    VirtualDrawTree *itemTree = nullptr;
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
    void FormResize();
    void SetButtonImages(PictureButton *button, const QString &base);
    void setPicture(QLabel *label, const QImage &image);
    void applyFixedOuterSize();
    void onPictureReady(const QString &id);
    PageLoadHooks listHooks();
    void openSetting(const QString &address);

    QString m_creationError;
    bool m_releasing = false;
    bool m_outerSizeFixed = false;
    std::unique_ptr<SkinArchive> m_zip;
    std::unique_ptr<AppServices> m_common;
    std::unique_ptr<TItemTree> m_itemTree;
    std::unique_ptr<TleftTree> m_leftTree;
    QPointer<Tfrm_imgframe> frm_imgframe;
    QTimer *trm_load = nullptr;
    QMovie *m_loadMovie = nullptr;
    QWidget *m_client = nullptr;
};
