/*
 * Turns the favourites into signed detail requests, fetches them one at a time and sorts the
 * answers into prices, gone ids and failed calls. planRefresh prepares the calls and their
 * addresses as parallel lists; refreshPrices walks them on the calling thread and PriceRefresh on
 * a worker, both through fetchItemDetails and addCall. The worker builds its outcome privately and
 * hands it over under m_lock when it ends. Each notice it posts leads to takeNews, which reads the
 * shared state, joins the finished worker and only then announces the outcome.
 */
#include "common/price_refresh.h"

#include "client/answer_reader.h"
#include "common/request_builder.h"
#include "common/settings.h"

#include <QSet>

namespace mirelo {

namespace {

bool isItemId(const QString &id)
{
    if (id.isEmpty() || id.size() > 20)
        return false;
    // Compared with the ASCII digits themselves, because QChar::isDigit would also accept the
    // decimal digits of other scripts.
    for (const QChar c : id)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

QList<QStringList> detailCalls(const QStringList &ids)
{
    QList<QStringList> calls;
    QSet<QString> asked;
    for (const QString &id : ids) {
        // The ids go into the request unencoded: anything but an item id
        // (decimal digits) could add parameters of its own, and is not asked.
        if (!isItemId(id) || asked.contains(id))
            continue;
        asked.insert(id);
        // A new call is begun when there is none yet or the last one is full, so 23 distinct ids
        // give calls of 10, 10 and 3. The empty test must come first, as last() needs an element.
        if (calls.isEmpty() || calls.last().size() == MaxIdsPerDetailCall)
            calls.append(QStringList());
        calls.last().append(id);
    }
    return calls;
}

QString buildItemDetailUrl(const RequestBuilder &requests, const Settings &settings, const QStringList &ids,
                           const QDateTime &now)
{
    // The ids are the favourites' (decimal digits, checked where they enter
    // the store); the joined list goes into the request unencoded, as the
    // search's category id does.
    QStringList pieces{
        QStringLiteral("app_key=") + settings.appKey(),
        QStringLiteral("&fields=num_iid,title,nick,pic_url,price,click_url,shop_click_url,seller_credit_score,"
                       "item_location,volume"),
        QStringLiteral("&format=xml"),
        QStringLiteral("&method=taobao.taobaoke.items.detail.get"),
        QStringLiteral("&nick=") + settings.nickName(),
        QStringLiteral("&num_iids=") + ids.join(QLatin1Char(',')),
        QStringLiteral("&sign="),
        QStringLiteral("&timestamp=") + now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
        QStringLiteral("&v=2.0"),
    };
    // Signed while the sign piece is still empty, then filled in. The index 6 is that piece's
    // place in the list above and has to move with it when a piece is added before it.
    pieces[6] = QStringLiteral("&sign=") + requests.signParams(pieces);
    return requests.buildRequestUrl(pieces);
}

RefreshPlan planRefresh(const QList<Item> &favourites, const RequestBuilder &requests, const Settings &settings,
                        const QDateTime &now)
{
    QStringList ids;
    for (const Item &item : favourites)
        ids << item.num_iid;
    RefreshPlan plan;
    plan.calls = detailCalls(ids);
    // Keeps addresses[i] matched to calls[i], which both refresh loops rely on. All addresses
    // carry the same timestamp, that of the planning and not of the sending.
    for (const QStringList &call : plan.calls)
        plan.addresses << buildItemDetailUrl(requests, settings, call, now);
    return plan;
}

DetailCallResult fetchItemDetails(const QString &address, const FetchOptions &options, CurlTransfer *transfer,
                                  const std::atomic<bool> *stop)
{
    DetailCallResult result;
    const FetchResult fetched = transfer ? fetchUrl(*transfer, address, options, stop) : fetchUrl(address, options);
    if (!fetched.ok) {
        result.error = fetched.error;
        return result;
    }
    if (fetched.status < 200 || fetched.status >= 300) {
        result.error = QStringLiteral("HTTP status %1").arg(fetched.status);
        return result;
    }
    QString code, msg;
    // An error can arrive with a 2xx status, so the body is tested for one before it is read for
    // items. Taken for an answer without items, it would make addCall report all the ids of the
    // call as gone.
    if (readErrorAnswer(fetched.body, &code, &msg)) {
        result.error = QStringLiteral("error %1, %2").arg(code, msg);
        return result;
    }
    // Any items appended before the reader gives up stay in the result, but answered is still
    // false and addCall then ignores them.
    if (!readItemDetailAnswer(fetched.body, [&result](Item &&item) { result.items.append(std::move(item)); })) {
        result.error = QStringLiteral("the answer is not a well-formed XML document");
        return result;
    }
    result.answered = true;
    return result;
}

namespace {

// One call's findings added to the outcome: the ids it asked for and did not
// get back are gone only when the gateway answered.
void addCall(RefreshOutcome &outcome, const QStringList &asked, const DetailCallResult &result)
{
    ++outcome.calls;
    if (!result.answered) {
        ++outcome.failedCalls;
        outcome.lastError = result.error;
        return;
    }
    QSet<QString> answered;
    for (const Item &item : result.items) {
        // The first item for an id stands. With A, B and C asked and B, B and D returned, B is
        // priced once, D is dropped, and A and C end up in gone.
        if (!asked.contains(item.num_iid) || answered.contains(item.num_iid))
            continue; // not asked for: nothing of ours
        answered.insert(item.num_iid);
        outcome.prices.append({item.num_iid, item.price});
    }
    for (const QString &id : asked)
        if (!answered.contains(id))
            outcome.gone.append(id);
}

} // namespace

RefreshOutcome refreshPrices(const QList<QString> &addresses, const QList<QStringList> &calls,
                             const FetchOptions &options, const std::function<void(int, int)> &progress)
{
    RefreshOutcome outcome;
    CurlTransfer transfer; // one kept connection for every call
    for (qsizetype i = 0; i < addresses.size() && i < calls.size(); ++i) {
        addCall(outcome, calls.at(i), fetchItemDetails(addresses.at(i), options, &transfer));
        if (progress)
            progress(int(i + 1), int(addresses.size()));
    }
    return outcome;
}

PriceRefresh::PriceRefresh(QObject *parent) : QObject(parent)
{
    // A queued connection to finished has to copy the outcome, which needs the type registered at
    // run time.
    qRegisterMetaType<RefreshOutcome>();
    m_news = new ThreadNotice(this);
    connect(m_news, &ThreadNotice::posted, this, &PriceRefresh::takeNews);
}

PriceRefresh::~PriceRefresh()
{
    // The worker uses this object's members, so it must have ended before they are destroyed;
    // destroying a joinable std::thread would also terminate the program.
    stop();
    join();
}

void PriceRefresh::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool PriceRefresh::start(QList<QString> addresses, QList<QStringList> calls, const FetchOptions &options)
{
    if (m_running)
        return false;
    // Assigning to a std::thread that is still joinable terminates the program. m_stop is cleared
    // only after this, so that an earlier stop() cannot end the new run.
    join();
    m_running = true;
    m_stop.store(false);
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_done = 0;
        m_total = int(addresses.size());
        m_ended = false;
        m_outcome = RefreshOutcome();
    }
    m_thread = std::thread([this, addresses = std::move(addresses), calls = std::move(calls), options] {
        RefreshOutcome outcome;
        for (qsizetype i = 0; i < addresses.size() && i < calls.size(); ++i) {
            if (m_stop.load()) {
                outcome.stopped = true;
                break;
            }
            const DetailCallResult result = fetchItemDetails(addresses.at(i), options, &m_transfer, &m_stop);
            if (m_stop.load()) {
                outcome.stopped = true; // an abandoned call tells nothing
                break;
            }
            addCall(outcome, calls.at(i), result);
            {
                std::lock_guard<std::mutex> locker(m_lock);
                m_done = int(i + 1);
            }
            m_news->post();
        }
        m_transfer.close();
        {
            std::lock_guard<std::mutex> locker(m_lock);
            m_outcome = std::move(outcome);
            m_ended = true;
        }
        m_news->post();
    });
    return true;
}

void PriceRefresh::stop()
{
    // The flag is set before the wake-up, so a transfer that wakes finds it already true. This
    // does not wait: m_running stays true until takeNews has handled the worker's end.
    m_stop.store(true);
    m_transfer.wakeUp();
}

void PriceRefresh::takeNews()
{
    int done = 0, total = 0;
    bool ended = false;
    RefreshOutcome outcome;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        done = m_done;
        total = m_total;
        ended = m_ended;
        // The outcome is moved out once and m_ended cleared, so a later notice cannot announce the
        // same end again.
        if (ended) {
            outcome = std::move(m_outcome);
            m_ended = false;
        }
    }
    // The last progress notice and the end notice may both be handled after the worker ended; the
    // first delivers everything and the second stops here.
    if (!m_running)
        return;
    emit progressed(done, total);
    if (ended) {
        // The worker has at most its last post left to do, so this wait is short. m_running is
        // cleared and m_lock released before finished is emitted, which lets a slot call start()
        // again at once.
        join();
        m_running = false;
        emit finished(outcome);
    }
}

} // namespace mirelo
