#pragma once

// BrowseController: the browse flow between the user's commands and the two
// lists. It owns the browse session (what the list shows and what each
// command asks for) and the gateway client (the loads, on its worker), applies
// every answer to the stores and the lists, and tells the window what to show
// around them. The window only makes the widgets and wires them to these
// commands; it makes no load and keeps no browse state.
//
// A search, from the click to the painted row:
//   search()            the session turns the typed text into a signed request
//   runStep()           -> loadItemPage(): the gateway client's worker fetches it
//   onItemPageLoaded()  on the GUI thread: applyItemPage() fills the item store
//                       and adds a row per item to the item list's model, and
//                       queues the rows' pictures with the picture loader
//   onPictureReady()    each picture, decoded off the GUI thread, goes to the
//                       model, and the row delegate paints it.

#include "client/records.h"
#include "views/item_list_model.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QImage;
class QModelIndex;

namespace mirelo {

class AppServices;
class BrowseSession;
struct BrowseStep;
struct CategoryAnswer;
class CategoryTreeView;
class GatewayClient;
struct ItemPageAnswer;
class ItemListView;
struct PageLoadHooks;
class PriceMemory;
class PriceRefresh;
struct RefreshOutcome;
struct SearchFilters;

class BrowseController : public QObject
{
    Q_OBJECT
public:
    // The lists must outlive the controller, or see it ended first (shutDown).
    BrowseController(AppServices &services, ItemListView &items, CategoryTreeView &categories,
                     QObject *parent = nullptr);
    ~BrowseController() override;

    const BrowseSession &session() const { return *m_session; }
    // The window's first show: true once, when the start-up load is to be scheduled.
    bool takeFirstShow();
    // Some load is under way.
    bool isLoading() const;
    // Every load abandoned at once; no answer and no picture arrives any more.
    void shutDown();

    // ---- commands. Each may throw an error the window shows (a request that
    // cannot be built, a favourites database that fails).
    void search(const QString &typedText);
    // A double press on a category, or Return on it: page 1 of its items.
    void openCategory(const QModelIndex &category);
    void previousPage();
    void nextPage();
    // The page chooser closed on the entry with this text.
    void choosePage(const QString &entryText);
    // Returns whether the rows are now in ascending order.
    bool sortBy(ItemSortKey key);
    void showFavourites();
    void backToResults();
    void goHome();
    // The list on show loaded again, through the same steps as the command that filled it.
    void reload();
    // The start-up timer fired: the start list, then the top-level categories.
    void startUp();
    // The order or the search bounds changed: the list comes again from page 1.
    // Bounds that cannot be sent throw, and nothing is asked.
    void setFilters(const SearchFilters &filters);
    // The bounds of the last run, before the first load.
    void presetFilters(const SearchFilters &filters);

    // ---- the items
    // The item's link in the browser.
    void openItem(int row);
    // The favourite button: the listed favourite leaves the list and the
    // database; any other item is stored as a favourite.
    void toggleFavourite(const QString &id);
    // The item stored as a favourite, as its favourite button adds it.
    void addToFavourites(int row);
    // The item menu opens for this row (-1: none, the last chosen item stays).
    void chooseMenuItem(int row);
    // The item menu offers similar items: the list came from a keyword.
    bool offersSimilarItems() const;
    // The item the item menu was opened on last (empty before any).
    const Item &menuItem() const { return m_menuItem; }
    void openSimilarItems();
    void openShop();

    // ---- prices (browse_controller_prices.cpp)
    // The memory every page's prices are recorded in.
    PriceMemory &prices() { return *m_prices; }
    // Asks the gateway for every favourite's price now, in the background;
    // refreshProgress and refreshFinished follow. False when one is running.
    bool refreshFavouritePrices();
    void stopPriceRefresh();
    bool isRefreshingPrices() const;
    // Every remembered price forgotten.
    void forgetPrices();
    // The favourites written to / read from a CSV file. Import adds the ones
    // not stored yet and returns how many; a bad file changes nothing. Both
    // throw Exception with a message for the user.
    void exportFavourites(const QString &path);
    int importFavourites(const QString &path);

signals:
    // The paging bar, the chooser (when choosePageShown) and the
    // back-to-results button are to show the session's state.
    void browseStateChanged(bool choosePageShown);
    // A message for the user, in a box; an empty caption: the application title.
    void messageRequested(const QString &text, const QString &caption);
    // Applying an answer failed (a setting that does not decode, a failing
    // favourites database); the rest of the answer is dropped.
    void errorOccurred(const QString &message);
    // Some category answer came (or its query failed): the loading panel goes.
    void categoriesAnswered();
    // Whether some load is under way changed (the wait cursor).
    void busyChanged(bool busy);
    // The price refresh made done of total calls.
    void refreshProgress(int done, int total);
    // The price refresh ended; cheaper: the favourites now cheaper than when
    // saved (their titles), failure: why some calls got no answer.
    void refreshFinished(const QStringList &cheaper, bool stopped, const QString &failure);
    // The price memory's file cannot be used (once per refusal).
    void priceMemoryFailed(const QString &message);

private:
    void runStep(const BrowseStep &step);
    void loadItemPage(const QString &address);
    void loadCategories(const QString &parentId);
    // The tree's model asks for a category's sub-categories.
    void loadChildren(const QString &cid);
    void cancelPageLoad();
    void listFavourites();
    // The list emptied and the records of the page on show released.
    void clearList();
    PageLoadHooks listHooks();
    void onItemPageLoaded(quint64 loadId, const ItemPageAnswer &answer);
    void onCategoriesLoaded(quint64 loadId, const CategoryAnswer &answer);
    void onPictureReady(const QString &id, const QImage &picture);
    void requestPictureAgain(const QString &id);
    void updateBusy();
    void addFavourite(const QString &id);
    void reportErrors(const std::function<void()> &apply);
    void createPriceMemory();
    void recordShownPrices();
    void onPriceRefreshFinished(const RefreshOutcome &outcome);

    AppServices &m_services;
    ItemListView &m_items;
    CategoryTreeView &m_categories;
    std::unique_ptr<BrowseSession> m_session;
    std::unique_ptr<GatewayClient> m_gateway;
    quint64 m_pageLoad = 0; // the page load under way, 0 when none
    bool m_busy = false;
    bool m_ended = false;
    Item m_menuItem; // the item the item menu was opened on last
    std::unique_ptr<PriceMemory> m_prices;
    std::unique_ptr<PriceRefresh> m_priceRefresh;
    QList<Item> m_refreshedFavourites; // the favourites as saved, while a refresh runs
};

} // namespace mirelo
