#pragma once

// PriceMemory: the window's price memory. Its file (PriceMemoryFile) is read
// and written on a thread of its own; the GUI thread hands sightings over
// through a queue and never waits for the file. What the rows on show need
// (each item's summary) is kept in memory here, so painting a row asks
// nothing of the file.
//
// Every member is called on the memory's own thread (the GUI thread).

#include "client/thread_notice.h"
#include "common/price_memory_file.h"

#include <QHash>
#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace mirelo {

class PriceMemory : public QObject
{
    Q_OBJECT
public:
    using DayClock = std::function<QDate()>;

    // The file is opened on the memory's thread at once; a file that cannot
    // be used is reported through failed() and leaves the memory empty.
    explicit PriceMemory(const QString &path, QObject *parent = nullptr);
    // Waits for the thread, which finishes what was handed to it first.
    ~PriceMemory() override;
    PriceMemory(const PriceMemory &) = delete;
    PriceMemory &operator=(const PriceMemory &) = delete;

    // Handed to the memory's thread; returns at once. The items' summaries
    // follow through summariesChanged.
    void record(QList<PriceSighting> sightings);
    // The summaries of these items (the favourites listed), without writing.
    void lookUp(QStringList ids);
    void markGone(QStringList ids);
    // Removes the file and starts an empty one; forgotten() follows.
    void forgetAll();

    // What is known of the item, from memory; nullptr when nothing is.
    const PriceSummary *summary(const QString &id) const;

    // The message of the file refused, or empty.
    QString failure() const { return m_failure; }
    QString path() const { return m_path; }

    // Tests fix the day and the bound. Set before anything is handed over.
    void setDayClock(DayClock clock);
    void setRowLimit(qint64 rows);

    // Blocks until everything handed over so far is written and its answers
    // taken (tests and shutdown-free tools).
    void waitUntilIdle();

signals:
    void summariesChanged(const QStringList &ids);
    void failed(const QString &message);
    void forgotten();

private:
    struct Task
    {
        enum class Kind { Open, Record, LookUp, MarkGone, Forget } kind = Kind::Open;
        QList<PriceSighting> sightings;
        QStringList ids;
    };
    struct Result
    {
        QList<PriceSummary> summaries;
        QString failure;
        bool forgotten = false;
    };

    void enqueue(Task task);
    void run(); // the memory's thread
    void takeResults();

    QString m_path;
    QHash<QString, PriceSummary> m_summaries; // the memory's own thread only
    QString m_failure;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Task> m_tasks;
    std::deque<Result> m_results;
    bool m_busy = false;
    bool m_quit = false;
    DayClock m_dayClock;
    qint64 m_rowLimit = PriceMemoryFile::DefaultRowLimit;
    ThreadNotice *m_resultsWaiting = nullptr;
    std::thread m_thread;
};

} // namespace mirelo
