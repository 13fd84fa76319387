#include "app/main_window.h"

#include "app/after_first_paint.h"
#include "app/browse_controller.h"
#include "app/late_skin_pictures.h"
#include "app/message_boxes.h"
#include "app/page_chooser.h"
#include "app/picture_button.h"
#include "app/window_place.h"
#include "common/app_services.h"
#include "common/browse_session.h"
#include "common/client_parts.h"
#include "common/search_memory.h"
#include "icon/application_icon.h"
#include "skin/skin_archive.h"
#include "views/category_tree_view.h"
#include "views/item_list_view.h"
#include "views/list_font.h"
#include "views/preview_window.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMovie>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace mirelo {

namespace {

// The design-time caption; it stays only when window creation ended early.
const char *const DesignCaption = "Mirelo2010";

// The window opens at this outer size (frame included) where the screen has
// room; the layout follows any size down to the minimum.
constexpr QSize DefaultOuterSize(900, 650);
constexpr QSize MinimumClientSize(680, 420);
constexpr int SearchBoxMinimumWidth = 150;

QWidget *plainPanel(QWidget *parent, const char *name)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setAttribute(Qt::WA_StyledBackground);
    return panel;
}

QLabel *picture(QWidget *parent, const char *name, bool stretched)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setScaledContents(stretched);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

