#include "app/browse_controller.h"

#include "cipher/exception.h"
#include "common/app_services.h"
#include "common/browse_session.h"
#include "common/gateway_client.h"
#include "common/outside_links.h"
#include "common/page_loader.h"
#include "common/price_memory.h"
#include "common/price_refresh.h"
#include "views/category_tree_model.h"
#include "views/category_tree_view.h"
#include "views/item_list_view.h"
#include "views/item_row_layout.h"

#include <QUrl>

namespace mirelo {

namespace {

// What the empty list says after a page load, in the window's language. The
// gateway's address is named without its signed query.
QString pageNotice(const ItemPageAnswer &answer, const QString &gateway)
{
    switch (answer.problem) {
    case ItemPageAnswer::Problem::Unreachable:
        return BrowseController::tr("无法连接网关 %1（%2）")
            .arg(QUrl(gateway).adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString(), answer.problemDetail);
    case ItemPageAnswer::Problem::HttpStatus:
        return BrowseController::tr("网关出错（HTTP 状态 %1）").arg(answer.problemDetail);
    case ItemPageAnswer::Problem::ErrorAnswer:
        return BrowseController::tr("网关拒绝了请求：%1").arg(answer.problemDetail);
    case ItemPageAnswer::Problem::None:
        break;
    }
    return BrowseController::tr("没有找到相关商品");
}

} // namespace

BrowseController::BrowseController(AppServices &services, ItemListView &items, CategoryTreeView &categories,
                                   QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_items(items)
    , m_categories(categories)
    , m_session(std::make_unique<BrowseSession>(services))
    , m_gateway(std::make_unique<GatewayClient>(services.requests().answerFetch()))
{
    connect(m_gateway.get(), &GatewayClient::itemPageLoaded, this, &BrowseController::onItemPageLoaded);
    connect(m_gateway.get(), &GatewayClient::categoriesLoaded, this, &BrowseController::onCategoriesLoaded);
    // Pictures come decoded to the row's size, off this thread, and go to the model.
    PictureLoader &pictures = m_services.pictures();
    pictures.setPictureSize(ItemRowLayout::Picture.rect().size());
    connect(&pictures, &PictureLoader::pictureReady, this, &BrowseController::onPictureReady);
    connect(&pictures, &PictureLoader::picturesStored, this, [this](const QStringList &ids) {
        if (!m_ended)
            m_items.itemModel()->setPicturesStored(ids);
    });
    connect(m_items.itemModel(), &ItemListModel::pictureWanted, this, &BrowseController::requestPictureAgain);
    // Opening a category in the tree fetches its sub-categories through the model.
    connect(m_categories.categoryModel(), &CategoryTreeModel::childrenWanted, this,
            &BrowseController::loadChildren);
    createPriceMemory();
}

BrowseController::~BrowseController()
{
    shutDown();
}

void BrowseController::shutDown()
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_priceRefresh)
        m_priceRefresh->stop();
    // The lists may be gone already: only the controller's own connections are cut.
    disconnect(&m_services.pictures(), nullptr, this, nullptr);
    // A load under way is abandoned at once; no answer arrives any more.
    m_gateway.reset();
    m_pageLoad = 0;
    updateBusy();
}

bool BrowseController::takeFirstShow()
{
    return m_session->takeFirstShow();
}

bool BrowseController::isLoading() const
{
    return m_gateway && m_gateway->isLoading();
}

// ---- loads

PageLoadHooks BrowseController::listHooks()
{
    // Rows go to the item list; the list's pictures to the picture loader,
    // which hands them back to onPictureReady.
    PageLoadHooks hooks;
    hooks.addRow = [this](const QString &id) { m_items.addItem(id); };
    hooks.loadPictures = true;
    return hooks;
}

