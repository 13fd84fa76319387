// The main window as a whole: creation, layout, the start-up load with its
// pictures, creation errors and the error box.

#include "window_fixture.h"

#include "app/page_chooser.h"
#include "app/picture_button.h"
#include "skin/skin_archive.h"
#include "views/category_tree_model.h"
#include "views/category_tree_view.h"
#include "views/item_list_view.h"
#include "views/list_font.h"
#include "views/preview_window.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace mirelo {

namespace {

struct Geometry
{
    const char *name;
    QRect expected;
};

} // namespace

TEST_F(WindowTest, ControlsArePlacedByTheLayoutFormulas)
{
    MainWindow &w = makeWindow();
    ASSERT_TRUE(w.isComplete()) << w.creationError().toStdString();
    QWidget *client = w.centralWidget();
    const int CW = client->width();
    const int CH = client->height();
    ASSERT_GT(CW, 800);
    ASSERT_GT(CH, 500);

    const Geometry table[] = {
        {"Pnl_Tools", QRect(0, 0, CW, 66)},
        {"img_st", QRect(0, 0, CW, 66)},
        {"xb_Nv", QRect(24, 2, 65, 60)},
        {"xb_exit", QRect(583, 2, 65, 60)},
        {"pnl_left", QRect(1, 67, 205, CH - 69)},
        {"b_sc", QRect(3, 2, 199, 36)},
        {"img_shopclass", QRect(1, 40, 203, 24)},
        {"vlefttree", QRect(2, 64, 202, CH - 69 - 65)},
        {"pnl_load", QRect(2, 64, 197, 47)},
        {"pnl_top", QRect(207, 67, CW - 209, 40)},
        {"E_Serch", QRect(181, 5, 390, 22)},
        {"b_Srech", QRect(181 + 390 + 5, 4, 106, 27)},
        {"pnl_bottom", QRect(207, 108, CW - 209, CH - 132)},
        {"b_xin", QRect(68, 3, 42, 19)},
        {"b_jiage", QRect(111, 3, 46, 19)},
        {"b_xiao", QRect(160, 3, 42, 19)},
        {"b_fshop", QRect(CW - 209 - 75, 0, 73, 23)},
        // Right-aligned 5 pixels from the client's right edge, one pixel below the result area.
        {"pnl_PageControls", QRect(CW - 219 - 5, 108 + CH - 132 + 1, 219, 24)},
        {"B_PFrist", QRect(1, 0, 65, 23)},
        {"cbox_pagecount", QRect(69, 0, 81, 20)},
        {"b_Pnext", QRect(153, 0, 65, 23)},
    };
    for (const Geometry &row : table) {
        auto *widget = w.findChild<QWidget *>(QString::fromLatin1(row.name));
        ASSERT_NE(widget, nullptr) << row.name;
        EXPECT_EQ(widget->geometry(), row.expected) << row.name;
    }
    // The outer size, frame included, is 900 x 650 where the screen has room.
    EXPECT_EQ(w.frameGeometry().size(), QSize(900, 650));
}

TEST_F(WindowTest, AResizedWindowKeepsEveryControlInsideAndTheListFillsIt)
{
    MainWindow &w = makeWindow();
    ASSERT_TRUE(w.isComplete()) << w.creationError().toStdString();
    search(QStringLiteral("连衣裙"));
    // What a window manager does when the user drags the frame: the smallest
    // size the window allows, then a large one.
    for (const QSize asked : {QSize(100, 100), QSize(1400, 1000)}) {
        const QSize size = asked.expandedTo(w.minimumSize());
        SCOPED_TRACE(size.width());
        w.resize(size);
        QTest::qWait(50);
        ASSERT_EQ(w.size(), size);
        QWidget *client = w.centralWidget();
        QStringList outside;
        for (QWidget *control : client->findChildren<QWidget *>()) {
            // (The formulas put the paging bar one pixel over the client's bottom.)
            if (control->isVisibleTo(client) && !control->objectName().isEmpty() &&
                !control->parentWidget()->rect().adjusted(0, 0, 0, 1).contains(control->geometry()))
                outside << control->objectName();
        }
        EXPECT_TRUE(outside.isEmpty()) << "cut off: " << outside.join(QStringLiteral(", ")).toStdString();
        // Search box and button stay side by side; the list takes the height.
        const QRect box = control<QLineEdit>(w, "E_Serch")->geometry();
        EXPECT_EQ(control<PictureButton>(w, "b_Srech")->x(), box.right() + 1 + 5);
        ItemListView *list = control<ItemListView>(w, "itemTree");
        EXPECT_EQ(list->height(), control<QWidget>(w, "pnl_bottom")->height() - 25);
        EXPECT_EQ(control<QWidget>(w, "pnl_PageControls")->geometry().right(), client->width() - 6);
    }
    EXPECT_LT(w.minimumSize().width(), 900);
    EXPECT_LT(w.minimumSize().height(), 600) << "must fit a 1366 x 768 screen at 125 %";
}