MainWindow::MainWindow(ClientParts &parts, const MainWindowOptions &options, QWidget *parent)
    : QMainWindow(parent)
    , m_parts(parts)
{
    setObjectName(QStringLiteral("frm_main"));
    setWindowTitle(QString::fromLatin1(DesignCaption));
    setWindowIcon(ApplicationIcon::icon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // The key derivations of the first paint's skin entries (started by the
    // parts) run beside the making of the controls, the fonts' set-up above all.
    createControls();
    createMenus();
    createPriceMenus();
    m_chooseCsvFile = options.chooseCsvFile;
    if (!m_parts.open()) {
        m_creationError = m_parts.creationError();
        return;
    }
    m_skin = &m_parts.skin();
    m_services = &m_parts.services();
    try {
        createParts(options);
    } catch (const Exception &error) {
        m_creationError = error.message();
    } catch (const std::exception &error) {
        m_creationError = QString::fromUtf8(error.what());
    }
    // Every entry of the first paint has been read by now.
    m_parts.endFirstPaintReads();
}

void MainWindow::createParts(const MainWindowOptions &options)
{
    // The tray icon is no part of the window's first paint.
    runAfterFirstPaint(*this, this, [this, useTray = options.useTray] { createTray(useTray); });

    // The entries the first paint needs are being read in the background on
    // every core; the reads below take their bytes from that batch, in their
    // usual order. Every other picture is read after the first paint (m_lateSkin).
    m_lateSkin = std::make_unique<LateSkinPictures>(*m_skin);

    // The preview window is made here, hidden, because the item list keeps it
    // from its construction on; it is only shown by the item list.
    m_previewWindow = new PreviewWindow(m_services->pictureCache().path(), this);
    m_previewWindow->hide();
    createLists();

    QImage image;
    if (m_skin->readJpeg(QStringLiteral("shopclass"), image))
        m_categoryTitle->setPixmap(QPixmap::fromImage(image));
    if (m_skin->readBitmap(QStringLiteral("t_top"), image))
        m_sortBarPicture->setPixmap(QPixmap::fromImage(image));
    if (m_skin->readBitmap(QStringLiteral("img_clienttop"), image))
        m_toolbarPicture->setPixmap(QPixmap::fromImage(image));

    m_windowStatePath = m_parts.layout().windowStatePath();
    applyDefaultSize();

    for (const auto &[button, skinName] : m_skinnedButtons)
        readButtonPictures(button, skinName);
    for (const QString &entry : ItemListView::skinEntries())
        m_lateSkin->add(entry, [this, entry](const QImage &picture) { m_itemList->setSkinPicture(entry, picture); });
    m_lateSkin->add(CategoryTreeView::markerEntry(),
                    [this](const QImage &marker) { m_categoryTree->setMarker(marker); });
    for (qint32 level = 1; level <= 20; ++level)
        m_lateSkin->add(PictureCache::creditIconEntry(level), [this, level](const QImage &icon) {
            m_services->pictureCache().setCreditIcon(level, icon);
            m_itemList->viewport()->update();
        });

    // The loading picture is read once: its bytes must load as a GIF, then
    // they run as an animation. The first paint shows its first frame; the
    // animation starts right after that paint (QMovie's reader asks every
    // image plugin whether it reads GIF, which loads them all).
    QByteArray gif;
    if (m_skin->readBytes(QStringLiteral("load.gif"), gif) && SkinArchive::pictureWithinBounds(gif, "GIF") &&
        SkinArchive::decodePicture(gif, "GIF", image)) {
        m_loadingPicture->setPixmap(QPixmap::fromImage(image));
        runAfterFirstPaint(*this, this, [this, gif] {
            if (m_loadingPanel->isHidden())
                return; // the categories came first
            auto *buffer = new QBuffer(this);
            buffer->setData(gif);
            buffer->open(QIODevice::ReadOnly);
            m_loadingMovie = new QMovie(buffer, "GIF", this);
            m_loadingPicture->setMovie(m_loadingMovie);
            m_loadingMovie->start();
        });
    }
    m_loadingPanel->show();
    m_loadingPanel->raise();

    fillPageChooser();
    loadSearchMemory();
    m_keepCacheAction->setChecked(m_services->settings().keepCache());
    setWindowTitle(m_services->settings().caption());
    if (!m_services->settings().showCashback())
        m_sortByCashbackButton->hide();
    runAfterFirstPaint(*this, m_lateSkin.get(), [this] { m_lateSkin->start(); });
}

MainWindow::~MainWindow()
{
    saveWindowState();
    // Release in order; picture notices that arrive from now on are dropped.
    m_releasing = true;
    m_lateSkin.reset(); // its readers end before the parts they hand pictures to
    // No signal of a child may reach this window's commands once its own
    // members are gone (QWidget's destructor still hides the children):
    // cut every connection to it while it is whole.
    for (QObject *child : findChildren<QObject *>())
        QObject::disconnect(child, nullptr, this, nullptr);
    m_startupTimer->stop();
    // A load under way is abandoned at once; no answer arrives any more.
    m_browse.reset();
    showBusy(false);
    // The lists read the services while they live.
    delete m_itemList;
    m_itemList = nullptr;
    delete m_categoryTree;
    m_categoryTree = nullptr;
    delete m_previewWindow.data();
    if (m_trayIcon) {
        m_trayIcon->hide();
        delete m_trayIcon;
        m_trayIcon = nullptr;
    }
}

PictureButton *MainWindow::addPictureButton(QWidget *parent, const char *objectName, QRect geometry,
                                            const char *skinName, const QString &hint)
{
    auto *button = new PictureButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setGeometry(geometry);
    // The keyboard reaches every button (Tab only: a click leaves the focus
    // where it was); what the picture says is its tooltip and, for screen
    // readers, its name.
    button->setFocusPolicy(Qt::TabFocus);
    button->setToolTip(hint);
    button->setAccessibleName(hint);
    m_skinnedButtons.emplace_back(button, QString::fromLatin1(skinName));
    return button;
}

void MainWindow::createControls()
{
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setCentralWidget(m_client);
    m_client->installEventFilter(this);

    m_toolbar = plainPanel(m_client, "Pnl_Tools");
    m_toolbarPicture = picture(m_toolbar, "img_st", true);
    onClicked(addPictureButton(m_toolbar, "xb_Nv", QRect(24, 2, 65, 60), "xb_vz", tr("精品女装")), linkCommand(&Settings::womenswearUrl));
    onClicked(addPictureButton(m_toolbar, "xb_Nan", QRect(102, 2, 65, 60), "xb_nan", tr("精品男装")),
              linkCommand(&Settings::menswearUrl));
    onClicked(addPictureButton(m_toolbar, "xb_Huanguan", QRect(181, 2, 65, 60), "xb_huan", tr("皇冠店铺")),
              linkCommand(&Settings::crownShopsUrl));
    onClicked(addPictureButton(m_toolbar, "xb_game", QRect(261, 2, 65, 60), "xb_game", tr("小游戏")),
              linkCommand(&Settings::gamesPageUrl));
    onClicked(addPictureButton(m_toolbar, "xb_help", QRect(342, 2, 65, 60), "xb_help", tr("帮助")),
              linkCommand(&Settings::helpPageUrl));
    onClicked(addPictureButton(m_toolbar, "xb_jx", QRect(422, 2, 65, 60), "xb_jx", tr("精选商城")),
              linkCommand(&Settings::mallUrl));
    onClicked(addPictureButton(m_toolbar, "xb_pagehome", QRect(503, 2, 65, 60), "xb_pagehome", tr("首页")),
              [this] { m_browse->goHome(); });
    onClicked(addPictureButton(m_toolbar, "xb_exit", QRect(583, 2, 65, 60), "xb_exit", tr("退出")), [this] { close(); });

    m_leftPanel = plainPanel(m_client, "pnl_left");
    m_favouritesButton = addPictureButton(m_leftPanel, "b_sc", QRect(3, 2, 199, 36), "B_sc", tr("我的收藏"));
    onClicked(m_favouritesButton, [this] { m_browse->showFavourites(); });
    m_categoryTitle = picture(m_leftPanel, "img_shopclass", false);
    m_loadingPanel = plainPanel(m_leftPanel, "pnl_load");
    m_loadingPicture = picture(m_loadingPanel, "img_load", false);
    m_loadingPicture->setGeometry(0, 0, 197, 47);

    m_searchBar = plainPanel(m_client, "pnl_top");
    m_sortOrder = new QComboBox(m_searchBar);
    m_sortOrder->setObjectName(QStringLiteral("cb_paixu"));
    m_sortOrder->setGeometry(8, 9, 120, 22);
    m_sortOrder->addItems({tr("默认排序"), tr("价格从低到高"), tr("价格从高到低"), tr("信用从高到低"), tr("销量从高到低")});
    m_sortOrder->setCurrentIndex(0);
    auto *keywordLabel = new QLabel(tr("关键字："), m_searchBar);
    keywordLabel->setObjectName(QStringLiteral("Label2"));
    keywordLabel->move(134, 14);
    keywordLabel->adjustSize();
    m_searchBox = new QLineEdit(m_searchBar);
    m_searchBox->setObjectName(QStringLiteral("E_Serch"));
    QFont searchFont(QStringLiteral("Arial"));
    searchFont.setPixelSize(14);
    m_searchBox->setFont(searchFont);
    // Return or Enter in the box searches, as the button does.
    connect(m_searchBox, &QLineEdit::returnPressed, this, guardedCommand([this] { search(); }));
    m_searchButton = addPictureButton(m_searchBar, "b_Srech", QRect(576, 4, 106, 27), "b_serch", tr("搜索"));
    onClicked(m_searchButton, [this] { search(); });

    m_resultArea = plainPanel(m_client, "pnl_bottom");
    m_sortBar = plainPanel(m_resultArea, "pnl_Ttop");
    m_sortBarPicture = picture(m_sortBar, "img_top", true);
    auto *sortLabel = new QLabel(tr("排序切换："), m_sortBar);
    sortLabel->setObjectName(QStringLiteral("L_Sort"));
    sortLabel->setFont(listFont(ListTextPixels));
    QPalette sortPalette = sortLabel->palette();
    sortPalette.setColor(QPalette::WindowText, QColor(76, 76, 76));
    sortLabel->setPalette(sortPalette);
    sortLabel->move(10, 8);
    sortLabel->adjustSize();
    PictureButton *byCredit = addPictureButton(m_sortBar, "b_xin", QRect(68, 3, 42, 19), "xin", tr("信用升降排序"));
    onClicked(byCredit, [this, byCredit] { sortRows(SortByCredit, byCredit); });
    PictureButton *byPrice = addPictureButton(m_sortBar, "b_jiage", QRect(111, 3, 46, 19), "jia", tr("价格升降排序"));
    onClicked(byPrice, [this, byPrice] { sortRows(SortByPrice, byPrice); });
    PictureButton *byVolume = addPictureButton(m_sortBar, "b_xiao", QRect(160, 3, 42, 19), "xiao", tr("销量升降排序"));
    onClicked(byVolume, [this, byVolume] { sortRows(SortByVolume, byVolume); });
    m_sortByCashbackButton =
        addPictureButton(m_sortBar, "b_fan", QRect(203, 3, 46, 19), "fan", tr("返现金额升降排序"));
    onClicked(m_sortByCashbackButton, [this] { sortRows(SortByCashback, m_sortByCashbackButton); });
    m_backToResultsButton = addPictureButton(m_sortBar, "b_fshop", QRect(0, 0, 73, 23), "b_shop", tr("返回搜索结果"));
    m_backToResultsButton->hide();
    onClicked(m_backToResultsButton, [this] { m_browse->backToResults(); });

    m_pagingBar = plainPanel(m_client, "pnl_PageControls");
    m_pagingBar->setStyleSheet(QStringLiteral("#pnl_PageControls { background: white; }"));
    m_pagingBar->resize(219, 24);
    m_pagingBar->setEnabled(false);
    m_previousPageButton = new QPushButton(tr("上一页"), m_pagingBar);
    m_previousPageButton->setObjectName(QStringLiteral("B_PFrist"));
    m_previousPageButton->setGeometry(1, 0, 65, 23);
    onClicked(m_previousPageButton, [this] { m_browse->previousPage(); });
    m_pageChooser = new PageChooser(m_pagingBar);
    m_pageChooser->setObjectName(QStringLiteral("cbox_pagecount"));
    m_pageChooser->setGeometry(69, 0, 81, 20);
    m_pageChooser->setEditable(false);
    connect(m_pageChooser, &PageChooser::closedUp, this,
            guardedCommand([this] { m_browse->choosePage(m_pageChooser->currentText()); }));
    m_nextPageButton = new QPushButton(tr("下一页"), m_pagingBar);
    m_nextPageButton->setObjectName(QStringLiteral("b_Pnext"));
    m_nextPageButton->setGeometry(153, 0, 65, 23);
    onClicked(m_nextPageButton, [this] { m_browse->nextPage(); });

    m_startupTimer = new QTimer(this);
    m_startupTimer->setObjectName(QStringLiteral("trm_load"));
    m_startupTimer->setInterval(1000);
    connect(m_startupTimer, &QTimer::timeout, this, guardedCommand([this] { startUpLoad(); }));

    createSearchControls();
}

void MainWindow::createLists()
{
    // The lists paint from the services and the skin, so they are made with them.
    // Their pictures come after the first paint, which shows no row.
    m_categoryTree = new CategoryTreeView(m_leftPanel);
    m_categoryTree->setObjectName(QStringLiteral("vlefttree"));
    m_categoryTree->setFrameShape(QFrame::NoFrame);

    m_itemList = new ItemListView(*m_services, m_previewWindow.data(), m_resultArea, SkinReading::Later);
    m_itemList->setObjectName(QStringLiteral("itemTree"));
    m_itemList->setFrameShape(QFrame::NoFrame);
    // The list's column is 20 pixels narrower than the control: its scroll
    // bar takes the 20. The rule is the list's own, because the scroll area
    // styles its scroll bar while it is made, before any name could select it.
    m_itemList->setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 20px; }"));
    m_itemViewport = m_itemList->viewport();
    m_itemViewport->installEventFilter(this);

    createBrowseController();
    arrangeTabOrder();
}

