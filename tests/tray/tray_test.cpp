// The tray icon on a real X display with a real system tray (trayer under
// Xvfb): it is embedded, minimising hides the window into it, its menu and a
// double-click bring the window back, and its exit ends the application.
// Every step under test is the user's pointer (xdotool); the checks are what
// the X server shows and what the gateway received.

#include "app/main_window.h"
#include "app/message_boxes.h"
#include "app/mirelo_application.h"
#include "common/client_parts.h"
#include "common/outside_links.h"
#include "find_control.h"
#include "test_support.h"
#include "views/item_list_model.h"
#include "views/item_list_view.h"
#include "x_server.h"
#include "x_session.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QTimer>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace mirelo {

using traytest::XSession;
using traytest::XWindow;

namespace {

XSession *g_session = nullptr;
QString g_skipReason;

constexpr int WaitMs = 20000; // sanitizer builds on two loaded cores

class TrayTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (g_skipReason.isEmpty())
            sandbox = new testsupport::Sandbox();
    }
    static void TearDownTestSuite()
    {
        delete sandbox;
        sandbox = nullptr;
    }

    void SetUp() override
    {
        if (!g_skipReason.isEmpty())
            SKIP_OR_FAIL_WITHOUT_X_SERVER(g_skipReason.toStdString());
        ASSERT_TRUE(sandbox && sandbox->isRunning()) << "the sandbox did not start";
        setMessageBoxHook([this](const MessageBoxRequest &request) { boxes << request.text; });
        setAddressOpener([](const QString &) {});
    }

    void TearDown() override
    {
        window.reset();
        parts.reset();
        appDir.reset();
        setMessageBoxHook({});
        setAddressOpener({});
    }

    std::unique_ptr<testsupport::AppDir> makeAppDir()
    {
        auto dir = std::make_unique<testsupport::AppDir>(
            true, QStringList{QStringLiteral("--gateway"), sandbox->gatewayUrl()});
        EXPECT_TRUE(dir->isValid());
        return dir;
    }

    // The window as the shipped program makes it: with its tray icon, shown.
    MainWindow &makeWindow(bool useTray = true, bool show = true)
    {
        window.reset();
        parts.reset();
        appDir = makeAppDir();
        m_logMark = int(sandbox->logLines().size());
        parts = std::make_unique<ClientParts>(AppLayout::portable(appDir->path()));
        MainWindowOptions options;
        options.useTray = useTray;
        window = std::make_unique<MainWindow>(*parts, options);
        EXPECT_TRUE(window->isComplete()) << window->creationError().toStdString();
        if (show) {
            window->show();
            // The tray icon is made right after the window's first paint.
            if (useTray) {
                EXPECT_TRUE(QTest::qWaitFor([this] { return window->findChild<QSystemTrayIcon *>() != nullptr; },
                                            WaitMs))
                    << "no tray icon after the window's first paint";
            }
        }
        return *window;
    }

    // The X window of a process's tray icon, once the tray has embedded it
    // and shows it with a size.
    XWindow waitForIcon(qint64 pid)
    {
        XWindow icon;
        (void)QTest::qWaitFor(
            [&] {
                for (const quint32 id : g_session->windowsOf(pid)) {
                    const XWindow w = g_session->window(id);
                    if (w.viewable && !w.geometry.isEmpty() && g_session->insideTray(id)) {
                        icon = w;
                        return true;
                    }
                }
                return false;
            },
            WaitMs);
        return icon;
    }

    bool waitForMapped(quint32 id, bool viewable)
    {
        return QTest::qWaitFor(
            [&] {
                const XWindow w = g_session->window(id);
                return w.found && (viewable ? w.viewable : w.unmapped);
            },
            WaitMs);
    }

    // Page loads the sandbox served since this test made its window: the
    // suite's sandbox also logged the loads of earlier tests' windows.
    int startUpLoads() const
    {
        int count = 0;
        for (const QString &line : sandbox->logLines().mid(m_logMark))
            count += line.startsWith(QLatin1String("taobao.taobaoke.items.get\t")) ? 1 : 0;
        return count;
    }

    static testsupport::Sandbox *sandbox;
    std::unique_ptr<testsupport::AppDir> appDir;
    std::unique_ptr<ClientParts> parts;
    std::unique_ptr<MainWindow> window;
    QStringList boxes;
    int m_logMark = 0;
};