TEST_F(WindowTest, CreationLeavesTheDocumentedStartState)
{
    MainWindow &w = makeWindow({}, false);
    ASSERT_TRUE(w.isComplete());
    EXPECT_FALSE(control<QWidget>(w, "pnl_PageControls")->isEnabled());
    EXPECT_TRUE(control<PictureButton>(w, "b_fshop")->isHidden());
    EXPECT_TRUE(control<PictureButton>(w, "b_fan")->isHidden()); // ShowCashback is false
    EXPECT_FALSE(control<QWidget>(w, "pnl_load")->isHidden());
    EXPECT_EQ(w.browse()->queryMode(), QueryNone);
    EXPECT_TRUE(w.browse()->currentRequest().isEmpty());
    EXPECT_EQ(w.browse()->keyword(), w.services()->settings().keyword());
    EXPECT_EQ(w.windowTitle(), w.services()->settings().caption());
    EXPECT_EQ(control<PageChooser>(w, "cbox_pagecount")->count(), 99);
    EXPECT_EQ(control<PageChooser>(w, "cbox_pagecount")->currentText(), QStringLiteral("1"));
    EXPECT_EQ(control<QAction>(w, "N4")->isChecked(), w.services()->settings().keepCache());
    EXPECT_TRUE(control<PreviewWindow>(w, "frm_imgframe") && control<PreviewWindow>(w, "frm_imgframe")->isHidden());
    EXPECT_FALSE(control<QTimer>(w, "trm_load")->isActive());
    // Every picture button got its normal picture from the default skin.
    for (PictureButton *button : w.findChildren<PictureButton *>())
        EXPECT_FALSE(button->normalPicture().isNull()) << button->objectName().toStdString();
}

TEST_F(WindowTest, FirstShowStartsTheTimerOnceAndTheStartUpLoadFillsTheWindow)
{
    MainWindow &w = makeWindow({}, false);
    ASSERT_TRUE(w.isComplete());
    w.show();
    EXPECT_TRUE(control<QTimer>(w, "trm_load")->isActive());

    // The timer fires after one second: page 1 of the packaged keyword, then the top categories.
    ASSERT_EVENTUALLY_EQ_WITH_TIMEOUT(rowCount(), 40, 10000);
    ASSERT_EVENTUALLY_WITH_TIMEOUT(control<QWidget>(w, "pnl_load")->isHidden(), 10000);
    EXPECT_FALSE(control<QTimer>(w, "trm_load")->isActive());
    EXPECT_GT(control<CategoryTreeView>(w, "vlefttree")->model()->rowCount(), 0);
    EXPECT_EQ(w.services()->pages().items().count(), 40);

    const QList<RequestLine> items = requests();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].params.value(QStringLiteral("keyword")), w.services()->settings().keyword());
    EXPECT_EQ(items[0].params.value(QStringLiteral("page_no")), QStringLiteral("1"));
    ASSERT_EQ(requests(QStringLiteral("taobao.itemcats.get")).size(), 1);
    EXPECT_EQ(requests(QStringLiteral("taobao.itemcats.get"))[0].params.value(QStringLiteral("parent_cid")),
              QStringLiteral("0"));
    // The start list is not recorded.
    EXPECT_TRUE(w.browse()->currentRequest().isEmpty());
    EXPECT_FALSE(control<QWidget>(w, "pnl_PageControls")->isEnabled());

    // The pictures arrive in the cache and in the rows.
    const QStringList ids = rowIds();
    ASSERT_EVENTUALLY_WITH_TIMEOUT(std::all_of(ids.begin(), ids.end(),
                                         [&](const QString &id) {
                                             return QFile::exists(w.services()->pictureCache().path() + id + QStringLiteral(".jpg"));
                                         }),
                             20000);
    QImage shot(control<ItemListView>(w, "itemTree")->viewport()->size(), QImage::Format_RGB32);
    control<ItemListView>(w, "itemTree")->viewport()->render(&shot);
    QImage cached(w.services()->pictureCache().path() + ids[0] + QStringLiteral(".jpg"));
    ASSERT_FALSE(cached.isNull());
    QImage placeholder;
    ASSERT_TRUE(w.skin()->readJpeg(QStringLiteral("loadimg"), placeholder));
    // The first row's thumbnail is the cached picture stretched to 80 x 80, not the placeholder.
    const QColor painted = shot.pixelColor(41, 41);
    const QColor expected = cached.scaled(80, 80).pixelColor(40, 40);
    EXPECT_LE(std::abs(painted.red() - expected.red()) + std::abs(painted.green() - expected.green()) +
                  std::abs(painted.blue() - expected.blue()),
              60);

    // A later show (for example from the tray) does not start the load again.
    clearRequests();
    w.hide();
    w.show();
    EXPECT_FALSE(control<QTimer>(w, "trm_load")->isActive());
}

