#pragma once

// The favourites' current prices, asked of the gateway with the affiliate
// detail method (taobao.taobaoke.items.detail.get), ten ids a call, one call
// at a time. refreshPrices does it on the calling thread (the command-line
// tool); PriceRefresh on a thread of its own, with progress and a stop (the
// window).

#include "client/curl_transfer.h"
#include "client/http_fetch.h"
#include "client/records.h"
#include "client/thread_notice.h"
#include "common/price_memory_file.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace mirelo {

class RequestBuilder;
class Settings;

inline constexpr int MaxIdsPerDetailCall = 10;

// The ids in calls of at most MaxIdsPerDetailCall, in their order; an id
// given twice is asked once, one that is not decimal digits never.
QList<QStringList> detailCalls(const QStringList &ids);

// The signed request of one call: app_key, fields, format, method, nick,
// num_iids (the ids joined by ","), timestamp, v, signed as the search is.
QString buildItemDetailUrl(const RequestBuilder &requests, const Settings &settings, const QStringList &ids,
                           const QDateTime &now);

// The refresh of these favourites: its calls and their signed addresses, in order.
struct RefreshPlan
{
    QList<QStringList> calls;
    QList<QString> addresses;
};
RefreshPlan planRefresh(const QList<Item> &favourites, const RequestBuilder &requests, const Settings &settings,
                        const QDateTime &now);

struct DetailCallResult
{
    bool answered = false; // the gateway gave a detail answer (not an error, not a failure)
    QString error;         // why not
    QList<Item> items;
};

DetailCallResult fetchItemDetails(const QString &address, const FetchOptions &options, CurlTransfer *transfer = nullptr,
                                  const std::atomic<bool> *stop = nullptr);

// What a refresh found.
struct RefreshOutcome
{
    QList<PriceSighting> prices; // the favourites the gateway answered for, price now
    QStringList gone;            // asked in an answered call and not in its answer
    int calls = 0;               // gateway calls made
    int failedCalls = 0;         // calls without an answer: their ids are neither priced nor gone
    QString lastError;
    bool stopped = false;
};

// Asks for every id, one call after the other. progress(done, total) after each call.
RefreshOutcome refreshPrices(const QList<QString> &addresses, const QList<QStringList> &calls,
                             const FetchOptions &options, const std::function<void(int, int)> &progress = {});

// The window's refresh: the calls run on a thread of their own, one at a
// time; progress and the outcome come back on the object's thread.
class PriceRefresh : public QObject
{
    Q_OBJECT
public:
    explicit PriceRefresh(QObject *parent = nullptr);
    // Stops a running refresh (its transfer is abandoned at once) and waits.
    ~PriceRefresh() override;

    // addresses[i] asks for calls[i]. False when one is running already.
    bool start(QList<QString> addresses, QList<QStringList> calls, const FetchOptions &options);
    void stop();
    bool isRunning() const { return m_running; }

signals:
    void progressed(int done, int total);
    void finished(const mirelo::RefreshOutcome &outcome);

private:
    void takeNews();
    void join();

    bool m_running = false;
    std::mutex m_lock;
    int m_done = 0, m_total = 0;
    bool m_ended = false;
    RefreshOutcome m_outcome;
    std::atomic<bool> m_stop{false};
    CurlTransfer m_transfer;
    ThreadNotice *m_news = nullptr;
    std::thread m_thread;
};

} // namespace mirelo
Q_DECLARE_METATYPE(mirelo::RefreshOutcome)
