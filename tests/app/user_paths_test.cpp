// Paths a user takes through the main window, end to end: pressing a
// category, scrolling the item list to a row far down, removing listed
// favourites, the cache option across a restart, and the window after the
// gateway failed. Driven by real input on the real controls; checked through
// what the window shows, the favourites database, the files left in the
// application folder and the sandbox's log.

#include "window_fixture.h"

#include "app/picture_button.h"
#include "skin/skin_archive.h"
#include "views/category_tree_model.h"
#include "views/category_tree_view.h"
#include "views/item_list_view.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>
#include <QWheelEvent>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mirelo {

namespace {

struct StoredFavourite
{
    QString id;
    QString title;
};

// The rows of the favourites table, read through a connection of the test's own.
QList<StoredFavourite> storedFavourites(const QString &databaseFile)
{
    QList<StoredFavourite> rows;
    const QString connection = QStringLiteral("user-paths-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(databaseFile);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT fid, fTitle FROM info ORDER BY rowid")))
                while (query.next())
                    rows << StoredFavourite{query.value(0).toString(), query.value(1).toString()};
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return rows;
}

bool storeFavourite(const QString &databaseFile, const QString &id, const QString &title)
{
    const QString connection = QStringLiteral("user-paths-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool stored = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(databaseFile);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(QStringLiteral("INSERT INTO info (fid, fTitle, fnick, fPrice, fXiaoCount, fCredit, fVolume) "
                                         "VALUES (?, ?, 'nick', '9.90', 0, 1, 3)"));
            query.addBindValue(id);
            query.addBindValue(title);
            stored = query.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return stored;
}

// A mouse movement over a shown widget, as the window system delivers it.
void moveMouse(QWidget *widget, const QPoint &pos)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), widget->mapToGlobal(QPointF(pos)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// One notch of the mouse wheel, turned towards the user, over a widget.
void wheelDown(QWidget *widget, const QPoint &pos)
{
    QWheelEvent wheel(QPointF(pos), widget->mapToGlobal(QPointF(pos)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

bool sameRegion(const QImage &shot, const QPoint &at, const QImage &picture, QString *why)
{
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (shot.pixel(at.x() + x, at.y() + y) != picture.pixel(x, y)) {
                *why = QStringLiteral("pixel (%1,%2) differs").arg(at.x() + x).arg(at.y() + y);
                return false;
            }
        }
    }
    return true;
}

// A loopback port that refuses connections: bound, so that no other test can
// take it, but never listening.
class RefusingPort
{
public:
    RefusingPort()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~RefusingPort()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;
    quint16 port() const { return m_port; }

private:
    int m_socket = -1;
    quint16 m_port = 0;
};

class UserPaths : public WindowTest
{
protected:
    // A window over the existing application folder, as the next start of the program.
    MainWindow &reopenWindow()
    {
        endClient();
        parts = std::make_unique<ClientParts>(AppLayout::portable(appDir->path()));
        MainWindowOptions options;
        options.useTray = false;
        window = std::make_unique<MainWindow>(*parts, options);
        EXPECT_TRUE(window->isComplete()) << window->creationError().toStdString();
        window->show();
        control<QTimer>(*window, "trm_load")->stop();
        return *window;
    }
    // A window whose packaged gateway is the given address.
    MainWindow &makeWindowWithGateway(const QString &address)
    {
        endClient();
        appDir = std::make_unique<testsupport::AppDir>(true, QStringList{QStringLiteral("--gateway"), address});
        EXPECT_TRUE(appDir->isValid());
        return reopenWindow();
    }
    void search(const QString &keyword)
    {
        control<QLineEdit>(*window, "E_Serch")->setFocus();
        control<QLineEdit>(*window, "E_Serch")->selectAll();
        // Typed a character at a time; QTest::keyClicks knows only Latin-1 keys.
        for (const QChar c : keyword) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(control<QLineEdit>(*window, "E_Serch"), &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(control<QLineEdit>(*window, "E_Serch"), &release);
        }
        EXPECT_EQ(control<QLineEdit>(*window, "E_Serch")->text(), keyword);
        clickAndWait(control<PictureButton>(*window, "b_Srech"), Qt::LeftButton);
    }
    // The user points at a place of a row of the item list and presses there.
    void pressRow(int row, int x, int y, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPoint at = rowPoint(row, x, y);
        moveMouse(control<ItemListView>(*window, "itemTree")->viewport(), at);
        clickAndWait(control<ItemListView>(*window, "itemTree")->viewport(), button, {}, at);
    }
    // Clicks a menu bar entry, then the entry of its drop-down menu, each at its place.
    void chooseFromMenuBar(QAction *top, QAction *entry)
    {
        QMenuBar *bar = window->menuBar();
        clickAndWait(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
        QMenu *menu = top->menu();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000)) << "the menu did not open";
        clickAndWait(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 5000)) << "the menu did not close";
    }
    QImage skinPicture(const QString &name)
    {
        QImage picture;
        EXPECT_TRUE(window->skin()->readBitmap(name, picture)) << name.toStdString();
        return picture.convertToFormat(QImage::Format_RGB32);
    }
    QImage listShot() { return control<ItemListView>(*window, "itemTree")->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QString databaseFile() const { return appDir->file(QStringLiteral("data/data.db")); }
};

TEST_F(UserPaths, ScrollingTheListReachesRow30AndItsFavouriteButtonStoresThatItem)
{
    MainWindow &w = makeWindow();
    search(QStringLiteral("连衣裙"));
    ASSERT_EQ(rowCount(), 40);
    ItemListView *list = control<ItemListView>(w, "itemTree");
    QWidget *view = list->viewport();
    const int row = 29; // the 30th row
    const QString expectedId = rowIds().value(row);
    Item expected;
    w.services()->pages().findItem(expectedId, expected);

    auto place = [&] { return list->rowRect(row); };
    ASSERT_GT(place().top(), view->height()) << "the row starts out of sight";
    int notches = 0;
    while (!(place().top() >= 0 && place().bottom() < view->height()) && notches < 40) {
        wheelDown(view, QPoint(300, view->height() / 2));
        ++notches;
    }
    ASSERT_TRUE(place().top() >= 0 && place().bottom() < view->height()) << "not in sight after " << notches;
    EXPECT_GT(list->verticalScrollBar()->value(), 0);

    // The favourite button is painted where the user will press it.
    QString why;
    EXPECT_TRUE(sameRegion(listShot(), place().topLeft() + QPoint(600, 57), skinPicture(QStringLiteral("3")), &why))
        << why.toStdString();

    pressRow(row, 620, 65);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("收藏商品成功！"));
    const QList<StoredFavourite> stored = storedFavourites(databaseFile());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].id, expectedId);
    EXPECT_EQ(stored[0].title, expected.title);
}

