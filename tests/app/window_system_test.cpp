// What the window system gets from the shipped client: the titles of its
// windows and its window class, read back from a virtual X server while the
// client runs on it through xcb.

#include "window_fixture.h"

#include "app/message_boxes.h"
#include "common/page_loader.h"
#include "views/item_list_view.h"
#include "x_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace mirelo {

namespace {

// The client started from a copy of the shipped binary, so that the folder
// beside its executable is the given application folder.
class ShippedClient
{
public:
    ShippedClient(const XServer &screen, const QString &appPath, const QMap<QString, QString> &extraEnvironment = {})
        : m_screen(screen)
    {
        const QString binary = appPath + QStringLiteral("mirelo");
        if (!QFile::exists(binary) && !QFile::copy(QStringLiteral(MIRELO_BIN), binary))
            return;
        QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A client without a skin beside it looks in the XDG folders: keep it
        // out of the real ones, whatever is installed on this machine.
        QProcessEnvironment environment = screen.clientEnvironment();
        const QString xdg = m_xdg.path();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), xdg + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), xdg + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), xdg + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), xdg + QStringLiteral("/share"));
        for (auto it = extraEnvironment.begin(); it != extraEnvironment.end(); ++it)
            environment.insert(it.key(), it.value());
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(appPath);
        // Kept for the failure message: a client that ends early says why.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(binary, {});
        m_process.waitForStarted(10000);
    }
    ~ShippedClient()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // For a failure message: whether the client still runs, and what it printed.
    std::string describe()
    {
        m_output += m_process.readAll();
        const QString state = isRunning() ? QStringLiteral("the client runs")
                                          : QStringLiteral("the client ended (status %1, code %2)")
                                                .arg(int(m_process.exitStatus()))
                                                .arg(m_process.exitCode());
        return (state + QStringLiteral("; its output:\n") + QString::fromLocal8Bit(m_output.right(4000)))
            .toStdString();
    }
    QProcess &process() { return m_process; }

    // Waits for the client's mapped windows to number count; returns them.
    QStringList waitForWindows(int count, int timeoutMs = 20000)
    {
        QStringList windows;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs && isRunning()) {
            windows = m_screen.visibleWindowsOf(m_process.processId());
            if (windows.size() >= count)
                return windows;
            QTest::qWait(100);
        }
        return windows;
    }

private:
    const XServer &m_screen;
    QTemporaryDir m_xdg;
    QProcess m_process;
    QByteArray m_output;
};

// A browser stand-in (for BROWSER) that writes down each address it is given.
class RecordingBrowser
{
public:
    RecordingBrowser()
    {
        QFile script(program());
        if (!m_dir.isValid() || !script.open(QIODevice::WriteOnly))
            return;
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(logFile()).toUtf8());
        script.close();
        m_valid = QFile::setPermissions(program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool isValid() const { return m_valid; }
    QString program() const { return m_dir.filePath(QStringLiteral("browser")); }
    // The addresses opened so far, in order.
    QStringList opened() const
    {
        QFile log(logFile());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString logFile() const { return m_dir.filePath(QStringLiteral("opened")); }

    QTemporaryDir m_dir;
    bool m_valid = false;
};

} // namespace

class WindowSystemTest : public WindowTest
{
protected:
    static void SetUpTestSuite()
    {
        WindowTest::SetUpTestSuite();
        screen = new XServer();
    }
    static void TearDownTestSuite()
    {
        delete screen;
        screen = nullptr;
        WindowTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        WindowTest::SetUp();
        if (!screen->isRunning())
            SKIP_OR_FAIL_WITHOUT_X_SERVER("no virtual X server: " + screen->failure().toStdString());
    }

    static XServer *screen;
};

XServer *WindowSystemTest::screen = nullptr;

TEST_F(WindowSystemTest, TheMainWindowCarriesThePackagedCaptionAndTheApplicationTitleAsItsClass)
{
    // The same application folder in this process gives the packaged caption.
    MainWindow &twin = makeWindow({}, false);
    ASSERT_TRUE(twin.isComplete());
    const QString caption = twin.services()->settings().caption();
    ASSERT_FALSE(caption.isEmpty());

    ShippedClient client(*screen, appDir->path());
    ASSERT_TRUE(client.isRunning());
    const QStringList windows = client.waitForWindows(1);
    ASSERT_EQ(windows.size(), 1) << "the main window did not appear; " << client.describe();
    EXPECT_EQ(screen->windowName(windows[0]), caption);

    // The application title names the window class, where desktops take the
    // application's name from.
    bool found = false;
    const QString ofClass = screen->xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--class"), QStringLiteral("^Mirelo2011$")},
                                            &found);
    ASSERT_TRUE(found) << "no window of the class Mirelo2011";
    EXPECT_TRUE(ofClass.split(QLatin1Char('\n')).contains(windows[0]));
}

