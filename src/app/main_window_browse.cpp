// The browse commands of the main window: search, categories, paging,
// sorting, favourites, the home button, the start-up load and the cache option.

#include "main_window.h"

#include "app_services.h"
#include "browse_session.h"
#include "gateway_client.h"
#include "preview_window.h"
#include "message_boxes.h"
#include "picture_button.h"
#include "page_chooser.h"
#include "page_loader.h"
#include "category_tree_model.h"
#include "category_tree_view.h"
#include "item_list_view.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMovie>
#include <QTimer>
#include <QUrl>

namespace {

// What the empty list says after a page load, in the window's language. The
// gateway's address is named without its signed query.
QString pageNotice(const ItemPageAnswer &answer, const QString &gateway)
{
    switch (answer.problem) {
    case ItemPageAnswer::Problem::Unreachable:
        return MainWindow::tr("无法连接网关 %1（%2）")
            .arg(QUrl(gateway).adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString(), answer.problemDetail);
    case ItemPageAnswer::Problem::HttpStatus:
        return MainWindow::tr("网关出错（HTTP 状态 %1）").arg(answer.problemDetail);
    case ItemPageAnswer::Problem::ErrorAnswer:
        return MainWindow::tr("网关拒绝了请求：%1").arg(answer.problemDetail);
    case ItemPageAnswer::Problem::None:
        break;
    }
    return MainWindow::tr("没有找到相关商品");
}

// Read when shown: a translation is only installed once the application runs.
QString loadingNotice()
{
    return MainWindow::tr("正在加载……");
}

} // namespace

PageLoadHooks MainWindow::listHooks()
{
    // Rows go to the item list; the list's pictures to the picture loader,
    // which hands them back to onPictureReady.
    PageLoadHooks hooks;
    hooks.addRow = [this](const QString &id) { m_itemList->addItem(id); };
    hooks.loadPictures = true;
    return hooks;
}

void MainWindow::runStep(const BrowseStep &step)
{
    switch (step.kind) {
    case BrowseStep::Kind::Nothing:
        break;
    case BrowseStep::Kind::ShowMessage:
        showMessageBox(step.message);
        break;
    case BrowseStep::Kind::LoadPage:
        loadItemPage(step.address);
        if (step.categoriesAfter)
            loadCategories(*step.categoriesAfter);
        break;
    case BrowseStep::Kind::ListFavourites:
        listFavourites();
        break;
    }
}

void MainWindow::loadItemPage(const QString &address)
{
    // A page still on its way would replace the one asked for now.
    cancelPageLoad();
    m_pageLoad = m_gateway->loadItemPage(address);
    // Said while the list is empty (at the start, after a failed load).
    m_itemList->setNotice(loadingNotice());
    updateWaitCursor();
}

void MainWindow::loadCategories(const QString &parentId)
{
    const QString address = m_services->requests().buildCategoryUrl(parentId);
    m_gateway->loadCategories(address, parentId);
    updateWaitCursor();
}

void MainWindow::cancelPageLoad()
{
    if (m_pageLoad == 0)
        return;
    m_gateway->cancel(m_pageLoad);
    m_pageLoad = 0;
    updateWaitCursor();
}

void MainWindow::onItemPageLoaded(quint64 loadId, const ItemPageAnswer &answer)
{
    if (loadId != m_pageLoad || m_releasing)
        return;
    m_pageLoad = 0;
    runGuarded([this, &answer] {
        m_itemList->clearItems();
        m_services->pages().clearPageIds();
        const ItemListView::RowBatch rows(*m_itemList);
        applyItemPage(*m_services, answer, listHooks());
    });
    if (m_itemList->rowCount() > 0)
        m_itemList->setNotice(QString());
    else
        m_itemList->setNotice(pageNotice(answer, m_services->requests().gatewayUrl()),
                              answer.problem != ItemPageAnswer::Problem::None);
    updateWaitCursor();
}

