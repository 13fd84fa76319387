// The main window's side of browsing: the controls and the lists wired to the
// browse controller, and the controller's state shown in the window.

#include "app/main_window.h"

#include "app/browse_controller.h"
#include "app/message_boxes.h"
#include "app/page_chooser.h"
#include "app/picture_button.h"
#include "common/app_services.h"
#include "common/browse_session.h"
#include "views/category_tree_view.h"
#include "views/item_list_view.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QTimer>

namespace mirelo {

// Null until createBrowseController has run, so callers test the result. The session belongs to
// the controller, and the pointer is good only while that lives.
const BrowseSession *MainWindow::browse() const
{
    return m_browse ? &m_browse->session() : nullptr;
}

// The services, the item list and the category tree are dereferenced here, so all three must exist
// first. Requests from the lists pass through guardedCommand; handlers that raise a box for the
// controller test m_releasing instead.
void MainWindow::createBrowseController()
{
    m_browse = std::make_unique<BrowseController>(*m_services, *m_itemList, *m_categoryTree);
    BrowseController *browse = m_browse.get();
    connect(browse, &BrowseController::browseStateChanged, this, &MainWindow::showBrowseState);
    connect(browse, &BrowseController::busyChanged, this, &MainWindow::showBusy);
    connect(browse, &BrowseController::messageRequested, this, &MainWindow::showMessage);
    connect(browse, &BrowseController::errorOccurred, this, [this](const QString &message) {
        if (!m_releasing)
            showErrorBox(message);
    });
    connect(browse, &BrowseController::categoriesAnswered, this, [this] {
        m_loadingPanel->hide();
        if (m_loadingMovie)
            m_loadingMovie->stop();
    });

    // What the user asks of the lists.
    connect(m_categoryTree, &CategoryTreeView::categoryOpenRequested, this, [this](const QModelIndex &index) {
        // The signal carries an argument, so the guarded command is built around it and the
        // trailing () runs it at once. A persistent index follows its row if the model changes and
        // turns invalid if the row goes.
        guardedCommand([this, row = QPersistentModelIndex(index)] { m_browse->openCategory(row); })();
    });
    connect(m_itemList, &ItemListView::openItemRequested, this,
            [this](int row) { guardedCommand([this, row] { m_browse->openItem(row); })(); });
    connect(m_itemList, &ItemListView::favouriteToggleRequested, this,
            [this](const QString &id) { guardedCommand([this, id] { m_browse->toggleFavourite(id); })(); });
    connect(m_itemList, &ItemListView::itemMenuRequested, this, [this](int row, QPoint globalPos) {
        guardedCommand([this, row, globalPos] { openItemMenu(row, globalPos); })();
    });
    // This signal's handler needs no argument, so the guarded command is connected directly.
    connect(m_itemList, &ItemListView::retryRequested, this, guardedCommand([this] { m_browse->reload(); }));
    wirePrices();
}

void MainWindow::showBrowseState(bool choosePageShown)
{
    const BrowseSession &session = m_browse->session();
    m_pagingBar->setEnabled(session.pagingEnabled());
    m_backToResultsButton->setVisible(session.backToResultsOffered());
    if (choosePageShown) {
        // Refilling the chooser and moving its index would otherwise emit its signals, as if the
        // user had picked a page.
        const QSignalBlocker quiet(m_pageChooser);
        // Only the pages the search found are offered.
        if (session.lastPage() != m_pageChooserPages)
            fillPageChooser();
        // Pages count from 1 and chooser entries from 0. A page past the last entry selects the
        // last one: page 7 with 5 entries gives min(7, 5) - 1 = 4.
        m_pageChooser->setCurrentIndex(qMin(session.pageNo(), m_pageChooserPages) - 1);
    }
    showPageTotals();
}

void MainWindow::showBusy(bool busy)
{
    // Override cursors are stacked, and one restore undoes one set. Ignoring a repeated report
    // keeps the two in pairs; two sets and one restore would leave the wait cursor standing.
    if (busy == m_waitCursorShown)
        return;
    m_waitCursorShown = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void MainWindow::showMessage(const QString &text, const QString &caption)
{
    if (m_releasing)
        return;
    showMessageBox(text, caption.isEmpty() ? QString::fromLatin1(ApplicationTitle) : caption);
}

void MainWindow::fillPageChooser()
{
    // Before there is a controller the chooser offers pages up to the fixed LastPage; later the
    // session's own last page decides.
    const int pages = m_browse ? m_browse->session().lastPage() : BrowseSession::LastPage;
    m_pageChooser->clear();
    for (int page = BrowseSession::FirstPage; page <= pages; ++page)
        m_pageChooser->addItem(QString::number(page));
    m_pageChooser->setCurrentIndex(0);
    // showBrowseState compares this count with the session's last page and refills only when they
    // differ.
    m_pageChooserPages = pages;
}

void MainWindow::search()
{
    // The completer's deferred handler compares this count to learn whether a search came in
    // between.
    ++m_searchCount;
    if (!m_searchedThisPass) {
        m_searchedThisPass = true;
        // The zero timer clears the flag once control is back in the event loop. Further searches
        // before that find the flag set and queue no second timer.
        QTimer::singleShot(0, this, [this] { m_searchedThisPass = false; });
    }
    m_browse->search(m_searchBox->text());
    // Comes after the controller's search, because rememberSearch stores the session's keyword and
    // not the text of the box.
    rememberSearch();
}

void MainWindow::startUpLoad()
{
    m_startupTimer->stop();
    m_browse->startUp();
}

void MainWindow::setKeepCache()
{
    // A checkable action changes its mark before it emits triggered, so isChecked already gives
    // the new choice.
    m_services->settings().setKeepCache(m_keepCacheAction->isChecked());
}

} // namespace mirelo