TEST_F(WindowSystemTest, TheFavouriteBoxCarriesItsOwnCaptionOnly)
{
    // Where the first row's favourite button lies in the window, from the
    // same window laid out in this process.
    MainWindow &twin = makeWindow();
    ASSERT_TRUE(twin.isComplete());
    const QPoint favourite = control<ItemListView>(twin, "itemTree")->viewport()->mapTo(&twin, QPoint(620, 65));

    const RecordingBrowser browser;
    ASSERT_TRUE(browser.isValid());
    ShippedClient client(*screen, appDir->path(), {{QStringLiteral("BROWSER"), browser.program()}});
    ASSERT_TRUE(client.isRunning());
    const QStringList windows = client.waitForWindows(1);
    ASSERT_EQ(windows.size(), 1) << "the main window did not appear; " << client.describe();
    // The start-up load has listed its rows once the page's pictures are asked for.
    ASSERT_EVENTUALLY_WITH_TIMEOUT(pictureRequests() > 0, 20000);

    bool clicked = false;
    screen->xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), windows[0],
                     QString::number(favourite.x()), QString::number(favourite.y()), QStringLiteral("click"),
                     QStringLiteral("1")},
                    &clicked);
    ASSERT_TRUE(clicked);
    const QStringList withBox = client.waitForWindows(2);
    ASSERT_EQ(withBox.size(), 2) << "no message box appeared";
    const QString box = withBox[0] == windows[0] ? withBox[1] : withBox[0];
    EXPECT_EQ(screen->windowName(box), QStringLiteral("提示"));
    EXPECT_EQ(screen->windowName(windows[0]), twin.services()->settings().caption());

    // Confirming the box with Enter, a real key press on the focused box,
    // closes it and opens nothing.
    screen->xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
    QTest::qWait(500); // the client learns of the focus through the X server too
    screen->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_EVENTUALLY_EQ_WITH_TIMEOUT(client.waitForWindows(1).size(), 1, 20000);
    QTest::qWait(1000); // a browser started by mistake would have written by now
    EXPECT_EQ(browser.opened(), QStringList()) << "an address was opened";
}

TEST_F(WindowSystemTest, ACreationErrorIsShownUnderTheApplicationTitleAndEndsTheClient)
{
    testsupport::AppDir empty(false); // no skin archive
    ASSERT_TRUE(empty.isValid());
    ShippedClient client(*screen, empty.path());
    ASSERT_TRUE(client.isRunning());
    const QStringList windows = client.waitForWindows(1);
    ASSERT_EQ(windows.size(), 1) << "the error box did not appear; " << client.describe();
    EXPECT_EQ(screen->windowName(windows[0]), QStringLiteral("Mirelo2011"));

    // Confirming the box ends the client with a failure status. The key goes
    // to the focused box, not to the window by id: the box is gone before the
    // key's release, and xdotool, failing on the missing window, would never
    // release the key, leaving Return held down in the server for whatever
    // comes next.
    screen->xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windows[0]});
    screen->xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(client.process().waitForFinished(20000)) << "the client did not end";
    EXPECT_EQ(client.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.process().exitCode(), 1);
}

