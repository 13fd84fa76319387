// The main window's help in finding goods: the order of all results, the
// search bounds beside the search box, the totals beside the paging bar, the
// remembered keywords of the search box, and copying an item's title and link.

#include "app/main_window.h"

#include "app/browse_controller.h"
#include "app/page_chooser.h"
#include "app/picture_button.h"
#include "app/search_filter_panel.h"
#include "client/records.h"
#include "common/app_layout.h"
#include "common/app_services.h"
#include "common/browse_session.h"
#include "common/client_parts.h"
#include "common/search_memory.h"
#include "views/item_list_model.h"
#include "views/item_list_view.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <iterator>

namespace mirelo {

namespace {

// The entries of cb_paixu, in their order.
const SearchOrder OrderEntries[] = {SearchOrder::Default, SearchOrder::PriceAscending, SearchOrder::PriceDescending,
                                    SearchOrder::CreditDescending, SearchOrder::VolumeDescending};

// In pixels. layoutSearchControls uses it both as the label's width and to find its left edge.
constexpr int PageTotalsWidth = 230;

// A funnel: grey while no bound is set, red while some is.
QIcon filterIcon(bool set)
{
    QPixmap picture(16, 16);
    // A new pixmap's contents are undefined, so it is cleared before the funnel is drawn.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(set ? QColor(204, 0, 0) : QColor(120, 120, 120));
    painter.drawPolygon(QPolygon({QPoint(2, 3), QPoint(14, 3), QPoint(9, 9), QPoint(9, 14), QPoint(7, 13), QPoint(7, 9)}));
    return QIcon(picture);
}

} // namespace

// Makes the widgets that loadSearchMemory, showFilters and layoutSearchControls work on, so it
// runs before them. The commands wired here reach the controller only when they are called,
// through guardedCommand, so the controller may come later.
void MainWindow::createSearchControls()
{
    // The order drop-down orders every result: the platform sorts, from page 1.
    connect(m_sortOrder, &QComboBox::activated, this,
            [this](int index) { guardedCommand([this, index] { chooseOrder(index); })(); });

    // The bounds' button sits at the right end of the search box itself: the
    // search bar's places are taken.
    m_filterAction = new QAction(filterIcon(false), tr("筛选"), m_searchBox);
    m_filterAction->setObjectName(QStringLiteral("b_Filters"));
    m_filterAction->setToolTip(tr("按价格、卖家信用和佣金比率筛选"));
    m_searchBox->addAction(m_filterAction, QLineEdit::TrailingPosition);
    m_filterPanel = new SearchFilterPanel(this);
    m_filterPanel->hide();
    connect(m_filterAction, &QAction::triggered, this, guardedCommand([this] { openFilterPanel(); }));
    connect(m_filterPanel, &SearchFilterPanel::applied, this, [this](const SearchFilters &filters) {
        // The signal hands over a reference; the command holds its own copy of the bounds.
        guardedCommand([this, filters] { applyFilters(filters); })();
    });
    connect(m_filterPanel, &SearchFilterPanel::clearRequested, this,
            guardedCommand([this] { applyFilters(SearchFilters()); }));

    // Below the results: the bounds set, the way to clear them, the totals.
    m_filterSummary = new QLabel(m_client);
    m_filterSummary->setObjectName(QStringLiteral("L_Filters"));
    // The summary, the clear button and the totals start hidden. showFilters brings up the first
    // two, showPageTotals the third.
    m_filterSummary->hide();
    m_clearFiltersButton = new QPushButton(tr("清除筛选"), m_client);
    m_clearFiltersButton->setObjectName(QStringLiteral("b_ClearFilters"));
    // A click on the button leaves the keyboard focus where it was; Tab still reaches it.
    m_clearFiltersButton->setFocusPolicy(Qt::TabFocus);
    m_clearFiltersButton->hide();
    connect(m_clearFiltersButton, &QPushButton::clicked, this,
            guardedCommand([this] { applyFilters(SearchFilters()); }));
    m_pageTotals = new QLabel(m_client);
    m_pageTotals->setObjectName(QStringLiteral("L_PageTotals"));
    m_pageTotals->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pageTotals->hide();

    // Remembered keywords complete what is typed, the most recent first.
    m_searchHistoryModel = new QStringListModel(this);
    m_searchCompleter = new QCompleter(m_searchHistoryModel, this);
    m_searchCompleter->setObjectName(QStringLiteral("SearchHistory"));
    m_searchCompleter->setCaseSensitivity(Qt::CaseInsensitive);
    // A keyword is offered when the typed text stands anywhere in it: "shoe" finds "red shoes".
    m_searchCompleter->setFilterMode(Qt::MatchContains);
    // The list is ordered by use, not by alphabet. Declaring it sorted would let the completer
    // rely on an order that is not there.
    m_searchCompleter->setModelSorting(QCompleter::UnsortedModel);
    m_searchCompleter->setMaxVisibleItems(10);
    m_searchBox->setCompleter(m_searchCompleter);
    m_searchBox->setClearButtonEnabled(true);
    // A completion taken with the mouse searches at once. Taken with Enter,
    // the key also reaches the box, which searches itself, before or after
    // the completer reports: a search in the same pass of the event loop, or
    // one that comes before the deferred one, is the only one.
    connect(m_searchCompleter, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &) {
        if (m_searchedThisPass)
            return;
        // Say the count is 4. If the box searches after the completer reports, the count is 5 when
        // the deferred command runs, and it does nothing. After a mouse click it is still 4, and
        // the command searches. If the box searched first, the flag tested above has already ended
        // this handler.
        const quint64 searchesBefore = m_searchCount;
        // The guard is tested when the timer fires, so a window that began releasing in the
        // meantime does not search.
        QTimer::singleShot(0, this, guardedCommand([this, searchesBefore] {
            if (m_searchCount == searchesBefore)
                search();
        }));
    });
}