void MainWindow::onCategoriesLoaded(quint64, const CategoryAnswer &answer)
{
    if (m_releasing)
        return;
    const int askedFor = CategoryTreeModel::cidNumber(answer.parentId);
    if (!answer.answered && askedFor != 0) {
        // No answer: the row asks again the next time it is opened.
        if (Category *category = m_categoryTree->category(m_categoryTree->findCategory(askedFor)))
            category->expanded = false;
    }
    runGuarded([this, &answer] {
        applyCategories(*m_services, answer, [this](const Category &record, int parent) {
            m_categoryTree->addCategory(record, parent);
        });
    });
    m_loadingPanel->hide();
    if (m_loadingMovie)
        m_loadingMovie->stop();
    updateWaitCursor();
}

void MainWindow::updateWaitCursor()
{
    const bool busy = m_gateway && m_gateway->isLoading();
    if (busy == m_waitCursorShown)
        return;
    m_waitCursorShown = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void MainWindow::showBrowseState(bool choosePageShown)
{
    m_pagingBar->setEnabled(m_browse->pagingEnabled());
    m_backToResultsButton->setVisible(m_browse->backToResultsOffered());
    if (choosePageShown) {
        const QSignalBlocker quiet(m_pageChooser);
        m_pageChooser->setCurrentIndex(m_browse->pageNo() - 1);
    }
}

void MainWindow::listFavourites()
{
    // The favourites take the list's place; a page on its way would replace them.
    cancelPageLoad();
    m_itemList->clearItems();
    m_services->pages().clearPageIds();
    m_itemList->setNotice(tr("收藏夹里还没有商品"));
    const ItemListView::RowBatch rows(*m_itemList);
    listFavouritesInto(*m_services, listHooks());
}

void MainWindow::fillPageChooser()
{
    m_pageChooser->clear();
    for (int page = 1; page <= 99; ++page)
        m_pageChooser->addItem(QString::number(page));
    m_pageChooser->setCurrentIndex(0);
}

void MainWindow::search()
{
    const BrowseStep step = m_browse->search(m_searchBox->text());
    if (step.kind == BrowseStep::Kind::Nothing)
        return;
    showBrowseState(true);
    runStep(step);
}

void MainWindow::pressCategory(const QPoint &pos, bool secondPressOfDoubleClick)
{
    const QPersistentModelIndex row(m_categoryTree->indexAt(pos));
    if (!m_categoryTree->category(row))
        return;
    requestCategoryChildren(row);
    m_categoryTree->toggle(row);
    if (secondPressOfDoubleClick)
        showCategoryPage(row);
}

void MainWindow::requestCategoryChildren(const QModelIndex &row)
{
    Category *category = m_categoryTree->category(row);
    if (!category || category->expanded)
        return;
    loadCategories(category->cid);
    category->expanded = true; // asked for once, unless the query fails (onCategoriesLoaded)
}

void MainWindow::showCategoryPage(const QModelIndex &row)
{
    const Category *category = m_categoryTree->category(row);
    if (!category)
        return;
    const BrowseStep step = m_browse->openCategory(category->cid);
    showBrowseState(true);
    runStep(step);
}

void MainWindow::previousPage()
{
    const BrowseStep step = m_browse->previousPage();
    if (step.kind != BrowseStep::Kind::ShowMessage)
        showBrowseState(true);
    runStep(step);
}

void MainWindow::nextPage()
{
    const BrowseStep step = m_browse->nextPage();
    if (step.kind != BrowseStep::Kind::ShowMessage)
        showBrowseState(true);
    runStep(step);
}

void MainWindow::goToChosenPage()
{
    runStep(m_browse->choosePage(m_pageChooser->currentText()));
}

void MainWindow::sortBy(int key)
{
    m_itemList->sortItems(static_cast<ItemSortKey>(key), m_browse->toggleSortAscending());
}

void MainWindow::showFavourites()
{
    const BrowseStep step = m_browse->showFavourites();
    showBrowseState(false);
    runStep(step);
}

void MainWindow::backToResults()
{
    const BrowseStep step = m_browse->backToResults();
    runStep(step);
    showBrowseState(false);
}

void MainWindow::goHome()
{
    runStep(m_browse->home());
}

void MainWindow::reload()
{
    runStep(m_browse->reload());
}

void MainWindow::startUpLoad()
{
    m_startupTimer->stop();
    runStep(m_browse->startUp());
}

void MainWindow::setKeepCache()
{
    m_services->settings().setKeepCache(m_keepCacheAction->isChecked());
}