TEST_F(WindowSystemTest, TheKeyboardAloneBrowsesACategoryAndOpensAnItem)
{
    MainWindow &twin = makeWindow({}, false); // the same application folder, for what the gateway answers
    ASSERT_TRUE(twin.isComplete());
    const RecordingBrowser browser;
    ASSERT_TRUE(browser.isValid());

    ShippedClient client(*screen, appDir->path(), {{QStringLiteral("BROWSER"), browser.program()}});
    ASSERT_TRUE(client.isRunning());
    const QStringList windows = client.waitForWindows(1);
    ASSERT_EQ(windows.size(), 1) << "the main window did not appear; " << client.describe();
    // The start-up page's pictures are asked for after its rows, and the
    // top categories come after the page.
    ASSERT_EVENTUALLY_WITH_TIMEOUT(pictureRequests() >= 40, 20000);
    ASSERT_EVENTUALLY_EQ_WITH_TIMEOUT(requests(QStringLiteral("taobao.itemcats.get")).size(), 1, 20000);
    QTest::qWait(1000); // the categories' answer reaches the tree

    // Real key presses on the focused window: the search box has the focus
    // at start; the category tree comes two back-Tabs before it (the sort
    // order lies between).
    bool focused = false;
    screen->xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windows[0]}, &focused);
    ASSERT_TRUE(focused);
    auto press = [this](const QStringList &keys) {
        bool ok = false;
        screen->xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150")} + keys, &ok);
        return ok;
    };
    clearRequests();
    ASSERT_TRUE(press({QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"), QStringLiteral("Home"),
                       QStringLiteral("Right")}));
    ASSERT_EVENTUALLY_EQ_WITH_TIMEOUT(requests(QStringLiteral("taobao.itemcats.get")).size(), 1, 20000);
    const QString category = requests(QStringLiteral("taobao.itemcats.get"))[0].params.value(QStringLiteral("parent_cid"));
    ASSERT_FALSE(category.isEmpty());
    ASSERT_NE(category, QStringLiteral("0"));

    clearRequests();
    ASSERT_TRUE(press({QStringLiteral("Return")}));
    ASSERT_EVENTUALLY_EQ_WITH_TIMEOUT(requests().size(), 1, 20000);
    EXPECT_EQ(requests()[0].params.value(QStringLiteral("cid")), category);
    EXPECT_EQ(requests()[0].params.value(QStringLiteral("page_no")), QStringLiteral("1"));
    ASSERT_EVENTUALLY_WITH_TIMEOUT(pictureRequests() >= 1, 20000); // the category's rows are listed

    // What the first row of that page is, read by the core from the same gateway.
    QStringList ids;
    PageLoadHooks hooks;
    hooks.addRow = [&ids](const QString &id) { ids << id; };
    AppServices &services = *twin.services();
    ASSERT_TRUE(loadItemPageInto(services, services.requests().buildItemSearchUrl(QueryCategory, QString(), category, 1),
                                 hooks));
    ASSERT_FALSE(ids.isEmpty());
    Item first;
    services.pages().findItem(ids[0], first);
    ASSERT_FALSE(first.click_url.isEmpty());

    // From the tree, Tab passes the sort order, the search box and button and
    // the three shown sort buttons, then reaches the list.
    QStringList toTheList(7, QStringLiteral("Tab"));
    ASSERT_TRUE(press(toTheList + QStringList{QStringLiteral("Home"), QStringLiteral("Return")}));
    ASSERT_EVENTUALLY_WITH_TIMEOUT(!browser.opened().isEmpty(), 20000);
    EXPECT_EQ(browser.opened(), QStringList{first.click_url});

    // The toolbar too: from the list, Tab passes the paging bar's three
    // controls; the first toolbar button opens its channel with Space.
    ASSERT_TRUE(press(QStringList(4, QStringLiteral("Tab")) + QStringList{QStringLiteral("space")}));
    ASSERT_EVENTUALLY_EQ_WITH_TIMEOUT(browser.opened().size(), 2, 20000);
    EXPECT_EQ(browser.opened().value(1), services.settings().womenswearUrl());
}

