/*
 * Builds a client window for each test, feeds it synthesized mouse and key events, and reads the
 * effects back from the list model, the gateway's log and the favourites database. makeWindow()
 * has to run before the helpers that reach into the window or its folder, because they use the
 * window and appDir pointers without checking them. Helpers that start a load finish in
 * waitForLoads(), so a test can read rows or requests as soon as they return. The log only grows,
 * so m_logMark separates what a test caused from what came before. main() settles the language and
 * display environment before it constructs the application object, then runs the tests.
 */
#include "window_fixture.h"

#ifdef MIRELO_DARK_DESKTOP
#include "x_server.h"
#endif

#include "app/mirelo_application.h"
#include "app/page_chooser.h"
#include "app/picture_button.h"
#include "common/outside_links.h"
#include "views/category_tree_model.h"
#include "views/category_tree_view.h"
#include "views/item_list_view.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QTest>
#include <utility>

namespace mirelo {

// Shared by the tests of a suite, and null before its set-up and after its tear-down.
testsupport::Sandbox *WindowTest::sandbox = nullptr;

void WindowTest::SetUpTestSuite()
{
    sandbox = new testsupport::Sandbox();
    ASSERT_TRUE(sandbox->isRunning()) << "the sandbox did not start";
}

void WindowTest::TearDownTestSuite()
{
    delete sandbox;
    sandbox = nullptr;
}

void WindowTest::SetUp()
{
    // Undoes a useGateway() of an earlier test, since each test begins on the suite's own sandbox.
    gateway = sandbox;
    // Both hooks capture this fixture object, which is destroyed after the test, so TearDown() has
    // to take them out again.
    setMessageBoxHook([this](const MessageBoxRequest &request) { boxes << request; });
    setAddressOpener([this](const QString &address) { opened << address; });
}

void WindowTest::TearDown()
{
    // The client goes first because releasing its parts still writes into the application folder,
    // which the next line deletes. The hooks go last, so a box or address raised while the window
    // closes is still recorded.
    endClient();
    appDir.reset();
    setMessageBoxHook({});
    setAddressOpener({});
}

MainWindow &WindowTest::makeWindow(const QStringList &packOptions, bool show)
{
    QStringList options{QStringLiteral("--gateway"),
                        m_gatewayAddress.isEmpty() ? gateway->gatewayUrl() : m_gatewayAddress};
    options += packOptions;
    // The window, then its parts, then their folder, as the client ends.
    endClient();
    // Assigning here destroys the folder of an earlier makeWindow() call, which is why the old
    // client has already been ended above.
    appDir = std::make_unique<testsupport::AppDir>(true, options);
    EXPECT_TRUE(appDir->isValid());
    MainWindowOptions windowOptions;
    windowOptions.useTray = false;
    // The member is looked up when the dialog is asked for, not now, so a test may set
    // chooseCsvFile after the window exists. With none set the answer is an empty string, which
    // counts as cancelled.
    windowOptions.chooseCsvFile = [this](bool save) { return chooseCsvFile ? chooseCsvFile(save) : QString(); };
    parts = std::make_unique<ClientParts>(AppLayout::portable(appDir->path()));
    window = std::make_unique<MainWindow>(*parts, windowOptions);
    if (show && window->isComplete()) {
        window->show();
        // Stopped before the wait below, whose event loop would otherwise let the timer fire and
        // start a load the test did not ask for.
        control<QTimer>(*window, "trm_load")->stop();
        // The pictures read after the first paint, before the test's input
        // (a person's hand takes longer than these reads).
        EXPECT_TRUE(QTest::qWaitFor([this] { return window->isSkinComplete(); }, 20000))
            << "the skin's later pictures did not come";
    }
    // Requests made while the window came up are not counted as the test's own.
    clearRequests();
    return *window;
}

MainWindow &WindowTest::makeActiveWindow()
{
    MainWindow &w = makeWindow();
    QApplication::setActiveWindow(&w);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    return w;
}

void WindowTest::useGateway(testsupport::Sandbox *other)
{
    // Log readers switch to the other sandbox at once, while a window that already exists keeps
    // the address it was started with. The mark is taken anew because a position in one log means
    // nothing in another.
    gateway = other;
    clearRequests();
}

void WindowTest::startUpLoad()
{
    // The timer's command, at once.
    QTimer *startup = control<QTimer>(*window, "trm_load");
    // An interval of 0 fires on the next pass of the event loop. The wait then takes the timer
    // going inactive as the sign that it fired.
    startup->start(0);
    EXPECT_TRUE(QTest::qWaitFor([startup] { return !startup->isActive(); })) << "the start-up timer did not fire";
    EXPECT_TRUE(waitForLoads()) << "the start-up load did not end";
}

bool WindowTest::waitForLoads(int timeoutMs) const
{
    // A person's next input comes once the wait cursor is gone and a
    // favourite press has been acknowledged.
    return QTest::qWaitFor(
        [this] {
            // Looked up again on each poll. Without a window or list there is no press to wait
            // for, and the wait cursor alone decides.
            const auto *list = window ? window->findChild<ItemListView *>(QStringLiteral("itemTree")) : nullptr;
            const bool acknowledging = list && list->acknowledgingPress();
            return QGuiApplication::overrideCursor() == nullptr && !acknowledging;
        },
        timeoutMs);
}

// Splits a tab-separated log line: the first field is the method, the rest are name=value pairs. A
// repeated name keeps its last value, and an empty line gives an empty method and no parameters.
RequestLine parseRequestLine(const QString &line)
{
    RequestLine request;
    const QStringList fields = line.split(QLatin1Char('\t'));
    request.method = fields.value(0);
    for (int i = 1; i < fields.size(); ++i) {
        // Only the first equals sign separates, so "q=a=b" gives q the value "a=b". Fields without
        // one, or with nothing before it, are dropped.
        const int equals = fields[i].indexOf(QLatin1Char('='));
        if (equals > 0)
            request.params.insert(fields[i].left(equals), fields[i].mid(equals + 1));
    }
    return request;
}

QList<RequestLine> WindowTest::requests(const QString &method) const
{
    QList<RequestLine> found;
    const QStringList lines = gateway->logLines();
    for (int i = m_logMark; i < lines.size(); ++i) {
        RequestLine request = parseRequestLine(lines[i]);
        if (request.method == method)
            found << request;
    }
    return found;
}

int WindowTest::pictureRequests() const
{
    int count = 0;
    const QStringList lines = gateway->logLines();
    for (int i = m_logMark; i < lines.size(); ++i) {
        // For pictures the first field of the log line is a path, so it is matched by prefix
        // rather than compared whole.
        const QString path = parseRequestLine(lines[i]).method;
        if (path.startsWith(QLatin1String("/pic/")) || path.startsWith(QLatin1String("/img/")))
            ++count;
    }
    return count;
}

void WindowTest::clearRequests()
{
    m_logMark = int(gateway->logLines().size());
}

namespace {

// Runs work on a connection of its own to the application folder's database.
template<typename Work>
auto onOwnConnection(const QString &databaseFile, Work work)
{
    // Qt keeps connections in a registry by name, and adding a name twice replaces the earlier
    // connection. A fresh UUID keeps this one apart from those the client has open on the same
    // file.
    const QString connection = QStringLiteral("window-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Takes the type the work returns and starts as its empty value, so a database that does not
    // open yields false or an empty list.
    decltype(work(std::declval<QSqlDatabase &>())) result{};
    {
        // The handle lives in an inner scope because removeDatabase() must not run while a
        // QSqlDatabase or query still uses the connection. The work's own query is gone by then
        // too, as it is local to the lambda.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(databaseFile);
        if (db.open())
            result = work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return result;
}

} // namespace

QStringList WindowTest::storedFavouriteIds() const
{
    return onOwnConnection(appDir->file(QStringLiteral("data/data.db")), [](QSqlDatabase &db) {
        QStringList ids;
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("SELECT fid FROM info ORDER BY rowid")))
            while (query.next())
                ids << query.value(0).toString();
        return ids;
    });
}

bool WindowTest::storeFavouriteElsewhere(const QString &id) const
{
    return onOwnConnection(appDir->file(QStringLiteral("data/data.db")), [&id](QSqlDatabase &db) {
        QSqlQuery query(db);
        // False here, for example when the table does not exist, reaches the caller just as a
        // failed insert does.
        if (!query.prepare(QStringLiteral("INSERT INTO info (fid, fTitle) VALUES (?, ?)")))
            return false;
        query.addBindValue(id);
        query.addBindValue(QStringLiteral("stored elsewhere"));
        return query.exec();
    });
}

int WindowTest::rowCount() const
{
    return control<ItemListView>(*window, "itemTree")->rowCount();
}

QStringList WindowTest::rowIds() const
{
    QStringList ids;
    const ItemListModel *model = control<ItemListView>(*window, "itemTree")->itemModel();
    for (int i = 0; i < model->rowCount(); ++i)
        ids << model->idAt(i);
    return ids;
}

QPoint WindowTest::rowPoint(int row, int x, int y) const
{
    // x is taken from the viewport's left edge, but y counts from the row's top: for a row whose
    // top is at 120, x 450 and y 40 give (450, 160).
    const QRect rect = control<ItemListView>(*window, "itemTree")->rowRect(row);
    return QPoint(x, rect.top() + y);
}

void WindowTest::search(const QString &text)
{
    // Replaces whatever the box held, so searches in a row do not add up.
    control<QLineEdit>(*window, "E_Serch")->setText(text);
    QTest::mouseClick(control<PictureButton>(*window, "b_Srech"), Qt::LeftButton);
    EXPECT_TRUE(waitForLoads()) << "the search's load did not end";
}

void WindowTest::clickAndWait(QWidget *widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    // A null pos, the default, makes QTest click the middle of the widget.
    QTest::mouseClick(widget, button, modifiers, pos);
    EXPECT_TRUE(waitForLoads()) << "the click's load did not end";
}

void WindowTest::doubleClickAndWait(QWidget *widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                                    QPoint pos)
{
    QTest::mouseDClick(widget, button, modifiers, pos);
    EXPECT_TRUE(waitForLoads()) << "the double-click's load did not end";
}

void WindowTest::keyClickAndWait(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(widget, key, modifiers);
    EXPECT_TRUE(waitForLoads()) << "the key's load did not end";
}

QMenu *WindowTest::activePopupMenu() const
{
    // Null also when the active pop-up is something other than a menu, such as a drop-down list.
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

QMenu *WindowTest::waitForPopupMenu() const
{
    (void)QTest::qWaitFor([this] { return activePopupMenu() != nullptr; }, 5000);
    // Asked again instead of using the wait's result, so a timeout simply comes out as nullptr.
    return activePopupMenu();
}

void WindowTest::clickMenuEntry(QMenu *menu, QAction *entry)
{
    // A fatal assertion leaves only this helper; the calling test goes on unless it checks for the
    // failure itself.
    ASSERT_NE(menu, nullptr) << "no menu is open";
    const QRect place = menu->actionGeometry(entry);
    ASSERT_FALSE(place.isEmpty()) << entry->text().toStdString() << " is not shown in the menu";
    QTest::mouseClick(menu, Qt::LeftButton, {}, place.center());
}

void WindowTest::chooseFromMenuBar(QAction *title, QAction *entry)
{
    QMenuBar *bar = window->menuBar();
    const QRect place = bar->actionGeometry(title);
    ASSERT_FALSE(place.isEmpty()) << title->text().toStdString() << " is not shown in the menu bar";
    QTest::mouseClick(bar, Qt::LeftButton, {}, place.center());
    QMenu *menu = waitForPopupMenu();
    // Compared by pointer, so no menu at all, or a neighbouring title's menu, stops here before an
    // entry is clicked.
    ASSERT_EQ(menu, title->menu()) << "the menu of " << title->text().toStdString() << " did not open";
    clickMenuEntry(menu, entry);
}

QMenu *WindowTest::openItemMenuAt(const QPoint &viewportPoint)
{
    QTest::mouseClick(control<ItemListView>(*window, "itemTree")->viewport(), Qt::RightButton, {}, viewportPoint);
    return waitForPopupMenu();
}

bool WindowTest::openPageChooser()
{
    PageChooser *chooser = control<PageChooser>(*window, "cbox_pagecount");
    QTest::mouseClick(chooser, Qt::LeftButton);
    if (!QTest::qWaitFor([chooser] { return chooser->view()->isVisible(); }, 5000))
        return false;
    // The list ignores a release that comes within a double-click time of the
    // press that opened it; a person's next click comes later than that.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    // The list may have closed again during the wait, so it must still be the active pop-up.
    return QApplication::activePopupWidget() == chooser->view()->window();
}

void WindowTest::clickPageInChooser(int page)
{
    QAbstractItemView *list = control<PageChooser>(*window, "cbox_pagecount")->view();
    // Pages count from 1 and rows from 0, so page 7 is row 6.
    const QModelIndex entry = list->model()->index(page - 1, 0);
    // Must come before visualRect(), which answers in viewport coordinates that change with
    // scrolling.
    list->scrollTo(entry);
    const QRect place = list->visualRect(entry);
    ASSERT_TRUE(list->viewport()->rect().contains(place.center())) << "entry " << page << " is not shown";
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
}

namespace {

// The window's language follows the locale (LANGUAGE before LC_ALL,
// LC_MESSAGES and LANG); the tests pin it, whatever the machine's locale, to
// the one their texts are written for. A language test builds this file with
// its own LANGUAGE (empty: none) and LANG.
#ifndef MIRELO_TEST_LANGUAGE
#define MIRELO_TEST_LANGUAGE "zh_CN"
#endif

void pinLanguage()
{
    const QByteArray language(MIRELO_TEST_LANGUAGE);
    if (language.isEmpty())
        qunsetenv("LANGUAGE");
    else
        qputenv("LANGUAGE", language);
#ifdef MIRELO_TEST_LANG
    // Both rank above LANG in the locale lookup and would hide the value set below.
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qputenv("LANG", MIRELO_TEST_LANG);
#endif
}

} // namespace

} // namespace mirelo

using namespace mirelo;

int main(int argc, char **argv)
{
    testsupport::checkLeaksOfStartedProcesses();
    pinLanguage();
#ifdef MIRELO_DARK_DESKTOP
    // A desktop with a dark GTK theme, which Qt's GTK platform theme turns
    // into the application's palette before the client's code runs.
    XServer display;
    if (display.isRunning()) {
        // Qt reads these variables when the application object is constructed; set later they
        // would have no effect. If the server did not start, the environment is left as it was.
        qputenv("DISPLAY", display.display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_QPA_PLATFORMTHEME", "gtk3");
        qputenv("GTK_THEME", "Adwaita:dark");
        qunsetenv("WAYLAND_DISPLAY");
    }
#endif
    testsupport::useDesktopSizedOffscreenScreen();
    // The application object of the shipped client: its style, fonts and style sheet.
    MireloApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