void MainWindow::arrangeTabOrder()
{
    // Tab goes through every control a mouse reaches, in reading order: the
    // toolbar, the left column, then the search bar, the sort bar, the list
    // and the paging bar. Hidden and disabled controls are passed over.
    m_sortOrder->setFocusPolicy(Qt::StrongFocus);
    m_previousPageButton->setFocusPolicy(Qt::TabFocus);
    m_nextPageButton->setFocusPolicy(Qt::TabFocus);
    QList<QWidget *> order;
    for (const auto &[button, skinName] : m_skinnedButtons) {
        if (button->parentWidget() == m_toolbar)
            order << button;
    }
    order << m_favouritesButton << m_categoryTree << m_sortOrder << m_searchBox
          << m_searchButton;
    for (const auto &[button, skinName] : m_skinnedButtons) {
        if (button->parentWidget() == m_sortBar)
            order << button;
    }
    order << m_itemList << m_clearFiltersButton << m_previousPageButton << m_pageChooser << m_nextPageButton;
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // Typing starts a search as soon as the window opens.
    m_searchBox->setFocus();
}

void MainWindow::readButtonPictures(PictureButton *button, const QString &skinName)
{
    // The normal picture is in the first paint; the mouse-over and pressed
    // ones come after it (until then those states show the normal one).
    QImage bitmap;
    if (m_skin->readBitmap(skinName + QStringLiteral("_1"), bitmap))
        button->setNormalPicture(bitmap);
    button->expectLatePictures();
    m_lateSkin->add(skinName + QStringLiteral("_2.bmp"),
                    [button](const QImage &hover) { button->setHoverPicture(hover); });
    m_lateSkin->add(skinName + QStringLiteral("_3.bmp"),
                    [button](const QImage &pressed) { button->setPressedPicture(pressed); });
}

