/*
 * Moves gateway fetches onto one worker thread and hands their answers back. enqueue puts a job in
 * m_queue, runJobs takes it out, fetches and reads it, and leaves the answer in m_delivered for
 * takeAnswers to emit on the client's thread. m_lock guards both queues and the m_running fields,
 * through which the client's thread reaches the job under way. Each job carries its own stop flag:
 * setting it and then calling m_transfer.wakeUp() breaks off a fetch. m_pending has the last word,
 * as an answer whose id is gone from it is dropped.
 */
#include "common/gateway_client.h"

#include <QMetaObject>
#include <QPointer>

namespace mirelo {

GatewayClient::GatewayClient(const FetchOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    // Qt needs both types registered to carry them as signal arguments over a queued connection.
    qRegisterMetaType<ItemPageAnswer>();
    qRegisterMetaType<CategoryAnswer>();
    m_answersWaiting = new ThreadNotice(this);
    connect(m_answersWaiting, &ThreadNotice::posted, this, &GatewayClient::takeAnswers);
    // Started last: runJobs posts to m_answersWaiting, which must exist by then.
    m_thread = std::thread([this] { runJobs(); });
}

GatewayClient::~GatewayClient()
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        // Set under the lock, so the worker cannot test its wait condition, miss the change and
        // then sleep through the notification.
        m_quit = true;
        m_queue.clear();
        if (m_runningStop)
            m_runningStop->store(true);
    }
    m_wake.notify_all();
    m_transfer.wakeUp();
    // The worker uses the members until it returns, so it must have ended before they are
    // destroyed.
    m_thread.join();
    // Answers already posted to this object are discarded with it.
}

GatewayClient::LoadId GatewayClient::loadItemPage(const QString &address)
{
    Job job;
    job.kind = Job::Kind::ItemPage;
    job.address = address;
    return enqueue(std::move(job));
}

GatewayClient::LoadId GatewayClient::loadCategories(const QString &address, const QString &parentId)
{
    Job job;
    job.kind = Job::Kind::Categories;
    job.address = address;
    job.parentId = parentId;
    return enqueue(std::move(job));
}

GatewayClient::LoadId GatewayClient::enqueue(Job job)
{
    // Ids start at 1, which leaves 0 in m_runningId to mean that no job is running.
    job.id = ++m_lastId;
    job.stop = std::make_shared<std::atomic<bool>>(false);
    m_pending.insert(job.id);
    const LoadId id = job.id;
    bool preempt = false;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        if (job.kind == Job::Kind::ItemPage) {
            // A gateway slow to answer the categories must not hold up the
            // page the user is waiting for.
            queueBeforeCategories(std::move(job));
            if (m_runningIsCategories && m_runningStop && !m_runningPreempted) {
                m_runningPreempted = true;
                m_runningStop->store(true);
                preempt = true;
            }
        } else {
            m_queue.push_back(std::move(job));
        }
    }
    m_wake.notify_one();
    if (preempt)
        m_transfer.wakeUp();
    return id;
}

void GatewayClient::queueBeforeCategories(Job job)
{
    // Pages keep their own order: with pages 1 and 2 and category query 3 queued, a new page 4
    // goes in between 2 and 3. A preempted category query put back here lands ahead of the other
    // category queries.
    auto it = m_queue.begin();
    while (it != m_queue.end() && it->kind == Job::Kind::ItemPage)
        ++it;
    m_queue.insert(it, std::move(job));
}

void GatewayClient::cancel(LoadId id)
{
    // Removing the id is enough for an answer already read: the deliver methods will not find it.
    // The rest only saves the worker the fetch.
    if (!m_pending.remove(id))
        return;
    bool wasRunning = false;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
            if (it->id == id) {
                m_queue.erase(it);
                return;
            }
        }
        if (m_runningId == id && m_runningStop) {
            m_runningStop->store(true);
            m_runningPreempted = false; // cancelled: not asked again
            wasRunning = true;
        }
    }
    if (wasRunning)
        m_transfer.wakeUp();
}

void GatewayClient::cancelAll()
{
    m_pending.clear();
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_queue.clear();
        if (m_runningStop)
            m_runningStop->store(true);
        m_runningPreempted = false;
    }
    m_transfer.wakeUp();
}

void GatewayClient::runJobs()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> locker(m_lock);
            m_wake.wait(locker, [this] { return !m_queue.empty() || m_quit; });
            if (m_quit)
                break;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            // Filled in under the same lock as the pop, so cancel finds a job either in the queue
            // or as the running one, never in between.
            m_runningId = job.id;
            m_runningStop = job.stop;
            m_runningIsCategories = job.kind == Job::Kind::Categories;
            m_runningPreempted = false;
        }

        // Fetched without the lock, so that the client's thread can queue and cancel meanwhile.
        if (job.kind == Job::Kind::ItemPage) {
            auto answer = std::make_shared<ItemPageAnswer>(
                fetchItemPage(m_transfer, job.address, m_options, job.stop.get()));
            // A stopped fetch must not be reported as a failed one: for a preempted query that
            // would use up its id before it is asked again.
            if (!job.stop->load()) {
                {
                    std::lock_guard<std::mutex> locker(m_lock);
                    m_delivered.push_back(Answer{job.id, std::move(answer), nullptr});
                }
                m_answersWaiting->post();
            }
        } else {
            auto answer = std::make_shared<CategoryAnswer>(
                fetchCategories(m_transfer, job.address, job.parentId, m_options, job.stop.get()));
            if (!job.stop->load()) {
                {
                    std::lock_guard<std::mutex> locker(m_lock);
                    m_delivered.push_back(Answer{job.id, nullptr, std::move(answer)});
                }
                m_answersWaiting->post();
            }
        }

        std::lock_guard<std::mutex> locker(m_lock);
        if (m_runningPreempted && !m_quit) {
            // Abandoned for a page load: asked again once the pages are out.
            job.stop = std::make_shared<std::atomic<bool>>(false);
            // The job keeps its id, so the caller's LoadId stays good. It needs the new flag
            // because the old one is already true and would stop the second fetch too.
            queueBeforeCategories(std::move(job));
        }
        m_runningId = 0;
        m_runningStop.reset();
        m_runningIsCategories = false;
        m_runningPreempted = false;
    }
    m_transfer.close(); // the connection goes with the thread that used it
}

void GatewayClient::takeAnswers()
{
    // Notices coalesce, so every waiting answer is taken; a receiver may
    // delete this client in its slot, which ends the loop.
    const QPointer<GatewayClient> alive(this);
    while (alive) {
        Answer answer;
        {
            // Held only while an answer is taken out: a slot may call loadItemPage or cancel,
            // which lock the same non-recursive mutex.
            std::lock_guard<std::mutex> locker(m_lock);
            if (m_delivered.empty())
                return;
            answer = std::move(m_delivered.front());
            m_delivered.pop_front();
        }
        if (answer.page)
            deliverItemPage(answer.id, *answer.page);
        else if (answer.categories)
            deliverCategories(answer.id, *answer.categories);
    }
}

void GatewayClient::deliverItemPage(LoadId id, const ItemPageAnswer &answer)
{
    // Removed before the signal, so a slot that asks isLoading() no longer counts this load.
    if (!m_pending.remove(id))
        return; // cancelled after it was read
    emit itemPageLoaded(id, answer);
}

void GatewayClient::deliverCategories(LoadId id, const CategoryAnswer &answer)
{
    // Also drops a second answer: a query preempted just after its answer was put in m_delivered
    // is asked again under the same id.
    if (!m_pending.remove(id))
        return;
    emit categoriesLoaded(id, answer);
}

} // namespace mirelo