void BrowseController::runStep(const BrowseStep &step)
{
    switch (step.kind) {
    case BrowseStep::Kind::Nothing:
        break;
    case BrowseStep::Kind::ShowMessage:
        emit messageRequested(step.message, QString());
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

void BrowseController::loadItemPage(const QString &address)
{
    if (m_ended)
        return;
    // A page still on its way would replace the one asked for now.
    cancelPageLoad();
    m_pageLoad = m_gateway->loadItemPage(address);
    // Said while the list is empty (at the start, after a failed load).
    m_items.setNotice(tr("正在加载……"));
    updateBusy();
}

void BrowseController::loadCategories(const QString &parentId)
{
    if (m_ended)
        return;
    m_gateway->loadCategories(m_services.requests().buildCategoryUrl(parentId), parentId);
    updateBusy();
}

void BrowseController::loadChildren(const QString &cid)
{
    reportErrors([this, &cid] {
        try {
            loadCategories(cid);
        } catch (...) {
            // Nothing was asked: the next press on the row tries again. Not
            // within this press, whose expansion would ask once more at once
            // and show the same error a second time.
            QMetaObject::invokeMethod(
                m_categories.categoryModel(),
                [model = m_categories.categoryModel(), cid] { model->childrenNotReceived(cid); },
                Qt::QueuedConnection);
            throw;
        }
    });
}

void BrowseController::cancelPageLoad()
{
    if (m_pageLoad == 0)
        return;
    m_gateway->cancel(m_pageLoad);
    m_pageLoad = 0;
    updateBusy();
}

void BrowseController::clearList()
{
    m_services.releasePage();
    m_items.clearItems();
}

void BrowseController::onItemPageLoaded(quint64 loadId, const ItemPageAnswer &answer)
{
    if (loadId != m_pageLoad || m_ended)
        return;
    m_pageLoad = 0;
    updateBusy();
    // The total sets the pages the chooser and the next page offer.
    m_session->pageAnswered(answer.totalResults);
    emit browseStateChanged(true);
    reportErrors([this, &answer] {
        clearList();
        // An error ends the adding early; the rows added so far still show.
        const ItemListView::RowBatch rows(m_items);
        applyItemPage(m_services, answer, listHooks());
    });
    recordShownPrices();
    if (m_items.rowCount() > 0)
        m_items.setNotice(QString());
    else
        m_items.setNotice(pageNotice(answer, m_services.requests().gatewayUrl()),
                          answer.problem != ItemPageAnswer::Problem::None);
}

void BrowseController::onCategoriesLoaded(quint64, const CategoryAnswer &answer)
{
    if (m_ended)
        return;
    updateBusy();
    // No answer: the row asks again the next time it is opened.
    if (!answer.answered)
        m_categories.categoryModel()->childrenNotReceived(answer.parentId);
    reportErrors([this, &answer] {
        applyCategories(m_services, answer,
                        [this](const Category &record, int parent) { m_categories.addCategory(record, parent); });
    });
    emit categoriesAnswered();
}

void BrowseController::reportErrors(const std::function<void()> &apply)
{
    // An answer arrives from the event loop, where no caller could take an
    // error: it is reported and the controller goes on.
    try {
        apply();
    } catch (const Exception &error) {
        emit errorOccurred(error.message());
    } catch (const std::exception &error) {
        emit errorOccurred(QString::fromUtf8(error.what()));
    }
}

void BrowseController::listFavourites()
{
    // The favourites take the list's place; a page on its way would replace them.
    cancelPageLoad();
    clearList();
    m_items.setNotice(tr("收藏夹里还没有商品"));
    const ItemListView::RowBatch rows(m_items);
    listFavouritesInto(m_services, listHooks());
    m_prices->lookUp(m_services.pages().pageIds());
}

void BrowseController::onPictureReady(const QString &id, const QImage &picture)
{
    if (!m_ended)
        m_items.pictureReady(id, picture);
}

// A row asks again for a picture that is in the cache but not held.
void BrowseController::requestPictureAgain(const QString &id)
{
    if (m_ended)
        return;
    if (const Item *record = m_services.pages().items().findFirst(id))
        m_services.pictures().requestPicture(PictureJob{id, record->pic_url});
}

void BrowseController::updateBusy()
{
    const bool busy = isLoading();
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged(busy);
}

// ---- commands

void BrowseController::search(const QString &typedText)
{
    const BrowseStep step = m_session->search(typedText);
    if (step.kind == BrowseStep::Kind::Nothing)
        return;
    emit browseStateChanged(true);
    runStep(step);
}

void BrowseController::openCategory(const QModelIndex &category)
{
    const Category *record = m_categories.category(category);
    if (!record)
        return;
    const BrowseStep step = m_session->openCategory(record->cid);
    emit browseStateChanged(true);
    runStep(step);
}

void BrowseController::previousPage()
{
    const BrowseStep step = m_session->previousPage();
    if (step.kind != BrowseStep::Kind::ShowMessage)
        emit browseStateChanged(true);
    runStep(step);
}

void BrowseController::nextPage()
{
    const BrowseStep step = m_session->nextPage();
    if (step.kind != BrowseStep::Kind::ShowMessage)
        emit browseStateChanged(true);
    runStep(step);
}

void BrowseController::choosePage(const QString &entryText)
{
    runStep(m_session->choosePage(entryText));
}

bool BrowseController::sortBy(ItemSortKey key)
{
    const bool ascending = m_session->toggleSortAscending();
    m_items.sortItems(key, ascending);
    return ascending;
}

void BrowseController::showFavourites()
{
    const BrowseStep step = m_session->showFavourites();
    emit browseStateChanged(false);
    runStep(step);
}

void BrowseController::backToResults()
{
    runStep(m_session->backToResults());
    emit browseStateChanged(false);
}

void BrowseController::goHome()
{
    runStep(m_session->home());
}

void BrowseController::reload()
{
    runStep(m_session->reload());
}

void BrowseController::startUp()
{
    runStep(m_session->startUp());
}

void BrowseController::setFilters(const SearchFilters &filters)
{
    const BrowseStep step = m_session->setFilters(filters);
    emit browseStateChanged(true);
    runStep(step);
}

void BrowseController::presetFilters(const SearchFilters &filters)
{
    m_session->presetFilters(filters);
}

// ---- the items

void BrowseController::openItem(int row)
{
    const Item *record = m_items.itemModel()->recordAt(row);
    if (record && !record->click_url.isEmpty())
        openAddress(record->click_url);
}

void BrowseController::toggleFavourite(const QString &id)
{
    if (m_services.pages().hasPageId(id)) {
        m_items.removeItem(id);
        m_services.pages().removeItem(id);
        m_services.favourites().remove(id);
    } else {
        addFavourite(id);
    }
    m_items.acknowledgeFavouritePress();
}

void BrowseController::addToFavourites(int row)
{
    if (row >= 0 && row < m_items.rowCount())
        addFavourite(m_items.itemModel()->idAt(row));
}

void BrowseController::addFavourite(const QString &id)
{
    // A second add says so, rather than leaving the press unanswered.
    switch (m_services.favourites().add(id)) {
    case FavouritesStore::AddResult::NotOnPage:
        break;
    case FavouritesStore::AddResult::Added:
        emit messageRequested(tr("收藏商品成功！"), tr("提示"));
        break;
    case FavouritesStore::AddResult::StoredAlready:
        emit messageRequested(tr("该商品已经收藏过了！"), tr("提示"));
        break;
    }
}

void BrowseController::chooseMenuItem(int row)
{
    if (row < 0)
        return;
    Item record;
    m_services.pages().findItem(m_items.itemModel()->idAt(row), record);
    m_menuItem = record;
}

bool BrowseController::offersSimilarItems() const
{
    return !m_session->keyword().isEmpty();
}

void BrowseController::openSimilarItems()
{
    const QString encoded = RequestBuilder::urlEncode(m_session->keyword(), false);
    QString address = m_services.settings().similarItemsTemplate();
    address.replace(QStringLiteral("^Tag^"), encoded, Qt::CaseSensitive);
    openAddress(address);
}

void BrowseController::openShop()
{
    openAddress(m_menuItem.shop_click_url);
}

} // namespace mirelo