testsupport::Sandbox *TrayTest::sandbox = nullptr;

TEST_F(TrayTest, TheIconIsEmbeddedInTheTrayAndShowsThePicture)
{
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    MainWindow &w = makeWindow();
    ASSERT_NE(control<QSystemTrayIcon>(w, "TrayIcon"), nullptr) << "the window made no tray icon although a tray is there";
    EXPECT_TRUE(control<QSystemTrayIcon>(w, "TrayIcon")->isVisible());

    const XWindow icon = waitForIcon(QCoreApplication::applicationPid());
    ASSERT_TRUE(icon.found) << "no window of this process was embedded into trayer";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !control<QSystemTrayIcon>(w, "TrayIcon")->geometry().isEmpty(); }, WaitMs))
        << "Qt reports no geometry for the embedded icon";

    // The icon's pixels on the screen: the application's picture, not an
    // empty square of the tray's background.
    auto coloursShown = [&] {
        const QImage shown = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, icon.geometry.x(), icon.geometry.y(), icon.geometry.width(),
                                              icon.geometry.height())
                                 .toImage();
        std::set<QRgb> colours;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                colours.insert(shown.pixel(x, y));
        return colours.size();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return coloursShown() > 2; }, WaitMs))
        << "the embedded icon shows a plain square of " << coloursShown() << " colour(s), "
        << icon.geometry.width() << " x " << icon.geometry.height();
}

TEST_F(TrayTest, MinimisingHidesTheWindowIntoTheTrayAndADoubleClickBringsItBack)
{
    MainWindow &w = makeWindow();
    const quint32 id = quint32(w.winId());
    ASSERT_TRUE(waitForMapped(id, true));
    const XWindow icon = waitForIcon(QCoreApplication::applicationPid());
    ASSERT_TRUE(icon.found);
    ASSERT_TRUE(QTest::qWaitFor([&] { return startUpLoads() == 1; }, WaitMs)) << "the start-up load ran";

    w.showMinimized(); // the window system's minimise request, as the minimise button sends it
    EXPECT_TRUE(waitForMapped(id, false)) << "the minimised window is still on the screen";
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(g_session->window(icon.id).viewable) << "only the tray icon remains";

    ASSERT_TRUE(g_session->click(icon.geometry.center(), 1, 2));
    EXPECT_TRUE(waitForMapped(id, true)) << "a double-click on the icon did not bring the window back";
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());

    QTest::qWait(1500); // longer than the start-up timer
    EXPECT_EQ(startUpLoads(), 1) << "coming back from the tray must not load the start page again";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
}

TEST_F(TrayTest, TheTrayMenusShowEntryBringsTheWindowBack)
{
    MainWindow &w = makeWindow();
    const quint32 id = quint32(w.winId());
    ASSERT_TRUE(waitForMapped(id, true));
    const XWindow icon = waitForIcon(QCoreApplication::applicationPid());
    ASSERT_TRUE(icon.found);
    w.showMinimized();
    ASSERT_TRUE(waitForMapped(id, false));

    // A right click on the icon opens the tray menu, as the tray delivers it.
    ASSERT_TRUE(g_session->click(icon.geometry.center(), 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == control<QMenu>(w, "pop_tray"); }, WaitMs))
        << "the tray menu did not open";
    ASSERT_TRUE(waitForMapped(quint32(control<QMenu>(w, "pop_tray")->winId()), true));
    ASSERT_EQ(control<QAction>(w, "N_Show")->text(), QStringLiteral("显示界面"));
    const QPoint entry = control<QMenu>(w, "pop_tray")->mapToGlobal(control<QMenu>(w, "pop_tray")->actionGeometry(control<QAction>(w, "N_Show")).center());
    ASSERT_TRUE(g_session->click(entry, 1));

    EXPECT_TRUE(waitForMapped(id, true)) << "\"显示界面\" did not bring the window back";
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());
    EXPECT_FALSE(control<QMenu>(w, "pop_tray")->isVisible());
}