TEST_F(WindowTest, AMissingArchiveEndsCreationWithAMessageNamingTheFile)
{
    testsupport::AppDir empty(false);
    ClientParts emptyParts(AppLayout::portable(empty.path()));
    MainWindowOptions options;
    options.useTray = false;
    MainWindow w(emptyParts, options);
    EXPECT_FALSE(w.isComplete());
    EXPECT_TRUE(w.creationError().contains(QStringLiteral("skin.isn"))) << w.creationError().toStdString();
    EXPECT_EQ(w.services(), nullptr);
    EXPECT_EQ(w.findChild<ItemListView *>(QStringLiteral("itemTree")), nullptr);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Mirelo2010"));
    // A shown incomplete window never schedules the start-up load.
    w.show();
    EXPECT_FALSE(control<QTimer>(w, "trm_load")->isActive());
}

TEST_F(WindowTest, AnErrorInAHandlerReachesTheErrorBoxAndTheWindowGoesOn)
{
    // A secret that does not decode makes every request fail while it is built.
    MainWindow &w = makeWindow();
    ASSERT_TRUE(w.isComplete());
    w.services()->settings().setProtectedCredential(Settings::Credential::AppSecret, "!!!!");
    control<QLineEdit>(w, "E_Serch")->setText(QStringLiteral("shoes"));
    clickAndWait(control<PictureButton>(w, "b_Srech"), Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Mirelo2011"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Invalid Base64 Character."));
    // What the command changed before the error stays; nothing was loaded.
    EXPECT_EQ(w.browse()->keyword(), QStringLiteral("shoes"));
    EXPECT_EQ(w.browse()->queryMode(), QueryKeyword);
    EXPECT_TRUE(w.browse()->currentRequest().isEmpty());
    EXPECT_TRUE(requests().isEmpty());
}

TEST_F(WindowTest, ReleaseStopsWorkersAndDropsLateNotices)
{
    // A slow picture server keeps most of the page's pictures pending when
    // the window goes.
    testsupport::Sandbox slow({QStringLiteral("--delay-ms"), QStringLiteral("150")});
    ASSERT_TRUE(slow.isRunning());
    useGateway(&slow);
    MainWindow &w = makeWindow();
    search(QStringLiteral("连衣裙"));
    ASSERT_EQ(rowCount(), 40);
    ASSERT_EVENTUALLY_WITH_TIMEOUT(pictureRequests() > 0, 10000);
    const QString tempPath = w.services()->pictureCache().path();
    const QString localSettings = w.services()->appPath() + QStringLiteral("config.ini");
    ASSERT_TRUE(QDir(tempPath).exists());

    // Closing right away: the page's worker is stopped during the release,
    // the cache option is written and, with the option off, the cache goes.
    endClient();
    const int servedAtRelease = pictureRequests();
    ASSERT_LT(servedAtRelease, 40) << "every picture was fetched before the release";
    // A worker left running would ask for its next picture within a delay or two.
    QTest::qWait(1500);
    QCoreApplication::processEvents();
    EXPECT_EQ(pictureRequests(), servedAtRelease);
    EXPECT_FALSE(QDir(tempPath).exists());
    QFile settings(localSettings);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_TRUE(settings.readAll().contains("deltmp=0"));
}

