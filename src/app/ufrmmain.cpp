#include "ufrmmain.h"

#include "application_icon.h"
#include "browse_session.h"
#include "gateway_client.h"
#include "frmimgframe.h"
#include "list_font.h"
#include "message_boxes.h"
#include "page_chooser.h"
#include "picture_button.h"
#include "startup_entries.h"
#include "category_tree_view.h"
#include "item_list_view.h"
#include "skin_archive.h"
#include "skin_prefetch_scope.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMovie>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSystemTrayIcon>
#include <QWindowStateChangeEvent>

namespace {

// The design-time caption; it stays only when window creation ended early.
const char *const DesignCaption = "Mirelo2010";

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

PictureButton *pictureButton(QWidget *parent, const char *name, QRect geometry, const QString &hint = QString())
{
    auto *button = new PictureButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    if (!hint.isEmpty())
        button->setToolTip(hint);
    return button;
}

} // namespace

Tfrm_main::Tfrm_main(const MainWindowOptions &options, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frm_main"));
    setWindowTitle(QString::fromLatin1(DesignCaption));
    setWindowIcon(ApplicationIcon::icon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    createControls();
    createMenus();
    connectCommands();
    try {
        FormCreate(options);
    } catch (const Exception &error) {
        m_creationError = error.message();
    } catch (const std::exception &error) {
        m_creationError = QString::fromUtf8(error.what());
    }
}

void Tfrm_main::FormCreate(const MainWindowOptions &options)
{
    createTray(options.useTray);

    const AppLayout layout = options.layout ? *options.layout
                                            : AppLayout::portable(options.appPath.isEmpty()
                                                                      ? QCoreApplication::applicationDirPath()
                                                                      : options.appPath);
    m_zip = std::make_unique<SkinArchive>(layout.skinArchivePath());
    // Every entry start-up reads is read in the background on every core; the
    // reads below take their bytes from this batch, in their usual order.
    const SkinPrefetchScope startupEntries(*m_zip, skinnames::startupEntries());
    m_common = std::make_unique<AppServices>(*m_zip, layout);
    m_common->favourites().setMessageHook([](const QString &text, const QString &caption) { ShowMessageBox(text, caption); });

    m_browse = std::make_unique<BrowseSession>(*m_common);
    m_gateway = std::make_unique<GatewayClient>(m_common->requests().answerFetch());
    connect(m_gateway.get(), &GatewayClient::itemPageLoaded, this, &Tfrm_main::applyItemPage);
    connect(m_gateway.get(), &GatewayClient::categoriesLoaded, this, &Tfrm_main::applyCategories);

    // The preview window is made here, hidden, because the item list keeps it
    // from its construction on; it is only shown by the item list.
    frm_imgframe = new Tfrm_imgframe(m_common->pictureCache().path(), this);
    frm_imgframe->hide();
    createLists();

    QImage image;
    if (m_zip->readJpeg(QStringLiteral("shopclass"), image))
        setPicture(img_shopclass, image);
    if (m_zip->readBitmap(QStringLiteral("t_top"), image))
        setPicture(img_top, image);
    if (m_zip->readBitmap(QStringLiteral("img_clienttop"), image))
        setPicture(img_st, image);

    applyFixedOuterSize();

    SetButtonImages(b_xin, QStringLiteral("xin"));
    SetButtonImages(b_jiage, QStringLiteral("jia"));
    SetButtonImages(b_xiao, QStringLiteral("xiao"));
    SetButtonImages(b_fan, QStringLiteral("fan"));
    SetButtonImages(b_sc, QStringLiteral("B_sc"));
    SetButtonImages(b_Srech, QStringLiteral("b_serch"));
    SetButtonImages(b_fshop, QStringLiteral("b_shop"));
    SetButtonImages(xb_Nv, QStringLiteral("xb_vz"));
    SetButtonImages(xb_Nan, QStringLiteral("xb_nan"));
    SetButtonImages(xb_Huanguan, QStringLiteral("xb_huan"));
    SetButtonImages(xb_game, QStringLiteral("xb_game"));
    SetButtonImages(xb_exit, QStringLiteral("xb_exit"));
    SetButtonImages(xb_help, QStringLiteral("xb_help"));
    SetButtonImages(xb_pagehome, QStringLiteral("xb_pagehome"));
    SetButtonImages(xb_jx, QStringLiteral("xb_jx"));

    frm_imgframe->hide();

    // The loading picture is read once: its bytes must load as a GIF, then
    // they run as an animation.
    QByteArray gif;
    if (m_zip->readBytes(QStringLiteral("load.gif"), gif) && image.loadFromData(gif, "GIF")) {
        auto *buffer = new QBuffer(this);
        buffer->setData(gif);
        buffer->open(QIODevice::ReadOnly);
        m_loadMovie = new QMovie(buffer, "GIF", this);
        img_load->setMovie(m_loadMovie);
        m_loadMovie->start();
    }
    pnl_load->show();
    pnl_load->raise();

    QPalette sortPalette = L_Sort->palette();
    sortPalette.setColor(QPalette::WindowText, QColor(76, 76, 76));
    L_Sort->setPalette(sortPalette);
    pnl_PageControls->setStyleSheet(QStringLiteral("#pnl_PageControls { background: white; }"));

    FillPageChooser();
    N4->setChecked(m_common->settings().keepCache());
    setWindowTitle(m_common->settings().caption());
    if (!m_common->settings().showCashback())
        b_fan->hide();
}

Tfrm_main::~Tfrm_main()
{
    // Release in order; picture notices that arrive from now on are dropped.
    m_releasing = true;
    // No signal of a child may reach this window's commands once its own
    // members are gone (QWidget's destructor still hides the children):
    // cut every connection to it while it is whole.
    for (QObject *child : findChildren<QObject *>())
        QObject::disconnect(child, nullptr, this, nullptr);
    if (trm_load)
        trm_load->stop();
    // A load under way is abandoned at once; no answer arrives any more.
    m_gateway.reset();
    if (m_waitCursorShown) {
        QGuiApplication::restoreOverrideCursor();
        m_waitCursorShown = false;
    }
    // The lists read the services while they live.
    delete itemTree;
    itemTree = nullptr;
    delete vlefttree;
    vlefttree = nullptr;
    m_common.reset(); // stops the workers, saves the cache option, clears the cache
    delete frm_imgframe.data();
    m_zip.reset();
    if (TrayIcon) {
        TrayIcon->hide();
        delete TrayIcon;
        TrayIcon = nullptr;
    }
}

void Tfrm_main::createControls()
{
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    setCentralWidget(m_client);
    m_client->installEventFilter(this);

    Pnl_Tools = plainPanel(m_client, "Pnl_Tools");
    img_st = picture(Pnl_Tools, "img_st", true);
    xb_Nv = pictureButton(Pnl_Tools, "xb_Nv", QRect(24, 2, 65, 60));
    xb_Nan = pictureButton(Pnl_Tools, "xb_Nan", QRect(102, 2, 65, 60));
    xb_Huanguan = pictureButton(Pnl_Tools, "xb_Huanguan", QRect(181, 2, 65, 60));
    xb_game = pictureButton(Pnl_Tools, "xb_game", QRect(261, 2, 65, 60));
    xb_help = pictureButton(Pnl_Tools, "xb_help", QRect(342, 2, 65, 60));
    xb_jx = pictureButton(Pnl_Tools, "xb_jx", QRect(422, 2, 65, 60));
    xb_pagehome = pictureButton(Pnl_Tools, "xb_pagehome", QRect(503, 2, 65, 60));
    xb_exit = pictureButton(Pnl_Tools, "xb_exit", QRect(583, 2, 65, 60));

    pnl_left = plainPanel(m_client, "pnl_left");
    b_sc = pictureButton(pnl_left, "b_sc", QRect(3, 2, 199, 36));
    img_shopclass = picture(pnl_left, "img_shopclass", false);
    pnl_load = plainPanel(pnl_left, "pnl_load");
    img_load = picture(pnl_load, "img_load", false);
    img_load->setGeometry(0, 0, 197, 47);

    pnl_top = plainPanel(m_client, "pnl_top");
    cb_paixu = new QComboBox(pnl_top);
    cb_paixu->setObjectName(QStringLiteral("cb_paixu"));
    cb_paixu->setGeometry(8, 9, 120, 22);
    cb_paixu->addItems({QStringLiteral("默认排序"), QStringLiteral("价格从低到高"), QStringLiteral("价格从高到低"),
                        QStringLiteral("信用从高到低"), QStringLiteral("销量成高到低")});
    cb_paixu->setCurrentIndex(0);
    Label2 = new QLabel(QStringLiteral("关键字："), pnl_top);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(134, 14);
    Label2->adjustSize();
    E_Serch = new QLineEdit(pnl_top);
    E_Serch->setObjectName(QStringLiteral("E_Serch"));
    QFont searchFont(QStringLiteral("Arial"));
    searchFont.setPixelSize(14);
    E_Serch->setFont(searchFont);
    E_Serch->installEventFilter(this);
    b_Srech = pictureButton(pnl_top, "b_Srech", QRect(576, 4, 106, 27));

    pnl_bottom = plainPanel(m_client, "pnl_bottom");
    pnl_Ttop = plainPanel(pnl_bottom, "pnl_Ttop");
    img_top = picture(pnl_Ttop, "img_top", true);
    L_Sort = new QLabel(QStringLiteral("排序切换："), pnl_Ttop);
    L_Sort->setObjectName(QStringLiteral("L_Sort"));
    L_Sort->setFont(ListFont(ListTextPixels));
    L_Sort->move(10, 8);
    L_Sort->adjustSize();
    b_xin = pictureButton(pnl_Ttop, "b_xin", QRect(68, 3, 42, 19), QStringLiteral("信用升降排序"));
    b_jiage = pictureButton(pnl_Ttop, "b_jiage", QRect(111, 3, 46, 19), QStringLiteral("价格升降排序"));
    b_xiao = pictureButton(pnl_Ttop, "b_xiao", QRect(160, 3, 42, 19), QStringLiteral("销量升降排序"));
    b_fan = pictureButton(pnl_Ttop, "b_fan", QRect(203, 3, 46, 19), QStringLiteral("返现金额升降排序"));
    b_fshop = pictureButton(pnl_Ttop, "b_fshop", QRect(0, 0, 73, 23));
    b_fshop->hide();

    pnl_PageControls = plainPanel(m_client, "pnl_PageControls");
    pnl_PageControls->resize(219, 24);
    pnl_PageControls->setEnabled(false);
    B_PFrist = new QPushButton(QStringLiteral("上一页"), pnl_PageControls);
    B_PFrist->setObjectName(QStringLiteral("B_PFrist"));
    B_PFrist->setGeometry(1, 0, 65, 23);
    cbox_pagecount = new PageChooser(pnl_PageControls);
    cbox_pagecount->setObjectName(QStringLiteral("cbox_pagecount"));
    cbox_pagecount->setGeometry(69, 0, 81, 20);
    cbox_pagecount->setEditable(false);
    b_Pnext = new QPushButton(QStringLiteral("下一页"), pnl_PageControls);
    b_Pnext->setObjectName(QStringLiteral("b_Pnext"));
    b_Pnext->setGeometry(153, 0, 65, 23);

    trm_load = new QTimer(this);
    trm_load->setObjectName(QStringLiteral("trm_load"));
    trm_load->setInterval(1000);
}

void Tfrm_main::createLists()
{
    // The lists paint from the services and the skin, so they are made with them.
    vlefttree = new CategoryTreeView(*m_zip, pnl_left);
    vlefttree->setObjectName(QStringLiteral("vlefttree"));
    vlefttree->setFrameShape(QFrame::NoFrame);

    itemTree = new ItemListView(*m_common, frm_imgframe.data(), pnl_bottom);
    itemTree->setObjectName(QStringLiteral("itemTree"));
    itemTree->setFrameShape(QFrame::NoFrame);
    // The list's column is 20 pixels narrower than the control: its scroll
    // bar takes the 20. The rule is the list's own, because the scroll area
    // styles its scroll bar while it is made, before any name could select it.
    itemTree->setStyleSheet(QStringLiteral("QScrollBar:vertical { width: 20px; }"));
    m_itemViewport = itemTree->viewport();
    m_itemViewport->installEventFilter(this);

    connectListCommands();
    arrangeTabOrder();
}

void Tfrm_main::arrangeTabOrder()
{
    // The keyboard reaches the search, both lists and the paging bar. The
    // search button takes the focus from Tab only: a click leaves it in the box.
    b_Srech->setFocusPolicy(Qt::TabFocus);
    QWidget *const order[] = {E_Serch, b_Srech, vlefttree, itemTree, B_PFrist, cbox_pagecount, b_Pnext};
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void Tfrm_main::SetButtonImages(PictureButton *button, const QString &base)
{
    for (int n = 1; n <= 3; ++n) {
        QImage bitmap;
        if (!m_zip->readBitmap(QStringLiteral("%1_%2").arg(base).arg(n), bitmap))
            continue;
        if (n == 1)
            button->setDefImage(bitmap);
        else if (n == 2)
            button->setDefActiveImage(bitmap);
        else
            button->setDefDownImage(bitmap);
    }
}

void Tfrm_main::setPicture(QLabel *label, const QImage &image)
{
    label->setPixmap(QPixmap::fromImage(image));
}

void Tfrm_main::applyFixedOuterSize()
{
    // Width 900, then height 650; each change runs the layout (through the
    // client's resize event). The frame of the window manager is subtracted
    // once it is known, so that the outer size stays 900 x 650.
    const QSize frame = frameGeometry().size() - geometry().size();
    const int menuHeight = menuBar() ? menuBar()->sizeHint().height() : 0;
    const int width = 900 - frame.width();
    const int height = 650 - frame.height();
    setFixedSize(width, height);
    m_client->resize(width, height - menuHeight);
    FormResize();
}

void Tfrm_main::FormResize()
{
    if (!m_client)
        return;
    const int CW = m_client->width();
    const int CH = m_client->height();
    Pnl_Tools->setGeometry(0, 0, CW, 66);
    img_st->setGeometry(0, 0, Pnl_Tools->width(), Pnl_Tools->height());
    pnl_left->setGeometry(1, 67, 205, CH - 69);
    pnl_top->setGeometry(207, 67, CW - 209, 40);
    pnl_bottom->setGeometry(207, 108, CW - 209, CH - 132);
    E_Serch->setGeometry(181, 5, 390, 22);
    b_Srech->setGeometry(E_Serch->x() + E_Serch->width() + 5, 4, 106, 27);
    img_shopclass->setGeometry(1, 40, 203, 24);
    if (vlefttree)
        vlefttree->setGeometry(2, 64, 202, pnl_left->height() - 65);
    pnl_load->setGeometry(2, 64, 197, 47);
    pnl_PageControls->setGeometry(CW - pnl_PageControls->width() - 5, pnl_bottom->y() + pnl_bottom->height() + 1,
                                  219, 24);
    // The sort bar runs along the top of the result area; the list fills the rest.
    pnl_Ttop->setGeometry(0, 0, pnl_bottom->width(), 25);
    img_top->setGeometry(0, 0, pnl_Ttop->width(), pnl_Ttop->height());
    b_fshop->move(pnl_Ttop->width() - 75, 0);
    if (itemTree) {
        itemTree->setGeometry(0, 25, pnl_bottom->width(), pnl_bottom->height() - 25);
        // The list's one column is 20 pixels narrower than the control: rows are
        // painted in that width and the vertical scroll bar takes the rest.
        itemTree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
}

void Tfrm_main::createTray(bool useTray)
{
    if (!useTray || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    TrayIcon = new QSystemTrayIcon(ApplicationIcon::icon(), this);
    TrayIcon->setContextMenu(pop_tray);
    TrayIcon->setToolTip(QString::fromLatin1(ApplicationTitle));
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            ShowFromTray();
    });
    TrayIcon->show();
}

void Tfrm_main::ShowFromTray()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    showNormal();
    raise();
    activateWindow();
}

void Tfrm_main::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_outerSizeFixed && !event->spontaneous()) {
        m_outerSizeFixed = true;
        if (isComplete())
            applyFixedOuterSize();
        if (const QScreen *screen = this->screen()) {
            const QRect available = screen->availableGeometry();
            move(available.center() - QPoint(900 / 2, 650 / 2));
        }
    }
    if (isComplete() && m_browse->takeFirstShow())
        trm_load->start();
}

void Tfrm_main::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
}

void Tfrm_main::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    UpdatePreviewLeft();
}

void Tfrm_main::UpdatePreviewLeft()
{
    if (!itemTree || !m_common)
        return;
    // The list's stored place, taken as a point of the window's client area.
    const QPoint stored = itemTree->pos();
    m_common->pages().setPreviewLeft(m_client->mapToGlobal(stored).x() + 290);
}

void Tfrm_main::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && TrayIcon && TrayIcon->isVisible() && isMinimized())
        QTimer::singleShot(0, this, [this] { hide(); });
}

bool Tfrm_main::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_client && event->type() == QEvent::Resize) {
        FormResize();
    } else if (m_itemViewport && watched == m_itemViewport && event->type() == QEvent::Leave) {
        // The preview never takes focus, so it cannot hide itself when the
        // user turns elsewhere: leaving the list hides it.
        if (frm_imgframe)
            frm_imgframe->hide();
    } else if (watched == E_Serch && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_releasing && isComplete())
            RunGuarded([this, key] { E_SerchKeyPress(key); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tfrm_main::onPictureReady(const QString &id)
{
    if (m_releasing || !itemTree)
        return;
    itemTree->pictureReady(id);
}