// Called by createMenus while it fills the system menu; the order of the calls here is the order
// of the entries.
void MainWindow::createSearchMenuEntries(QMenu *system)
{
    QAction *next = system->addAction(tr("下一页", "system menu"));
    next->setObjectName(QStringLiteral("N_NextPage"));
    next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    onTriggered(next, [this] {
        // The shortcut stays live while the paging bar is disabled, so the bar's state, set by
        // showBrowseState, is tested here.
        if (m_pagingBar->isEnabled())
            m_browse->nextPage();
    });
    QAction *previous = system->addAction(tr("上一页", "system menu"));
    previous->setObjectName(QStringLiteral("N_PreviousPage"));
    previous->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    onTriggered(previous, [this] {
        if (m_pagingBar->isEnabled())
            m_browse->previousPage();
    });
    QAction *filters = system->addAction(tr("筛选……"));
    filters->setObjectName(QStringLiteral("N_Filters"));
    filters->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    onTriggered(filters, [this] { openFilterPanel(); });
    QAction *forget = system->addAction(tr("清除搜索记录"));
    forget->setObjectName(QStringLiteral("N_ForgetSearches"));
    onTriggered(forget, [this] { forgetSearches(); });
}

void MainWindow::createCopyEntries()
{
    QAction *separator = m_itemMenu->addSeparator();
    separator->setObjectName(QStringLiteral("N_CopySeparator"));
    QAction *title = m_itemMenu->addAction(tr("复制标题"));
    title->setObjectName(QStringLiteral("N_CopyTitle"));
    // The item is asked for when the entry is chosen, so it is the one openItemMenu set for this
    // opening.
    onTriggered(title, [this] { copyItem(m_browse->menuItem(), true, false); });
    QAction *link = m_itemMenu->addAction(tr("复制链接"));
    link->setObjectName(QStringLiteral("N_CopyLink"));
    onTriggered(link, [this] { copyItem(m_browse->menuItem(), false, true); });
}