TEST_F(WindowSystemTest, TurningToAnotherWindowHidesThePreview)
{
    // Where the first row's picture lies in the window, from the same window
    // laid out in this process.
    MainWindow &twin = makeWindow();
    ASSERT_TRUE(twin.isComplete());
    const QPoint picture = control<ItemListView>(twin, "itemTree")->viewport()->mapTo(&twin, QPoint(40, 40));

    ShippedClient client(*screen, appDir->path());
    ASSERT_TRUE(client.isRunning());
    const QStringList windows = client.waitForWindows(1);
    ASSERT_EQ(windows.size(), 1) << "the main window did not appear; " << client.describe();
    ASSERT_EVENTUALLY_WITH_TIMEOUT(pictureRequests() > 0, 20000); // the start-up rows are listed

    // Another program's window, below the client's.
    QProcess other;
    other.setProcessEnvironment(screen->clientEnvironment());
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("300x60+10+940"),
                                             QStringLiteral("another program")});
    ASSERT_TRUE(other.waitForStarted(10000));
    QString otherWindow;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            bool found = false;
            otherWindow = screen->xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                           QStringLiteral("--name"), QStringLiteral("^xmessage$")},
                                          &found);
            return found;
        },
        20000))
        << "the other window did not appear";
    otherWindow = otherWindow.section(QLatin1Char('\n'), 0, 0);

    auto hoverThePicture = [&](int nudge) {
        bool ok = false;
        screen->xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windows[0]});
        screen->xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), windows[0],
                         QString::number(picture.x() + nudge), QString::number(picture.y())},
                        &ok);
        return ok && client.waitForWindows(2).size() == 2;
    };
    auto previewHidden = [&] {
        return QTest::qWaitFor(
            [&] { return screen->visibleWindowsOf(client.process().processId()).size() == 1; }, 20000);
    };

    // Another window takes the focus while the pointer rests on the picture
    // (as when a window manager brings another window to the front).
    ASSERT_TRUE(hoverThePicture(0)) << "the preview did not open over the picture";
    screen->xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), otherWindow});
    EXPECT_TRUE(previewHidden()) << "the preview stayed open after the focus went to another window";

    // A click into the other window.
    ASSERT_TRUE(hoverThePicture(2)) << "the preview did not open over the picture again";
    bool clicked = false;
    screen->xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), otherWindow, QStringLiteral("20"),
                     QStringLiteral("20"), QStringLiteral("click"), QStringLiteral("1")},
                    &clicked);
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(previewHidden()) << "the preview stayed open after a click into another window";

    other.kill();
    other.waitForFinished(5000);
}

TEST_F(WindowSystemTest, OnASmallScaledScreenTheWindowFitsAndOpensAgainWhereItWasLeft)
{
    // 1366 x 768 at 125 %: 1093 x 614 pixels of the window's own, less than
    // the 650 the window opens with elsewhere.
    ASSERT_TRUE(makeWindow({}, false).isComplete()); // lays out the application folder
    const XServer small(QStringLiteral("1366x768x24"));
    ASSERT_TRUE(small.isRunning()) << small.failure().toStdString();
    const QMap<QString, QString> scaled{{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.25")}};
    const QRect screenArea(0, 0, 1366, 768);
    const QRect left(40, 30, 1000, 600);
    {
        ShippedClient client(small, appDir->path(), scaled);
        ASSERT_TRUE(client.isRunning());
        const QStringList windows = client.waitForWindows(1);
        ASSERT_EQ(windows.size(), 1) << "the main window did not appear; " << client.describe();
        const QRect first = small.windowGeometry(windows[0]);
        EXPECT_TRUE(screenArea.contains(first)) << "opened at " << first.x() << "," << first.y() << " "
                                                << first.width() << "x" << first.height();
        EXPECT_GT(first.width(), 1000) << "as wide as it opens elsewhere (900 at 125 %)";

        // The user makes it smaller and moves it, then quits from the keyboard.
        bool ok = false;
        small.xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), windows[0],
                       QString::number(left.width()), QString::number(left.height())},
                      &ok);
        ASSERT_TRUE(ok);
        small.xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), windows[0], QString::number(left.x()),
                       QString::number(left.y())},
                      &ok);
        ASSERT_TRUE(ok);
        ASSERT_EVENTUALLY_EQ_WITH_TIMEOUT(small.windowGeometry(windows[0]), left, 10000);
        small.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windows[0]}, &ok);
        ASSERT_TRUE(ok);
        small.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")}, &ok);
        ASSERT_TRUE(ok);
        ASSERT_TRUE(client.process().waitForFinished(20000)) << "Ctrl+Q did not end the client";
    }
    ShippedClient again(small, appDir->path(), scaled);
    ASSERT_TRUE(again.isRunning());
    const QStringList windows = again.waitForWindows(1);
    ASSERT_EQ(windows.size(), 1) << "the main window did not appear again; " << again.describe();
    ASSERT_EVENTUALLY_EQ_WITH_TIMEOUT(small.windowGeometry(windows[0]), left, 10000);
}

} // namespace mirelo