bool MainWindow::isSkinComplete() const
{
    return m_lateSkin && m_lateSkin->isComplete();
}

void MainWindow::applyDefaultSize()
{
    // 900 x 650 outside, frame included: the frame of the window manager is
    // subtracted once it is known. The client area is laid out at once, so
    // that a window not yet shown has its controls in place.
    const QSize frame = frameGeometry().size() - geometry().size();
    const int menuHeight = menuBar() ? menuBar()->sizeHint().height() : 0;
    const QSize inner = DefaultOuterSize - frame;
    setMinimumSize(MinimumClientSize + QSize(0, menuHeight));
    resize(inner);
    m_client->resize(inner.width(), inner.height() - menuHeight);
    layoutControls();
}

void MainWindow::placeOnScreen()
{
    const QScreen *screen = this->screen();
    if (const std::optional<WindowPlace> saved = WindowPlaceFile::read(m_windowStatePath)) {
        resize(saved->size.expandedTo(minimumSize()));
        move(saved->framePosition);
        if (saved->maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        applyDefaultSize();
        if (screen)
            move(screen->availableGeometry().center() - QPoint(DefaultOuterSize.width() / 2,
                                                              DefaultOuterSize.height() / 2));
    }
    if (!screen || isMaximized())
        return;
    // Never larger than the screen's free area (a small screen, or a large
    // scale factor), and with the caption on it.
    const QRect available = screen->availableGeometry();
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize outer = frameGeometry().size().boundedTo(available.size());
    if (outer != frameGeometry().size())
        resize((outer - frame).expandedTo(minimumSize()));
    QRect placed = frameGeometry();
    placed.moveLeft(qBound(available.left(), placed.left(), available.right() + 1 - placed.width()));
    placed.moveTop(qBound(available.top(), placed.top(), available.bottom() + 1 - placed.height()));
    move(placed.topLeft());
}

void MainWindow::saveWindowState() const
{
    if (!m_placed || m_windowStatePath.isEmpty())
        return;
    // The normal place also while maximized, so that the window comes back to it.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    const QPoint frameOffset = geometry().topLeft() - frameGeometry().topLeft();
    WindowPlaceFile::write(m_windowStatePath, WindowPlace{normal.topLeft() - frameOffset, normal.size(), isMaximized()});
}

void MainWindow::layoutControls()
{
    if (!m_client)
        return;
    const int clientWidth = m_client->width();
    const int clientHeight = m_client->height();
    m_toolbar->setGeometry(0, 0, clientWidth, 66);
    m_toolbarPicture->setGeometry(0, 0, m_toolbar->width(), m_toolbar->height());
    m_leftPanel->setGeometry(1, 67, 205, clientHeight - 69);
    m_searchBar->setGeometry(207, 67, clientWidth - 209, 40);
    m_resultArea->setGeometry(207, 108, clientWidth - 209, clientHeight - 132);
    // The search box gives up width first when the window is narrow.
    const int searchWidth = qBound(SearchBoxMinimumWidth, m_searchBar->width() - 181 - 5 - 106 - 2, 390);
    m_searchBox->setGeometry(181, 5, searchWidth, 22);
    m_searchButton->setGeometry(m_searchBox->x() + m_searchBox->width() + 5, 4, 106, 27);
    m_categoryTitle->setGeometry(1, 40, 203, 24);
    if (m_categoryTree)
        m_categoryTree->setGeometry(2, 64, 202, m_leftPanel->height() - 65);
    m_loadingPanel->setGeometry(2, 64, 197, 47);
    m_pagingBar->setGeometry(clientWidth - m_pagingBar->width() - 5, m_resultArea->y() + m_resultArea->height() + 1,
                             219, 24);
    // The sort bar runs along the top of the result area; the list fills the rest.
    m_sortBar->setGeometry(0, 0, m_resultArea->width(), 25);
    m_sortBarPicture->setGeometry(0, 0, m_sortBar->width(), m_sortBar->height());
    m_backToResultsButton->move(m_sortBar->width() - 75, 0);
    if (m_itemList) {
        m_itemList->setGeometry(0, 25, m_resultArea->width(), m_resultArea->height() - 25);
        // The list's one column is 20 pixels narrower than the control: rows are
        // painted in that width and the vertical scroll bar takes the rest.
        m_itemList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    layoutSearchControls();
}

void MainWindow::createTray(bool useTray)
{
    // Made and shown even when no tray is there yet (a panel that starts
    // after the client): Qt embeds a shown icon when a tray appears.
    if (!useTray)
        return;
    m_trayIcon = new QSystemTrayIcon(windowIcon(), this);
    m_trayIcon->setObjectName(QStringLiteral("TrayIcon"));
    m_trayIcon->setContextMenu(m_trayMenu);
    m_trayIcon->setToolTip(QString::fromLatin1(ApplicationTitle));
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            showFromTray();
    });
    // The message about cheaper favourites lists them when clicked.
    connect(m_trayIcon, &QSystemTrayIcon::messageClicked, this, guardedCommand([this] {
                showFromTray();
                m_browse->showFavourites();
            }));
    m_trayIcon->show();
}