TEST_F(TrayTest, TheTrayMenusExitEndsTheShippedProgram)
{
    // Where "退出" is in the tray menu of a window like the program's.
    MainWindow &same = makeWindow(false, false);
    control<QMenu>(same, "pop_tray")->ensurePolished();
    const QSize menuSize = control<QMenu>(same, "pop_tray")->sizeHint();
    ASSERT_EQ(control<QAction>(same, "N_Exit")->text(), QStringLiteral("退出"));
    const QPoint exitEntry = control<QMenu>(same, "pop_tray")->actionGeometry(control<QAction>(same, "N_Exit")).center();

    // The shipped binary, run from its own application folder.
    const std::unique_ptr<testsupport::AppDir> dir = makeAppDir();
    const QString binary = dir->file(QStringLiteral("mirelo"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MIRELO_BIN), binary));
    ASSERT_TRUE(QFile::setPermissions(binary, QFile::permissions(binary) | QFile::ExeOwner));

    QProcess program;
    program.setProcessEnvironment(g_session->environment());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(binary, {});
    ASSERT_TRUE(program.waitForStarted(WaitMs));
    const qint64 pid = program.processId();

    const XWindow icon = waitForIcon(pid);
    ASSERT_TRUE(icon.found) << "the program's icon was not embedded into trayer";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const quint32 id : g_session->windowsOf(pid, true)) {
                if (g_session->window(id).geometry.size() == QSize(900, 650))
                    return true;
            }
            return false;
        },
        WaitMs))
        << "the program's window did not show";
    ASSERT_EQ(program.state(), QProcess::Running);
    const QList<quint32> before = g_session->windowsOf(pid, true);

    // Right click on its icon; its tray menu is the window that appears.
    ASSERT_TRUE(g_session->click(icon.geometry.center(), 3));
    XWindow menu;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const quint32 id : g_session->windowsOf(pid, true)) {
                if (!before.contains(id)) {
                    menu = g_session->window(id);
                    return menu.viewable;
                }
            }
            return false;
        },
        WaitMs))
        << "the program's tray menu did not open";

    // "退出" sits where it sits in the same menu laid out by the same code and
    // style sheet in this process.
    ASSERT_EQ(menu.geometry.size(), menuSize) << "the menus are not laid out alike";
    ASSERT_TRUE(g_session->click(menu.geometry.topLeft() + exitEntry, 1));

    ASSERT_TRUE(program.waitForFinished(WaitMs)) << "the program did not end after \"退出\"";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(g_session->windowsOf(pid).isEmpty()) << "a window of the ended program is left";
}

