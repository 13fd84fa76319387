#pragma once

// GatewayClient: page loads and category queries fetched and read off the
// thread that asks for them. One worker thread takes the loads in the order
// they were asked for, so the gateway sees the requests in that order, and
// keeps the gateway's connection between them; except that a page load never
// waits behind a category query: it goes before the queued ones, and a
// running one is abandoned and asked again right after it. Each answer comes back on the
// client's own thread (the GUI thread) as a signal; applying it to the stores
// and lists is left to the receiver (applyItemPage, applyCategories).
//
// Every load has an id. A load that is cancelled, or still running when the
// client is destroyed, never delivers its answer; its transfer is abandoned
// at once instead of waiting out the fetch bounds.
//
// Every member is called on the client's own thread.

#include "client/curl_transfer.h"
#include "client/http_fetch.h"
#include "common/page_answers.h"

#include "client/thread_notice.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace mirelo {

class GatewayClient : public QObject
{
    Q_OBJECT
public:
    using LoadId = quint64;

    explicit GatewayClient(const FetchOptions &options = {}, QObject *parent = nullptr);
    // Cancels every load and waits for the worker, which abandons a running
    // transfer at once.
    ~GatewayClient() override;

    GatewayClient(const GatewayClient &) = delete;
    GatewayClient &operator=(const GatewayClient &) = delete;

    // Queues the load of an already built request; the answer comes as
    // itemPageLoaded / categoriesLoaded with the returned id.
    LoadId loadItemPage(const QString &address);
    LoadId loadCategories(const QString &address, const QString &parentId);

    // The load's answer is never delivered, also when it has already been read
    // and waits in the event queue; a queued load is never sent, a running
    // transfer is abandoned. Unknown or delivered ids are ignored.
    void cancel(LoadId id);
    void cancelAll();

    // Some load has been asked for whose answer is neither delivered nor cancelled.
    bool isLoading() const { return !m_pending.isEmpty(); }
    bool isPending(LoadId id) const { return m_pending.contains(id); }

signals:
    void itemPageLoaded(quint64 loadId, const ItemPageAnswer &answer);
    void categoriesLoaded(quint64 loadId, const CategoryAnswer &answer);

private:
    struct Job
    {
        enum class Kind { ItemPage, Categories } kind = Kind::ItemPage;
        LoadId id = 0;
        QString address;
        QString parentId;
        std::shared_ptr<std::atomic<bool>> stop;
    };

    LoadId enqueue(Job job);
    void queueBeforeCategories(Job job); // under m_lock
    void runJobs(); // the worker thread
    void takeAnswers(); // the client's thread
    void deliverItemPage(LoadId id, const ItemPageAnswer &answer);
    void deliverCategories(LoadId id, const CategoryAnswer &answer);

    // An answer read by the worker, on its way to the client's thread.
    struct Answer
    {
        LoadId id = 0;
        std::shared_ptr<ItemPageAnswer> page;        // set for an item page
        std::shared_ptr<CategoryAnswer> categories;  // set for categories
    };

    const FetchOptions m_options;
    LoadId m_lastId = 0;
    QSet<LoadId> m_pending; // the client's thread only

    // Shared with the worker thread, under m_lock. Standard primitives, so
    // that ThreadSanitizer sees the hand-overs (our Qt is not instrumented).
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    // Answers go through here rather than inside a queued call: the lock and
    // the notice make the hand-over visible to ThreadSanitizer.
    std::deque<Answer> m_delivered;
    ThreadNotice *m_answersWaiting = nullptr; // posted by the worker, on the client's thread
    LoadId m_runningId = 0;
    std::shared_ptr<std::atomic<bool>> m_runningStop;
    bool m_runningIsCategories = false;
    bool m_runningPreempted = false; // a category query to ask again after the pages
    bool m_quit = false;

    CurlTransfer m_transfer; // used by the worker; woken from here
    std::thread m_thread;
};

} // namespace mirelo
