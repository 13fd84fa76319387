// The browse commands of the main window: search, categories, paging,
// sorting, favourites, the home button, the start-up load and the cache option.

#include "ufrmmain.h"

#include "browse_session.h"
#include "gateway_client.h"
#include "frmimgframe.h"
#include "message_boxes.h"
#include "picture_button.h"
#include "page_chooser.h"
#include "page_loader.h"
#include "category_tree_view.h"
#include "item_list_view.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMovie>

PageLoadHooks Tfrm_main::listHooks()
{
    // Rows go to the item list; each collection's worker hands its finished
    // pictures to the GUI thread through a queued connection.
    PageLoadHooks hooks;
    hooks.addRow = [this](const QString &id) { itemTree->addItem(id); };
    hooks.makeWorker = [this]() {
        auto *worker = new PictureWorker(m_common->pictureCache().path(), &m_common->workers(), m_common->pictureCache().limits());
        connect(worker, &PictureWorker::pictureReady, this, &Tfrm_main::onPictureReady, Qt::QueuedConnection);
        return worker;
    };
    return hooks;
}

// Carries out what the session decided. The session has already changed its own state by then;
// this only shows a message or starts loads, whose answers arrive later in applyItemPage and
// applyCategories.
void Tfrm_main::runStep(const BrowseStep &step)
{
    switch (step.kind) {
    case BrowseStep::Kind::Nothing:
        break;
    case BrowseStep::Kind::ShowMessage:
        ShowMessageBox(step.message);
        break;
    case BrowseStep::Kind::LoadPage:
        LoadItemPage(step.address);
        if (step.categoriesAfter)
            LoadCategories(*step.categoriesAfter);
        break;
    case BrowseStep::Kind::ListFavourites:
        ShowFavourites();
        break;
    }
}

void Tfrm_main::LoadItemPage(const QString &address)
{
    // A page still on its way would replace the one asked for now.
    cancelPageLoad();
    // The id is what ties an answer to this request. If load 7 is replaced by load 8, a late
    // answer 7 no longer equals m_pageLoad and is dropped in applyItemPage.
    m_pageLoad = m_gateway->loadItemPage(address);
    updateWaitCursor();
}

void Tfrm_main::LoadCategories(const QString &parentId)
{
    const QString address = m_common->requests().buildCategoryUrl(parentId);
    m_gateway->loadCategories(address, parentId);
    updateWaitCursor();
}

void Tfrm_main::cancelPageLoad()
{
    if (m_pageLoad == 0)
        return;
    m_gateway->cancel(m_pageLoad);
    m_pageLoad = 0;
    // The wait cursor may well stay: a category query can still be running, and cancelling a page
    // leaves it alone.
    updateWaitCursor();
}

void Tfrm_main::applyItemPage(quint64 loadId, const ItemPageAnswer &answer)
{
    if (loadId != m_pageLoad || m_releasing)
        return;
    // Cleared before the answer is applied, so the load counts as finished even when applying it
    // fails.
    m_pageLoad = 0;
    RunGuarded([this, &answer] {
        itemTree->clearItems();
        m_common->pages().clearPageIds();
        ApplyItemPage(*m_common, answer, listHooks());
    });
    updateWaitCursor();
}

// The load id is ignored because category queries do not replace one another: each answer adds its
// own branch, whatever was asked for since.
void Tfrm_main::applyCategories(quint64, const CategoryAnswer &answer)
{
    if (m_releasing)
        return;
    RunGuarded([this, &answer] {
        ApplyCategories(*m_common, answer, [this](const Category &record, int parent) {
            vlefttree->addCategory(record, parent);
        });
    });
    // The loading panel lies over the top of the category tree, so it goes with the first answer,
    // even if applying that answer failed.
    pnl_load->hide();
    if (m_loadMovie)
        m_loadMovie->stop();
    updateWaitCursor();
}