TEST_F(WindowTest, ClosingWithThePageListOpenRunsNoCommand)
{
    makeWindow();
    search(QStringLiteral("女装"));
    ASSERT_TRUE(openPageChooser()) << "the page list did not open";
    clearRequests();
    // The release hides the open list; that must not reach the released parts.
    endClient();
    QTest::qWait(200);
    EXPECT_TRUE(requests().isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(WindowTest, TheItemListScrollBarLeavesTheColumnTwentyPixelsNarrower)
{
    MainWindow &w = makeWindow();
    search(QStringLiteral("连衣裙"));
    ASSERT_EQ(rowCount(), 40);
    QScrollBar *bar = control<ItemListView>(w, "itemTree")->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), 20);
    EXPECT_EQ(control<ItemListView>(w, "itemTree")->viewport()->width(), control<ItemListView>(w, "itemTree")->width() - 20);

    // On screen: the last 20 columns of the list are the scroll bar's
    // groove, the column left of them is row painting.
    const QImage shot = control<ItemListView>(w, "itemTree")->grab().toImage();
    const int right = shot.width();
    const QColor groove = shot.pixelColor(right - 1, shot.height() - 2);
    auto grooveColumn = [&](int x) {
        for (int y = 0; y < shot.height(); ++y) {
            if (shot.pixelColor(x, y) != groove)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(grooveColumn(right - 20));
    EXPECT_FALSE(grooveColumn(right - 21));
}

TEST_F(WindowTest, TheSortLabelUsesTheListFaceAtTwelvePixels)
{
    MainWindow &w = makeWindow();
    const QFontInfo used(control<QLabel>(w, "L_Sort")->font());
    EXPECT_EQ(used.family(), listFontFamily());
    EXPECT_EQ(used.pixelSize(), 12);
    // Its text is not cut off in that face.
    EXPECT_GE(control<QLabel>(w, "L_Sort")->width(), QFontMetrics(listFont(12)).horizontalAdvance(control<QLabel>(w, "L_Sort")->text()));
}

TEST_F(WindowTest, TheWindowFontIsElevenPixelsAndItsTextsFitTheirPlaces)
{
    MainWindow &w = makeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Tahoma, or the face that stands in for it here.
    const QFontInfo windowFont(w.font());
    EXPECT_TRUE(windowFont.family() == QStringLiteral("Tahoma") || windowFont.family() == QStringLiteral("WenQuanYi Zen Hei"))
        << windowFont.family().toStdString();
    EXPECT_EQ(windowFont.pixelSize(), 11);

    // Every control and menu in the font as it is used, but the two with a
    // face of their own.
    const QStringList ownFace{QStringLiteral("E_Serch"), QStringLiteral("L_Sort")};
    int checked = 0;
    for (const QWidget *widget : w.findChildren<QWidget *>()) {
        if (ownFace.contains(widget->objectName()))
            continue;
        EXPECT_EQ(QFontInfo(widget->font()).pixelSize(), 11)
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 40);
    EXPECT_EQ(QFontInfo(control<QLineEdit>(w, "E_Serch")->font()).pixelSize(), 14);

    // The texts at fixed places are shown whole.
    const auto *keywordLabel = control<QLabel>(w, "Label2");
    const QFontMetrics labelMetrics(keywordLabel->font());
    EXPECT_GE(keywordLabel->width(), labelMetrics.horizontalAdvance(keywordLabel->text()));
    EXPECT_LE(keywordLabel->x() + labelMetrics.horizontalAdvance(keywordLabel->text()), control<QLineEdit>(w, "E_Serch")->x())
        << "the label runs under the search box";
    EXPECT_LE(keywordLabel->y() + labelMetrics.height(), control<QWidget>(w, "pnl_top")->height());
    for (const char *name : {"B_PFrist", "b_Pnext"}) {
        const auto *button = control<QPushButton>(w, name);
        const QFontMetrics metrics(button->font());
        EXPECT_LE(metrics.horizontalAdvance(button->text()) + 4, button->width()) << name;
        EXPECT_LE(metrics.height(), button->height()) << name;
    }
    for (const char *name : {"cb_paixu", "cbox_pagecount"}) {
        const auto *box = control<QComboBox>(w, name);
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.frame = box->hasFrame();
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        const QFontMetrics metrics(box->font());
        for (int i = 0; i < box->count(); ++i)
            EXPECT_LE(metrics.horizontalAdvance(box->itemText(i)), field.width()) << name << " " << box->itemText(i).toStdString();
        EXPECT_LE(metrics.height(), field.height()) << name;
    }
    // Every title of the menu bar has its place in the bar, none pushed out of it.
    const QMenuBar *bar = w.menuBar();
    for (QAction *title : bar->actions()) {
        const QRect place = bar->actionGeometry(title);
        EXPECT_FALSE(place.isEmpty()) << title->text().toStdString();
        EXPECT_TRUE(bar->rect().contains(place)) << title->text().toStdString();
        EXPECT_GE(place.width(), QFontMetrics(bar->font()).horizontalAdvance(QString(title->text()).remove(QLatin1Char('&'))));
    }
}

TEST_F(WindowTest, AFailedStartUpLoadLeavesAnEmptyTreeAndHidesTheLoadingPanel)
{
    // A port nothing listens on: the gateway cannot be reached at all.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString closed = QStringLiteral("http://127.0.0.1:%1/router/rest?").arg(probe.serverPort());
    probe.close();

    struct Case
    {
        const char *name;
        QString gateway;
        QStringList packOptions;
    };
    const Case cases[] = {
        {"the gateway cannot be reached", closed, {}},
        {"every answer is an error answer", QString(), {QStringLiteral("--app-secret"), QStringLiteral("not-the-sandbox-secret")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useGatewayAddress(c.gateway);
        MainWindow &w = makeWindow(c.packOptions, false);
        ASSERT_TRUE(w.isComplete());
        ASSERT_FALSE(control<QWidget>(w, "pnl_load")->isHidden());
        w.show(); // as at the start: the one-shot timer runs the start-up load
        QTimer *startup = control<QTimer>(w, "trm_load");
        ASSERT_TRUE(QTest::qWaitFor([startup] { return !startup->isActive(); }, 20000)) << "the start-up load never ran";
        ASSERT_TRUE(waitForLoads());
        EXPECT_EQ(rowCount(), 0);
        EXPECT_EQ(control<CategoryTreeView>(w, "vlefttree")->model()->rowCount(), 0);
        EXPECT_TRUE(control<QWidget>(w, "pnl_load")->isHidden()) << "the loading panel still covers the tree";
        EXPECT_TRUE(boxes.isEmpty()) << "a remote failure was shown in a box";
        endClient();
    }
}

TEST_F(WindowTest, ThePreviewOpensBesideTheListAfterTheWindowWasMoved)
{
    MainWindow &w = makeWindow();
    search(QStringLiteral("连衣裙"));
    ASSERT_EQ(rowCount(), 40);
    ItemListView *list = control<ItemListView>(w, "itemTree");
    PreviewWindow *preview = control<PreviewWindow>(w, "frm_imgframe");
    // Where the preview's left edge belongs: the screen x of the window's
    // client area, plus the list's left edge in its panel, plus 290.
    auto besideTheList = [&w, list] { return w.centralWidget()->mapToGlobal(QPoint(list->x(), 0)).x() + 290; };

    QTest::mouseMove(list->viewport(), rowPoint(0, 40, 40));
    ASSERT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->x(), besideTheList());
    const int before = preview->x();
    QTest::mouseMove(list->viewport(), rowPoint(1, 300, 40)); // off the picture: hidden
    ASSERT_TRUE(preview->isHidden());

    w.move(w.pos() + QPoint(137, 21));
    ASSERT_TRUE(QTest::qWaitFor([&] { return besideTheList() == before + 137; }));
    QTest::mouseMove(list->viewport(), rowPoint(1, 40, 40));
    ASSERT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->x(), before + 137) << "the preview opened where the window was before the move";
}

TEST_F(WindowTest, LeavingTheListHidesThePreview)
{
    MainWindow &w = makeWindow();
    control<QLineEdit>(w, "E_Serch")->setText(QStringLiteral("连衣裙"));
    clickAndWait(control<PictureButton>(w, "b_Srech"), Qt::LeftButton);
    ASSERT_EQ(rowCount(), 40);
    QTest::mouseMove(control<ItemListView>(w, "itemTree")->viewport(), rowPoint(0, 40, 40));
    ASSERT_TRUE(control<PreviewWindow>(w, "frm_imgframe")->isVisible());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(control<ItemListView>(w, "itemTree")->viewport(), &leave);
    EXPECT_FALSE(control<PreviewWindow>(w, "frm_imgframe")->isVisible());
}

} // namespace mirelo