// The favourites' refresh finds one cheaper: the tray says so in one message,
// and a click on the message lists the favourites.
TEST_F(TrayTest, OneMessageSaysFavouritesGotCheaperAndClickingItListsThem)
{
    auto first = std::make_unique<testsupport::Sandbox>();
    ASSERT_TRUE(first->isRunning());
    const quint16 port = first->port();
    window.reset();
    parts.reset();
    appDir = std::make_unique<testsupport::AppDir>(true, QStringList{QStringLiteral("--gateway"), first->gatewayUrl()});
    ASSERT_TRUE(appDir->isValid());
    parts = std::make_unique<ClientParts>(AppLayout::portable(appDir->path()));
    window = std::make_unique<MainWindow>(*parts, MainWindowOptions{});
    MainWindow &w = *window;
    ASSERT_TRUE(w.isComplete());
    w.show();
    control<QTimer>(w, "trm_load")->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.findChild<QSystemTrayIcon *>() != nullptr; }, WaitMs));
    ASSERT_TRUE(waitForIcon(QCoreApplication::applicationPid()).found);

    // A search, and its first item saved with its favourite button.
    auto *list = control<ItemListView>(w, "itemTree");
    control<QLineEdit>(w, "E_Serch")->setText(QStringLiteral("连衣裙")); // typed, as the window tests do
    QTest::keyClick(control<QLineEdit>(w, "E_Serch"), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 40; }, WaitMs));
    const QString id = list->model()->index(0, 0).data(ItemListModel::IdRole).toString();
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.topLeft() + QPoint(620, 65));
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.contains(QStringLiteral("收藏商品成功！")); }, WaitMs));

    // The gateway comes back on its address with every price a tenth lower.
    first.reset();
    testsupport::Sandbox shifted({QStringLiteral("--port"), QString::number(port), QStringLiteral("--price-shift"),
                                  QStringLiteral("10")});
    ASSERT_TRUE(shifted.isRunning());
    QMenuBar *bar = w.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(control<QAction>(w, "N_Favourites")).center());
    auto *menu = control<QMenu>(w, "N_Favourites_menu");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == menu; }, WaitMs));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(control<QAction>(w, "N_RefreshPrices")).center());

    // The message shows as the tray's balloon (no notification service on this display).
    auto balloons = [] {
        QList<QWidget *> shown;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qstrcmp(widget->metaObject()->className(), "QBalloonTip") == 0 && widget->isVisible())
                shown << widget;
        return shown;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !balloons().isEmpty(); }, WaitMs)) << "no message in the tray";
    QTest::qWait(500);
    ASSERT_EQ(balloons().size(), 1) << "one message for the whole refresh";
    EXPECT_EQ(w.trayMessagesShown(), 1);
    ASSERT_EQ(list->model()->rowCount(), 40) << "the result page is still shown";

    QWidget *balloon = balloons().first();
    QTest::qWait(300); // the balloon fades in
    ASSERT_TRUE(g_session->click(balloon->mapToGlobal(balloon->rect().center()), 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount() == 1; }, WaitMs))
        << "clicking the message did not list the favourites";
    EXPECT_EQ(list->model()->index(0, 0).data(ItemListModel::IdRole).toString(), id);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return list->model()->index(0, 0).data(ItemListModel::PriceMarkRole).toString().startsWith(QStringLiteral("降价")); },
        WaitMs))
        << "the listed favourite is not marked cheaper";
}

// A panel that comes up after the client (autostart order): the icon is
// embedded as soon as the tray appears. Last in this file: it takes the tray
// away for a while.
TEST_F(TrayTest, TheIconAppearsWhenTheTrayStartsAfterTheWindow)
{
    g_session->stopTray();
    const auto restart = qScopeGuard([] {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            g_session->startTray();
    });
    ASSERT_TRUE(QTest::qWaitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, WaitMs))
        << "the tray did not go away";
    MainWindow &w = makeWindow();
    QTest::qWait(500); // the window settles without a tray

    ASSERT_TRUE(g_session->startTray()) << g_session->failure().toStdString();
    const XWindow icon = waitForIcon(QCoreApplication::applicationPid());
    EXPECT_TRUE(icon.found) << "the icon was not embedded into the tray that started after the window";
    ASSERT_NE(control<QSystemTrayIcon>(w, "TrayIcon"), nullptr);
    EXPECT_TRUE(control<QSystemTrayIcon>(w, "TrayIcon")->isVisible());
}

} // namespace

} // namespace mirelo

using namespace mirelo;

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    XSession session;
    if (!session.ready()) {
        QCoreApplication app(argc, argv);
        g_skipReason = QStringLiteral("no X display with a system tray: ") + session.failure();
        return RUN_ALL_TESTS();
    }
    g_session = &session;
    const QProcessEnvironment env = session.environment();
    qputenv("DISPLAY", env.value(QStringLiteral("DISPLAY")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("WAYLAND_DISPLAY");

    // The application object and style of the shipped program (main.cpp).
    MireloApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
    app.setStyleSheet(mireloStyleSheet());
    // trayer takes the tray a moment after its panel shows; the first test
    // checks that it did.
    (void)QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, WaitMs);
    const int status = RUN_ALL_TESTS();
    g_session = nullptr;
    return status;
}
