// The browse commands of the main window: search, categories, paging,
// sorting, favourites, the home button, the start-up load and the cache option.

#include "ufrmmain.h"

#include "frmimgframe.h"
#include "message_boxes.h"
#include "picture_button.h"
#include "page_chooser.h"
#include "page_loader.h"
#include "uItemTree.h"
#include "uleftTree.h"
#include "virtual_draw_tree.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMovie>

namespace {

// The wait cursor while the GUI thread waits for the gateway.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// Leading and trailing blanks and control characters.
QString trimmedText(const QString &text)
{
    int start = 0;
    int end = text.size();
    while (start < end && text.at(start).unicode() <= 32)
        ++start;
    while (end > start && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(start, end - start);
}

} // namespace

QString Tfrm_main::BuildItemSearchUrl(int mode, const QString &keyword, const QString &categoryId, int pageNo)
{
    return m_common->requests().buildItemSearchUrl(mode, keyword, categoryId, pageNo);
}

PageLoadHooks Tfrm_main::listHooks()
{
    // Rows go to the item list; each collection's worker hands its finished
    // pictures to the GUI thread through a queued connection.
    PageLoadHooks hooks;
    hooks.addRow = [this](const QString &id) { m_itemTree->AddItemNode(id); };
    hooks.makeWorker = [this]() {
        auto *worker = new PictureWorker(m_common->pictureCache().path(), &m_common->workers(), m_common->pictureCache().limits());
        connect(worker, &PictureWorker::pictureReady, this, &Tfrm_main::onPictureReady, Qt::QueuedConnection);
        return worker;
    };
    return hooks;
}

void Tfrm_main::LoadItemPage(const QString &address)
{
    m_itemTree->ClearItems();
    m_common->pages().clearPageIds();
    BusyCursor busy;
    loadItemPageInto(*m_common, address, listHooks());
}

void Tfrm_main::LoadCategories(const QString &parentId)
{
    {
        BusyCursor busy;
        loadCategoriesInto(*m_common, parentId, [this](const Category &record, int parent) {
            m_leftTree->AddCategory(record, parent);
        });
    }
    pnl_load->hide();
    if (m_loadMovie)
        m_loadMovie->stop();
}

void Tfrm_main::ShowFavourites()
{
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
    const QString typed = E_Serch->text();
    if (typed.isEmpty())
        return;
    SearchKeyword = trimmedText(typed);
    QueryMode = QueryKeyword;
    // A new search starts counting pages again, so "next" shows its page 2.
    PageNo = 1;
    cbox_pagecount->setCurrentIndex(0);
    const QString request = BuildItemSearchUrl(QueryKeyword, SearchKeyword, QStringLiteral("0"), 1);
    CurrentUrl = request;
    LoadItemPage(request);
    pnl_PageControls->setEnabled(true);
}

void Tfrm_main::E_SerchKeyPress(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        b_SrechClick();
}

void Tfrm_main::vlefttreeMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, const QPoint &pos,
                                   bool secondPressOfDoubleClick)
{
    VirtualNode *node = vlefttree->nodeAt(pos);
    Category *row = node ? TleftTree::category(node) : nullptr;
    if (!row)
        return;
    const QString cid = row->cid;
    if (!row->expanded) {
        LoadCategories(cid);
        row->expanded = true;
    }
    m_leftTree->toggle(node);
    if (!secondPressOfDoubleClick)
        return;
    pnl_PageControls->setEnabled(true);
    QueryMode = QueryCategory;
    CategoryId = cid;
    PageNo = 1;
    cbox_pagecount->setCurrentIndex(0);
    const QString request = BuildItemSearchUrl(QueryCategory, QString(), cid, 1);
    CurrentUrl = request;
    LoadItemPage(request);
}

void Tfrm_main::RequestPage(int pageNo)
{
    QString request;
    if (QueryMode == QueryKeyword)
        request = BuildItemSearchUrl(QueryKeyword, SearchKeyword, QStringLiteral("0"), pageNo);
    else if (QueryMode == QueryCategory)
        request = BuildItemSearchUrl(QueryCategory, QString(), CategoryId, pageNo);
    else
        return; // nothing recorded yet: there is no query to page through
    CurrentUrl = request;
    LoadItemPage(request);
}

void Tfrm_main::B_PFristClick()
{
    if (PageNo == 1) {
        ShowMessageBox(QStringLiteral("第一页"));
        return;
    }
    PageNo = PageNo - 1;
    const QSignalBlocker quiet(cbox_pagecount);
    cbox_pagecount->setCurrentIndex(PageNo - 1);
    RequestPage(PageNo);
}

void Tfrm_main::b_PnextClick()
{
    if (PageNo == 99) {
        ShowMessageBox(QStringLiteral("最后一页"));
        return;
    }
    PageNo = PageNo + 1;
    const QSignalBlocker quiet(cbox_pagecount);
    cbox_pagecount->setCurrentIndex(PageNo - 1);
    RequestPage(PageNo);
}

void Tfrm_main::cbox_pagecountCloseUp()
{
    bool ok = false;
    const int page = cbox_pagecount->currentText().toInt(&ok, 10);
    PageNo = ok ? page : 1;
    RequestPage(PageNo);
}

void Tfrm_main::SortBy(int key)
{
    SortTag = SortTag == 0 ? 1 : 0;
    m_itemTree->SortItems(static_cast<ItemSortKey>(key), SortTag == 0);
}

void Tfrm_main::b_scClick()
{
    b_fshop->show();
    pnl_PageControls->setEnabled(false);
    m_itemTree->ClearItems();
    m_common->pages().clearPageIds();
    ShowFavourites();
}

void Tfrm_main::b_fshopClick()
{
    if (CurrentUrl.isEmpty()) {
        // No result page was recorded yet: show the start list again, and
        // leave the paging bar off since there is no query to page through.
        xb_pagehomeClick();
        b_fshop->hide();
        return;
    }
    LoadItemPage(CurrentUrl);
    pnl_PageControls->setEnabled(true);
    b_fshop->hide();
}

void Tfrm_main::xb_pagehomeClick()
{
    LoadItemPage(BuildItemSearchUrl(QueryKeyword, m_common->settings().keyword(), QStringLiteral("0"), 1));
}

void Tfrm_main::trm_loadTimer()
{
    trm_load->stop();
    LoadItemPage(BuildItemSearchUrl(QueryKeyword, SearchKeyword, QStringLiteral("0"), 1));
    LoadCategories(QStringLiteral("0"));
}

void Tfrm_main::N4Click()
{
    m_common->settings().setKeepCache(N4->isChecked());
}
