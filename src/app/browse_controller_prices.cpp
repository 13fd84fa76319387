// The browse controller's prices: every page's prices recorded in the price
// memory, the favourites' refresh, their export and import.

#include "app/browse_controller.h"

#include "cipher/exception.h"
#include "client/answer_reader.h"
#include "common/app_services.h"
#include "common/favourites_csv.h"
#include "common/favourites_transfer.h"
#include "common/price_memory.h"
#include "common/price_refresh.h"
#include "views/item_list_view.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

namespace mirelo {

namespace {

// A favourites file is a few kilobytes a hundred favourites.
constexpr qint64 MaxCsvBytes = 64 * 1024 * 1024;

} // namespace

// Must run before the other price methods, most of which dereference m_prices and m_priceRefresh
// unchecked. The m_ended guards in the lambdas keep a notice that arrives after shutdown from
// reaching the lists or the window.
void BrowseController::createPriceMemory()
{
    m_prices = std::make_unique<PriceMemory>(priceMemoryPath(m_services.favourites().path()));
    m_items.itemModel()->setPriceMemory(m_prices.get());
    connect(m_prices.get(), &PriceMemory::summariesChanged, this, [this](const QStringList &ids) {
        if (!m_ended)
            m_items.itemModel()->pricesChanged(ids);
    });
    // This signal names no ids, so the item store of the page on show supplies them for the
    // model's update.
    connect(m_prices.get(), &PriceMemory::forgotten, this, [this] {
        if (m_ended)
            return;
        QStringList ids;
        const ItemStore &items = m_services.pages().items();
        for (int i = 0; i < items.count(); ++i)
            ids << items.at(i).num_iid;
        m_items.itemModel()->pricesChanged(ids);
    });
    connect(m_prices.get(), &PriceMemory::failed, this, [this](const QString &message) {
        if (!m_ended)
            emit priceMemoryFailed(message);
    });
    m_priceRefresh = std::make_unique<PriceRefresh>();
    connect(m_priceRefresh.get(), &PriceRefresh::progressed, this, &BrowseController::refreshProgress);
    connect(m_priceRefresh.get(), &PriceRefresh::finished, this, &BrowseController::onPriceRefreshFinished);
}

void BrowseController::recordShownPrices()
{
    // Only the ids and price texts cross to the memory's thread; the rows
    // learn their marks when its summaries come back.
    const ItemStore &items = m_services.pages().items();
    QList<PriceSighting> sightings;
    sightings.reserve(items.count());
    for (int i = 0; i < items.count(); ++i)
        sightings.append({items.at(i).num_iid, items.at(i).price});
    m_prices->record(std::move(sightings));
}

// Reads the stored favourites, plans the calls from them and starts the refresh; the outcome comes
// to onPriceRefreshFinished().
bool BrowseController::refreshFavouritePrices()
{
    // Tested before anything is stored, because a running refresh still needs its own
    // m_refreshedFavourites.
    if (m_ended || m_priceRefresh->isRunning())
        return false;
    const QList<Item> favourites = storedFavourites(m_services.favourites());
    RefreshPlan plan = planRefresh(favourites, m_services.requests(), m_services.settings(),
                                   QDateTime::currentDateTime());
    // Kept so that the final comparison uses the prices as saved at the start, even if favourites
    // change meanwhile.
    m_refreshedFavourites = favourites;
    return m_priceRefresh->start(std::move(plan.addresses), plan.calls, m_services.requests().answerFetch());
}

void BrowseController::stopPriceRefresh()
{
    m_priceRefresh->stop();
}

bool BrowseController::isRefreshingPrices() const
{
    // The pointer is null until createPriceMemory() has run, which counts as not running.
    return m_priceRefresh && m_priceRefresh->isRunning();
}

// Prices that did arrive are recorded and compared even when the refresh was stopped or some calls
// failed.
void BrowseController::onPriceRefreshFinished(const RefreshOutcome &outcome)
{
    if (m_ended)
        return;
    m_prices->record(outcome.prices);
    m_prices->markGone(outcome.gone);

    QHash<QString, QString> priceNow;
    // An id that occurs twice keeps its later price, since insert() overwrites.
    for (const PriceSighting &price : outcome.prices)
        priceNow.insert(price.id, price.price);
    QStringList cheaper;
    for (const Item &item : std::as_const(m_refreshedFavourites)) {
        const auto found = priceNow.constFind(item.num_iid);
        // Compared as numbers, because as text "9.50" would sort after "10.00". Saved at 10.00 and
        // now 9.50, the title is listed; an equal price or an item without an answer is not.
        if (found != priceNow.constEnd() && readReal(found.value()) < readReal(item.price))
            cheaper << item.title;
    }
    m_refreshedFavourites.clear();
    const QString failure = outcome.failedCalls > 0 ? outcome.lastError : QString();
    emit refreshFinished(cheaper, outcome.stopped, failure);
}

void BrowseController::forgetPrices()
{
    m_prices->forgetAll();
}

void BrowseController::exportFavourites(const QString &path)
{
    const QList<Item> favourites = storedFavourites(m_services.favourites());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(tr("无法写入 %1：%2").arg(path, file.errorString()));
    // The result needs no check here: QSaveFile remembers a write error and commit() then fails,
    // leaving an existing file at path as it was.
    file.write(favouritesToCsv(favourites));
    if (!file.commit())
        throw Exception(tr("无法写入 %1：%2").arg(path, file.errorString()));
}

int BrowseController::importFavourites(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(tr("无法读取 %1：%2").arg(path, file.errorString()));
    // Asking for one byte past the limit tells a file of exactly 67108864 bytes, which passes,
    // from a longer one, without reading the longer one whole.
    const QByteArray bytes = file.read(MaxCsvBytes + 1);
    if (bytes.size() > MaxCsvBytes)
        throw Exception(tr("%1 太大，不是收藏夹文件").arg(path));
    const CsvReadResult read = favouritesFromCsv(bytes);
    // The whole file is parsed before the database is touched, so one bad line rejects the import
    // with nothing stored.
    if (!read.ok())
        throw Exception(tr("%1 第 %2 行有误（%3），没有导入任何商品").arg(QFileInfo(path).fileName()).arg(read.badLine).arg(read.reason));
    return addMissingFavourites(m_services.favourites(), read.items);
}

} // namespace mirelo