void MainWindow::showFromTray()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_placed && !event->spontaneous() && isComplete()) {
        m_placed = true;
        placeOnScreen();
    }
    if (isComplete() && m_browse->takeFirstShow())
        m_startupTimer->start();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    updatePreviewLeft();
}

void MainWindow::updatePreviewLeft()
{
    if (!m_itemList)
        return;
    // The list's stored place, taken as a point of the window's client area.
    const QPoint stored = m_itemList->pos();
    m_itemList->setPreviewLeft(m_client->mapToGlobal(stored).x() + 290);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Into the tray only while there is one to come back from.
    if (event->type() == QEvent::WindowStateChange && m_trayIcon && m_trayIcon->isVisible() && isMinimized()
        && QSystemTrayIcon::isSystemTrayAvailable())
        QTimer::singleShot(0, this, [this] { hide(); });
    // The preview does not take the activation when it shows, so it never
    // learns that the user turned to another window: the window it belongs
    // to hides it. (Where a platform activates the preview anyway, the
    // preview hides itself when it loses the activation.)
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && m_previewWindow
        && QApplication::activeWindow() != m_previewWindow)
        m_previewWindow->hide();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_client && event->type() == QEvent::Resize) {
        layoutControls();
    } else if (m_itemViewport && watched == m_itemViewport && event->type() == QEvent::Leave) {
        // The preview never takes focus, so it cannot hide itself when the
        // user turns elsewhere: leaving the list hides it.
        if (m_previewWindow)
            m_previewWindow->hide();
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace mirelo
