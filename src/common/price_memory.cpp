/*
 * Keeps the price file's work off the GUI thread. Requests become Tasks in a queue; run(), on the
 * worker thread, takes them one at a time in order, applies them to a PriceMemoryFile it alone
 * holds and queues a Result. takeResults() then moves the Results into the hash that summary()
 * reads and emits the signals. One mutex guards both queues, the busy and quit flags, the day
 * clock and the row limit. The hash and the failure text need no lock, since run() does not touch
 * them.
 */
#include "common/price_memory.h"

#include "cipher/exception.h"

#include <QFileInfo>

namespace mirelo {

namespace {

// The summaries kept for the rows: a page, the favourites, a refresh. Past
// this the older ones are dropped; a row shown again asks again.
constexpr qsizetype MaxKeptSummaries = 20000;

} // namespace

PriceMemory::PriceMemory(const QString &path, QObject *parent)
    : QObject(parent), m_path(path), m_dayClock([] { return QDate::currentDate(); })
{
    m_resultsWaiting = new ThreadNotice(this);
    connect(m_resultsWaiting, &ThreadNotice::posted, this, &PriceMemory::takeResults);
    // Queued before the thread exists, so no lock is needed and opening precedes every other task.
    m_tasks.push_back(Task{Task::Kind::Open, {}, {}});
    m_thread = std::thread([this] { run(); });
}

PriceMemory::~PriceMemory()
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        // Set under the lock, or the worker could test it, miss the wake-up and sleep on while
        // join() waits.
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

// run() copies the clock as it takes a task, so a new one applies from the next task taken.
void PriceMemory::setDayClock(DayClock clock)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_dayClock = std::move(clock);
}

void PriceMemory::setRowLimit(qint64 rows)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_rowLimit = rows;
}

void PriceMemory::enqueue(Task task)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void PriceMemory::record(QList<PriceSighting> sightings)
{
    if (sightings.isEmpty())
        return;
    enqueue(Task{Task::Kind::Record, std::move(sightings), {}});
}

void PriceMemory::lookUp(QStringList ids)
{
    if (ids.isEmpty())
        return;
    enqueue(Task{Task::Kind::LookUp, {}, std::move(ids)});
}

void PriceMemory::markGone(QStringList ids)
{
    if (ids.isEmpty())
        return;
    enqueue(Task{Task::Kind::MarkGone, {}, std::move(ids)});
}

void PriceMemory::forgetAll()
{
    enqueue(Task{Task::Kind::Forget, {}, {}});
}

// The pointer goes into the hash, so it holds only until takeResults() next inserts or clears.
const PriceSummary *PriceMemory::summary(const QString &id) const
{
    const auto found = m_summaries.constFind(id);
    return found == m_summaries.constEnd() ? nullptr : &found.value();
}

void PriceMemory::waitUntilIdle()
{
    {
        std::unique_lock<std::mutex> locker(m_lock);
        // An empty queue is not enough: the last task leaves it before its work is done, and
        // m_busy covers that gap.
        m_idle.wait(locker, [this] { return m_tasks.empty() && !m_busy; });
    }
    takeResults();
}

void PriceMemory::run()
{
    PriceMemoryFile file(m_path);
    for (;;) {
        Task task;
        DayClock clock;
        {
            std::unique_lock<std::mutex> locker(m_lock);
            m_wake.wait(locker, [this] { return m_quit || !m_tasks.empty(); });
            if (m_tasks.empty())
                return; // quitting with nothing left to write
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
            m_busy = true;
            clock = m_dayClock;
            file.setRowLimit(m_rowLimit);
        }
        Result result;
        try {
            switch (task.kind) {
            case Task::Kind::Open:
                // Beside the favourites: without their folder nothing is remembered.
                if (QFileInfo(QFileInfo(m_path).path()).isDir())
                    file.open(true);
                break;
            case Task::Kind::Record:
                result.summaries = file.record(task.sightings, clock());
                break;
            case Task::Kind::LookUp:
                result.summaries = file.summaries(task.ids);
                break;
            case Task::Kind::MarkGone:
                file.markGone(task.ids, clock());
                // Read after marking, so the summaries already carry the mark.
                result.summaries = file.summaries(task.ids);
                break;
            case Task::Kind::Forget:
                file.forgetAll();
                file.open(true);
                result.forgotten = true;
                break;
            }
        } catch (const Exception &error) {
            // The memory stays closed until it is forgotten: every later
            // task finds it so and writes nothing.
            file.close();
            result.failure = error.message();
            result.forgotten = task.kind == Task::Kind::Forget;
        }
        const bool deliver = !result.summaries.isEmpty() || !result.failure.isEmpty() || result.forgotten;
        {
            std::lock_guard<std::mutex> locker(m_lock);
            if (deliver)
                m_results.push_back(std::move(result));
            // Cleared in the same locked section that queues the result, so waitUntilIdle() cannot
            // wake between the two.
            m_busy = false;
        }
        m_idle.notify_all();
        if (deliver)
            m_resultsWaiting->post();
    }
}

void PriceMemory::takeResults()
{
    std::deque<Result> results;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        // Taken out in one go so that the signals are emitted unlocked: a slot may call record(),
        // which locks the same mutex.
        results.swap(m_results);
    }
    for (Result &result : results) {
        // A failed forget clears the old summaries too, then sets its failure and emits no
        // forgotten().
        if (result.forgotten) {
            m_summaries.clear();
            m_failure.clear();
        }
        if (!result.failure.isEmpty()) {
            m_failure = result.failure;
            emit failed(result.failure);
        }
        if (result.forgotten && result.failure.isEmpty())
            emit forgotten();
        if (result.summaries.isEmpty())
            continue;
        // Ids already kept count twice here. With 19990 kept and 20 arriving, 20010 passes 20000,
        // so all 19990 go and the 20 stay.
        if (m_summaries.size() + result.summaries.size() > MaxKeptSummaries)
            m_summaries.clear();
        QStringList ids;
        ids.reserve(result.summaries.size());
        for (PriceSummary &summary : result.summaries) {
            ids << summary.id;
            const QString id = summary.id;
            m_summaries.insert(id, std::move(summary));
        }
        emit summariesChanged(ids);
    }
}

} // namespace mirelo