TEST_F(UserPaths, APressedCategoryShowsTheSelectionColour)
{
    MainWindow &w = makeWindow();
    startUpLoad();
    ASSERT_GE(control<CategoryTreeView>(w, "vlefttree")->model()->rowCount(), 3);
    QWidget *view = control<CategoryTreeView>(w, "vlefttree")->viewport();
    const QColor selection(187, 228, 255), hover(254, 240, 183);
    const int right = view->width() - 3; // clear of marker and name
    const QPoint second(60, 24 + 12);

    moveMouse(view, second);
    clickAndWait(view, Qt::LeftButton, {}, second); // also opens the category
    QImage shot = view->grab().toImage();
    EXPECT_EQ(shot.pixelColor(right, 24 + 12), selection) << "pressed and under the mouse";
    EXPECT_EQ(shot.pixelColor(right, 12), QColor(Qt::white));

    moveMouse(view, QPoint(60, 12));
    shot = view->grab().toImage();
    EXPECT_EQ(shot.pixelColor(right, 24 + 12), selection);
    EXPECT_EQ(shot.pixelColor(right, 12), hover);
}

TEST_F(UserPaths, RemovingListedFavouritesWithTheirFavouriteButton)
{
    // Removing is the favourite button of a listed favourite, which any mouse
    // button presses; the item menu holds no remove entry.
    MainWindow &w = makeWindow();
    search(QStringLiteral("连衣裙"));
    ASSERT_EQ(rowCount(), 40);
    const QStringList ids{rowIds().value(0), rowIds().value(2), rowIds().value(4)};
    for (int row : {0, 2, 4})
        pressRow(row, 620, 65);
    ASSERT_EQ(storedFavourites(databaseFile()).size(), 3);
    boxes.clear();

    clickAndWait(control<PictureButton>(w, "b_sc"), Qt::LeftButton);
    ASSERT_EQ(rowIds(), ids);
    QString why;
    const QImage remove = skinPicture(QStringLiteral("4"));
    EXPECT_TRUE(sameRegion(listShot(), rowPoint(1, 600, 57), remove, &why)) << "remove button: " << why.toStdString();

    pressRow(1, 620, 65); // left button on the second favourite
    EXPECT_EQ(rowIds(), (QStringList{ids[0], ids[2]}));
    QList<StoredFavourite> stored = storedFavourites(databaseFile());
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].id, ids[0]);
    EXPECT_EQ(stored[1].id, ids[2]);

    pressRow(0, 620, 65, Qt::RightButton); // right button on the first
    EXPECT_EQ(rowIds(), QStringList{ids[2]});
    stored = storedFavourites(databaseFile());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].id, ids[2]);

    // What is left on the screen: one row with its remove button, nothing below it.
    const QImage shot = listShot();
    EXPECT_TRUE(sameRegion(shot, rowPoint(0, 600, 57), remove, &why)) << why.toStdString();
    for (int x : {10, 300, 630})
        EXPECT_EQ(shot.pixelColor(x, 84 + 40), QColor(Qt::white)) << x;
    EXPECT_TRUE(boxes.isEmpty()) << "removing shows no message";
}

