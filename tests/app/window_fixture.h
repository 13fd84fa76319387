#pragma once

// A main window over a temporary application folder whose gateway is a
// sandbox started for the test suite. Message boxes and opened addresses are
// recorded instead of shown. The helpers below act as the user does: mouse
// presses and keys on the real controls, menus and drop-down lists.

#include "app/main_window.h"
#include "app/message_boxes.h"
#include "app/page_chooser.h"
#include "app/picture_button.h"
#include "common/browse_session.h"
#include "common/client_parts.h"
#include "find_control.h"
#include "test_support.h"
#include "views/category_tree_view.h"
#include "views/item_list_view.h"
#include "views/preview_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <ostream>
#include <functional>

class QAction;
class QMenu;

#include "qt_printers.h"
#include "wait_for.h"

namespace mirelo {

struct RequestLine
{
    QString method;
    QMap<QString, QString> params;
};

class WindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A fresh window over a fresh application folder (pack options for app-dir).
    // Shown windows lay out their lists and have read the skin's pictures
    // that come after the first paint; their start-up timer is stopped so
    // that each test decides what is loaded. The gateway is the suite's
    // sandbox unless useGateway() named another one before.
    MainWindow &makeWindow(const QStringList &packOptions = {}, bool show = true);
    // A shown window that is the active one, so that its controls take the
    // keyboard focus and modal boxes open over it.
    MainWindow &makeActiveWindow();
    void useGateway(testsupport::Sandbox *gateway);
    // Windows made from here on name this gateway address instead (requests()
    // still read the sandbox's log).
    void useGatewayAddress(const QString &address) { m_gatewayAddress = address; }
    void startUpLoad(); // runs the start-up timer's command at once and waits for its loads
    // Waits until no load is under way (the wait cursor is gone) and no favourite
    // press is being acknowledged. False when that did not come.
    bool waitForLoads(int timeoutMs = 20000) const;

    // Requests the gateway served since the last clearRequests(), of one method.
    QList<RequestLine> requests(const QString &method = QStringLiteral("taobao.taobaoke.items.get")) const;
    // Picture requests (first fetch or redirect) served since the last clearRequests().
    int pictureRequests() const;
    void clearRequests();

    // The ids of the rows of the favourites table, read through a connection
    // of the test's own, in the order they were stored.
    QStringList storedFavouriteIds() const;
    // Stores a favourite row behind the window's back, as another client would.
    bool storeFavouriteElsewhere(const QString &id) const;

    int rowCount() const;
    QStringList rowIds() const;                   // in the order the rows are shown
    QPoint rowPoint(int row, int x, int y) const; // viewport point inside a row of the item list

    // ---- the user's input. The *AndWait forms wait for the loads the input started.
    void clickAndWait(QWidget *widget, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = {}, QPoint pos = QPoint());
    void doubleClickAndWait(QWidget *widget, Qt::MouseButton button = Qt::LeftButton,
                            Qt::KeyboardModifiers modifiers = {}, QPoint pos = QPoint());
    void keyClickAndWait(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    // Types into the search box, presses the search button and waits for the load.
    void search(const QString &text);
    // Waits for a pop-up menu to be the active pop-up; nullptr when none came.
    QMenu *activePopupMenu() const;
    QMenu *waitForPopupMenu() const;
    // Clicks an entry of an open menu at its place.
    void clickMenuEntry(QMenu *menu, QAction *entry);
    // Clicks a title of the menu bar, then the entry in the menu it opened.
    void chooseFromMenuBar(QAction *title, QAction *entry);
    // Right-presses the item list's viewport and returns the item menu it opened.
    QMenu *openItemMenuAt(const QPoint &viewportPoint);
    // Opens the page chooser with a mouse click; true when its list opened.
    bool openPageChooser();
    // Picks a page in the chooser's open list with the mouse, scrolling to it.
    void clickPageInChooser(int page);

    static testsupport::Sandbox *sandbox;
    testsupport::Sandbox *gateway = nullptr;
    // The end of the client's run: the window, then its parts (whose release
    // stops the workers, writes the settings and clears the cache).
    void endClient()
    {
        window.reset();
        parts.reset();
    }

    std::unique_ptr<testsupport::AppDir> appDir;
    std::unique_ptr<ClientParts> parts;
    std::unique_ptr<MainWindow> window;
    QList<MessageBoxRequest> boxes;
    QStringList opened; // addresses as the browser got them
    // What the window's file dialog answers (export: save true); empty: cancelled.
    std::function<QString(bool save)> chooseCsvFile;
    int m_logMark = 0;
    QString m_gatewayAddress;
};

// Decoded parameters of a logged request line.
RequestLine parseRequestLine(const QString &line);

} // namespace mirelo
