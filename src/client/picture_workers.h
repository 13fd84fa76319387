#pragma once

#include <QList>
#include <QMutex>
#include <QPair>

class PictureWorker;

// PictureWorkers: the register of picture workers, shared by the GUI thread and the
// workers under one lock.
class PictureWorkers
{
public:
    PictureWorkers() = default;
    ~PictureWorkers();
    PictureWorkers(const PictureWorkers &) = delete;
    PictureWorkers &operator=(const PictureWorkers &) = delete;

    void registerWorker(quint64 threadId, PictureWorker *worker);
    void unregisterWorker(quint64 threadId);

    // Takes every entry out under the lock, then (outside it) stops each worker:
    // aborts its transfer and waits for its thread; a never-started worker is
    // released at once with its jobs unrun. Afterwards no registered worker runs.
    void stopWorkers();

    int count() const;
    bool contains(quint64 threadId) const;

private:
    mutable QMutex m_lock;
    QList<QPair<quint64, PictureWorker *>> m_entries;
};