// Needs the search controls, the services and the controller. The memory is loaded before its
// keywords and bounds are read, and the session gets the bounds before showFilters reads them back
// from it.
void MainWindow::loadSearchMemory()
{
    // The user's configuration folder: where the local settings live.
    m_searchMemory =
        std::make_unique<SearchMemory>(QFileInfo(m_parts.layout().localSettingsPath()).absolutePath());
    m_searchMemory->load();
    m_searchHistoryModel->setStringList(m_searchMemory->keywords());
    // A placeholder only: the box's text stays empty, so the settings' keyword is not remembered
    // as one the user typed.
    m_searchBox->setPlaceholderText(m_services->settings().keyword());
    m_browse->presetFilters(m_searchMemory->filters());
    showFilters();

    // Ctrl+C in the list copies the current item's title and link.
    auto *copy = new QAction(m_itemList);
    copy->setObjectName(QStringLiteral("N_CopyItem"));
    copy->setShortcut(QKeySequence::Copy);
    // Limits the key to the list and its children. With a window-wide context it would compete
    // with Ctrl+C in the search box, which copies the selected text there.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_itemList->addAction(copy);
    onTriggered(copy, [this] { copyCurrentItem(); });
}

void MainWindow::layoutSearchControls()
{
    // May be called before the controls exist. The totals label is the last of the three to be
    // made, so once it is there the summary and the clear button are too.
    if (!m_pageTotals)
        return;
    const int y = m_pagingBar->y();
    const int left = m_searchBar->x() + 3;
    // Ends 6 pixels left of the paging bar: with the bar at 700 the label runs from 464 to 694.
    m_pageTotals->setGeometry(m_pagingBar->x() - PageTotalsWidth - 6, y, PageTotalsWidth, 22);
    m_clearFiltersButton->adjustSize();
    const int clearWidth = m_clearFiltersButton->width();
    // The room between the left edge and the totals, less the button and a gap of 6 on each side
    // of it. With left at 10, the totals at 464 and a button 80 wide this gives 464 - 10 - 80 - 12
    // = 362. A narrow window would give a negative width, hence the 0.
    const int summaryWidth = qMax(0, m_pageTotals->x() - left - clearWidth - 12);
    m_filterSummary->setGeometry(left, y, summaryWidth, 22);
    // The button follows the text, not the whole label. In the same example a text 150 wide puts
    // it at 166; one of 500 is held to 362, so the button stands at 378 and ends at 458, 6 short
    // of the totals.
    m_clearFiltersButton->setGeometry(left + qMin(summaryWidth, m_filterSummary->sizeHint().width()) + 6, y,
                                      clearWidth, 22);
}

void MainWindow::chooseOrder(int index)
{
    // An index outside the table, such as -1 for no selection, is ignored instead of being read
    // past the array.
    if (index < 0 || index >= int(std::size(OrderEntries)))
        return;
    SearchFilters filters = m_browse->session().filters();
    // The drop-down also reports a pick of the entry already shown; that must not set the filters
    // again.
    if (filters.order == OrderEntries[index])
        return;
    // The order travels in the same record as the bounds, so a copy of the current filters is
    // changed and the bounds stay.
    filters.order = OrderEntries[index];
    m_browse->setFilters(filters);
}

void MainWindow::openFilterPanel()
{
    // The panel opens with the session's bounds, so it starts from what is in force.
    m_filterPanel->openBelow(m_searchBox, m_browse->session().filters());
}

void MainWindow::applyFilters(const SearchFilters &bounds)
{
    SearchFilters filters = bounds;
    // The caller's order is ignored and the current one put in. Clearing passes a default
    // SearchFilters, which would otherwise also reset the chosen order. It must come before the
    // comparison, or a mere difference in order would count as a change.
    filters.order = m_browse->session().filters().order;
    if (filters == m_browse->session().filters())
        return;
    // The session is changed first, because showFilters reads the bounds from there and not from
    // the argument.
    m_browse->setFilters(filters);
    m_searchMemory->keepFilters(filters);
    showFilters();
}