void Tfrm_main::updateWaitCursor()
{
    const bool busy = m_gateway && m_gateway->isLoading();
    // Qt stacks override cursors, so each set needs exactly one restore. With two loads running,
    // the first sets the cursor, the second changes nothing, and only the end of the last restores
    // it.
    if (busy == m_waitCursorShown)
        return;
    m_waitCursorShown = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void Tfrm_main::showBrowseState(bool choosePageShown)
{
    pnl_PageControls->setEnabled(m_browse->pagingEnabled());
    b_fshop->setVisible(m_browse->backToResultsOffered());
    if (choosePageShown) {
        // Moving the chooser from code must not look like a choice by the user. Pages count from 1
        // and entries from 0: page 3 is entry 2.
        const QSignalBlocker quiet(cbox_pagecount);
        cbox_pagecount->setCurrentIndex(m_browse->pageNo() - 1);
    }
}

void Tfrm_main::ShowFavourites()
{
    // The favourites take the list's place; a page on its way would replace them.
    cancelPageLoad();
    // Rows and page ids are emptied together, as in applyItemPage, so that the ids of the former
    // page do not linger beside the new rows.
    itemTree->clearItems();
    m_common->pages().clearPageIds();
    listFavouritesInto(*m_common, listHooks());
}

void Tfrm_main::FillPageChooser()
{
    cbox_pagecount->clear();
    for (int page = 1; page <= 99; ++page)
        cbox_pagecount->addItem(QString::number(page));
    cbox_pagecount->setCurrentIndex(0);
}

void Tfrm_main::b_SrechClick()
{
    const BrowseStep step = m_browse->search(E_Serch->text());
    if (step.kind == BrowseStep::Kind::Nothing)
        return;
    showBrowseState(true);
    runStep(step);
}

void Tfrm_main::E_SerchKeyPress(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        b_SrechClick();
}

void Tfrm_main::vlefttreeMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, const QPoint &pos,
                                   bool secondPressOfDoubleClick)
{
    // A persistent index, because the steps below work on the tree between uses of the row, and a
    // plain QModelIndex may not be kept across model changes.
    const QPersistentModelIndex row(vlefttree->indexAt(pos));
    if (!vlefttree->category(row))
        return;
    requestCategoryChildren(row);
    vlefttree->toggle(row);
    if (secondPressOfDoubleClick)
        showCategoryPage(row);
}

void Tfrm_main::requestCategoryChildren(const QModelIndex &row)
{
    Category *category = vlefttree->category(row);
    if (!category || category->expanded)
        return;
    LoadCategories(category->cid);
    // Set after the request, so an exception while starting it leaves the category free to be
    // asked for again.
    category->expanded = true; // also when nothing comes: they are asked for once
}

void Tfrm_main::showCategoryPage(const QModelIndex &row)
{
    const Category *category = vlefttree->category(row);
    if (!category)
        return;
    const BrowseStep step = m_browse->openCategory(category->cid);
    showBrowseState(true);
    runStep(step);
}

void Tfrm_main::B_PFristClick()
{
    const BrowseStep step = m_browse->previousPage();
    // When the session answers with a message, the paging bar and chooser stay as they are.
    if (step.kind != BrowseStep::Kind::ShowMessage)
        showBrowseState(true);
    runStep(step);
}

void Tfrm_main::b_PnextClick()
{
    const BrowseStep step = m_browse->nextPage();
    if (step.kind != BrowseStep::Kind::ShowMessage)
        showBrowseState(true);
    runStep(step);
}

void Tfrm_main::cbox_pagecountCloseUp()
{
    runStep(m_browse->choosePage(cbox_pagecount->currentText()));
}

void Tfrm_main::SortBy(int key)
{
    // The direction is one flag for all keys: every call flips it, also when the key differs from
    // the last one.
    itemTree->sortItems(static_cast<ItemSortKey>(key), m_browse->toggleSortAscending());
}

void Tfrm_main::b_scClick()
{
    const BrowseStep step = m_browse->showFavourites();
    // False leaves the chooser on its present entry; only the paging bar and the back button
    // follow the session.
    showBrowseState(false);
    runStep(step);
}

void Tfrm_main::b_fshopClick()
{
    const BrowseStep step = m_browse->backToResults();
    runStep(step);
    showBrowseState(false);
}

void Tfrm_main::xb_pagehomeClick()
{
    runStep(m_browse->home());
}

void Tfrm_main::trm_loadTimer()
{
    // The timer repeats every second, so it is stopped to make this a single start-up load.
    // Stopping comes first because a message box in runStep could let it fire again.
    trm_load->stop();
    runStep(m_browse->startUp());
}

void Tfrm_main::N4Click()
{
    m_common->settings().setKeepCache(N4->isChecked());
}
