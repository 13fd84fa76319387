#pragma once

#include <QList>
#include <QMutex>
#include <QPair>

class TImgDown;

// WorkerList: the register of picture workers, shared by the GUI thread and the
// workers under one lock.
class WorkerList
{
public:
    WorkerList() = default;
    ~WorkerList();
    WorkerList(const WorkerList &) = delete;
    WorkerList &operator=(const WorkerList &) = delete;

    void RegisterWorker(quint64 threadId, TImgDown *worker);
    void UnregisterWorker(quint64 threadId);

    // Takes every entry out under the lock, then (outside it) stops each worker:
    // aborts its transfer and waits for its thread; a never-started worker is
    // released at once with its jobs unrun. Afterwards no registered worker runs.
    void StopWorkers();

    int count() const;
    bool contains(quint64 threadId) const;

private:
    mutable QMutex m_lock;
    QList<QPair<quint64, TImgDown *>> m_entries;
};