// An empty summary means that no bound is set, and this one test decides the label, the clear
// button, the funnel's colour and the tooltip, so they cannot disagree.
void MainWindow::showFilters()
{
    const SearchFilters &filters = m_browse->session().filters();
    const QString summary = filters.summary();
    m_filterSummary->setText(summary.isEmpty() ? QString() : tr("筛选：%1").arg(summary));
    m_filterSummary->setToolTip(m_filterSummary->text());
    m_filterSummary->setVisible(!summary.isEmpty());
    m_clearFiltersButton->setVisible(!summary.isEmpty());
    m_filterAction->setIcon(filterIcon(!summary.isEmpty()));
    m_filterAction->setToolTip(summary.isEmpty() ? tr("按价格、卖家信用和佣金比率筛选") : m_filterSummary->text());
    // The clear button's place depends on the width of the new text, so the row is laid out again.
    layoutSearchControls();
}

void MainWindow::showPageTotals()
{
    const BrowseSession &session = m_browse->session();
    if (!session.pagingEnabled()) {
        m_pageTotals->hide();
        return;
    }
    const qint64 total = session.totalResults();
    // The page shown is held to the last page: page 9 of 5 is shown as 5.
    const int page = qMin(session.pageNo(), session.lastPage());
    // A negative total means the number of results is not known; the text then gives the page
    // alone. A total of 0 is a known number and is shown.
    m_pageTotals->setText(total < 0 ? tr("第 %1 页").arg(page)
                                    : tr("共找到 %1 件商品，第 %2/%3 页").arg(total).arg(page).arg(session.lastPage()));
    m_pageTotals->show();
}

void MainWindow::rememberSearch()
{
    // An empty box adds no keyword, and nothing is kept before loadSearchMemory has made the
    // memory.
    if (m_searchBox->text().isEmpty() || !m_searchMemory)
        return;
    m_searchMemory->remember(m_browse->session().keyword());
    // The whole list is read back, since the memory decides the order and the completer offers it
    // as it stands.
    m_searchHistoryModel->setStringList(m_searchMemory->keywords());
}

void MainWindow::forgetSearches()
{
    m_searchMemory->forgetKeywords();
    // The completer has its own copy of the keywords; without this it would go on offering the
    // forgotten ones.
    m_searchHistoryModel->setStringList({});
}

void MainWindow::sortRows(int key, PictureButton *button)
{
    // The controller decides the direction and reports it, and the mark follows that answer.
    const bool ascending = m_browse->sortBy(ItemSortKey(key));
    // All marks in the bar are cleared first, so only the button pressed last carries one.
    for (PictureButton *other : m_sortBar->findChildren<PictureButton *>())
        other->setSortMark(PictureButton::SortMark::None);
    button->setSortMark(ascending ? PictureButton::SortMark::Ascending : PictureButton::SortMark::Descending);
}

void MainWindow::copyItem(const Item &record, bool title, bool link)
{
    QStringList lines;
    if (title && !record.title.isEmpty())
        lines << record.title;
    if (link && !record.click_url.isEmpty())
        lines << record.click_url;
    // With nothing to copy the clipboard keeps its contents. With both parts the title and the
    // link stand on two lines; an empty part leaves no blank line.
    if (!lines.isEmpty())
        QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void MainWindow::copyCurrentItem()
{
    const QModelIndex current = m_itemList->currentIndex();
    if (!current.isValid())
        return;
    // recordAt may give no record for the row, and nothing is copied then.
    if (const Item *record = m_itemList->itemModel()->recordAt(current.row()))
        copyItem(*record, true, true);
}

} // namespace mirelo