TEST_F(UserPaths, TheCacheOptionSurvivesExit)
{
    MainWindow &w = makeWindow();
    ASSERT_FALSE(control<QAction>(w, "N4")->isChecked());
    const QString tempPath = w.services()->pictureCache().path();
    search(QStringLiteral("连衣裙"));
    ASSERT_EQ(rowCount(), 40);
    auto cachedPictures = [&] { return QDir(tempPath).entryList({QStringLiteral("*.jpg")}, QDir::Files); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cachedPictures().isEmpty(); }, 30000)) << "no picture was cached";

    chooseFromMenuBar(control<QAction>(w, "N3"), control<QAction>(w, "N4"));
    EXPECT_TRUE(control<QAction>(w, "N4")->isChecked());

    clickAndWait(control<PictureButton>(w, "xb_exit"), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    const QStringList keptBefore = cachedPictures();
    endClient(); // the end of the run: the release writes the settings
    QSettings settings(appDir->file(QStringLiteral("config.ini")), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("config/deltmp")).toString(), QStringLiteral("1"));
    EXPECT_TRUE(QDir(tempPath).exists());
    for (const QString &file : keptBefore)
        EXPECT_TRUE(QFile::exists(tempPath + file)) << file.toStdString();

    MainWindow &next = reopenWindow();
    EXPECT_TRUE(control<QAction>(next, "N4")->isChecked());
    EXPECT_TRUE(next.services()->settings().keepCache());
    // Unticked again, the next exit empties the cache.
    chooseFromMenuBar(control<QAction>(next, "N3"), control<QAction>(next, "N4"));
    EXPECT_FALSE(control<QAction>(next, "N4")->isChecked());
    endClient();
    EXPECT_FALSE(QDir(tempPath).exists());
    QSettings again(appDir->file(QStringLiteral("config.ini")), QSettings::IniFormat);
    EXPECT_EQ(again.value(QStringLiteral("config/deltmp")).toString(), QStringLiteral("0"));
}

TEST_F(UserPaths, AfterAGatewayFailureTheListIsEmptyWithoutABoxAndTheNextCommandsWork)
{
    RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    testsupport::Sandbox otherSecret({QStringLiteral("--app-secret"), QStringLiteral("not-the-packaged-secret")});
    ASSERT_TRUE(otherSecret.isRunning());

    struct Case
    {
        const char *what;
        QString gateway;
        testsupport::Sandbox *logged; // the gateway's request log, when it has one
    };
    const std::vector<Case> cases = {
        {"refused connection", QStringLiteral("http://127.0.0.1:%1/router/rest?").arg(refusing.port()), nullptr},
        {"error answer", otherSecret.gatewayUrl(), &otherSecret},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        MainWindow &w = makeWindowWithGateway(c.gateway);
        ASSERT_TRUE(storeFavourite(databaseFile(), QStringLiteral("stored-1"), QStringLiteral("a stored favourite")));
        const qsizetype logged = c.logged ? c.logged->logLines().size() : 0;

        search(QStringLiteral("连衣裙"));
        EXPECT_EQ(rowCount(), 0);
        QString why;
        const QImage shot = listShot();
        EXPECT_EQ(shot.pixelColor(10, 83), QColor(Qt::white)) << "no row painted";
        EXPECT_TRUE(boxes.isEmpty()) << boxes.value(0).text.toStdString();
        EXPECT_TRUE(control<QWidget>(w, "pnl_PageControls")->isEnabled());
        if (c.logged) {
            const QStringList lines = c.logged->logLines().mid(logged);
            ASSERT_EQ(lines.size(), 1) << "the request reached the gateway and was answered";
            EXPECT_EQ(parseRequestLine(lines[0]).params.value(QStringLiteral("page_no")), QStringLiteral("1"));
        }

        // The page commands go on from the failed page.
        clickAndWait(control<QPushButton>(w, "b_Pnext"), Qt::LeftButton);
        EXPECT_EQ(rowCount(), 0);
        EXPECT_TRUE(boxes.isEmpty());
        if (c.logged) {
            const QStringList lines = c.logged->logLines().mid(logged);
            ASSERT_EQ(lines.size(), 2);
            EXPECT_EQ(parseRequestLine(lines[1]).params.value(QStringLiteral("page_no")), QStringLiteral("2"));
        }

        // A command that needs no gateway works as ever.
        clickAndWait(control<PictureButton>(w, "b_sc"), Qt::LeftButton);
        EXPECT_EQ(rowIds(), QStringList{QStringLiteral("stored-1")});
        EXPECT_TRUE(boxes.isEmpty());
        endClient();
    }
}

} // namespace

} // namespace mirelo
