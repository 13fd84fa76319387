#include "picture_workers.h"

#include "picture_worker.h"

// Ownership of workers:
//  - A worker that reaches its end on its own unregisters itself and is deleted
//    through finished -> deleteLater on the thread that made it (that thread
//    needs a running event loop).
//  - A worker taken out by stopWorkers is deleted by stopWorkers, after its
//    thread has ended; the queued deleteLater of a deleted object is dropped by Qt.
//  - A worker that was never started is deleted by stopWorkers at once.
// So no worker is leaked and none is deleted while its thread runs. stopWorkers
// must run on the thread that made the workers (the GUI thread).

PictureWorkers::~PictureWorkers()
{
    stopWorkers();
}

void PictureWorkers::registerWorker(quint64 threadId, PictureWorker *worker)
{
    QMutexLocker locker(&m_lock);
    m_entries.append(qMakePair(threadId, worker));
}

void PictureWorkers::unregisterWorker(quint64 threadId)
{
    QMutexLocker locker(&m_lock);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).first == threadId) {
            m_entries.removeAt(i);
            return;
        }
    }
}

void PictureWorkers::stopWorkers()
{
    QList<QPair<quint64, PictureWorker *>> taken;
    {
        QMutexLocker locker(&m_lock);
        taken.swap(m_entries);
    }
    // Ask all of them first, so the transfers are aborted together rather than
    // one wait after another.
    for (const auto &entry : std::as_const(taken))
        entry.second->requestStop();
    for (const auto &entry : std::as_const(taken)) {
        PictureWorker *worker = entry.second;
        if (worker->wasStarted())
            worker->wait();
        delete worker; // a never-started worker goes at once, its jobs unrun
    }
}

int PictureWorkers::count() const
{
    QMutexLocker locker(&m_lock);
    return int(m_entries.size());
}

bool PictureWorkers::contains(quint64 threadId) const
{
    QMutexLocker locker(&m_lock);
    for (const auto &entry : m_entries) {
        if (entry.first == threadId)
            return true;
    }
    return false;
}
