#pragma once

// PictureWorker: one picture worker thread. It fetches its jobs' pictures one after
// another into the picture cache and announces each finished file by id.

#include "records.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>
#include <atomic>

class PictureWorkers;
class CurlTransfer;
class PictureCacheFolder;

// Bounds of one item picture (the platform's are 310 x 310, tens of KB).
struct PictureFetchLimits
{
    long connectTimeoutMs = 15000;
    long stallTimeoutMs = 30000;
    long totalTimeoutMs = 30000; // the whole picture, however slowly it arrives
    qint64 maxPictureBytes = 1024 * 1024;
    int maxPictureSide = 2000; // a header claiming a wider or taller frame is refused
};

// The cache file of an item: tempPath + id + ".jpg". Empty when the id is not
// safe as a file name (only ASCII letters, digits, "-" and "_" are accepted).
QString pictureCacheFile(const QString &tempPath, const QString &id);
bool isSafeCacheId(const QString &id);

// Writes bytes to path whole or not at all: under a temporary name beside it,
// renamed when complete.
bool writeCacheFile(const QByteArray &path, const QByteArray &bytes);

class PictureWorker : public QThread
{
    Q_OBJECT
public:
    // Made suspended: nothing runs until startJobs(). The register is only used for
    // the worker's own unregisterWorker at its end.
    PictureWorker(const QString &tempPath, PictureWorkers *workers, PictureFetchLimits limits = {});
    ~PictureWorker() override;

    quint64 threadId() const { return m_threadId; }
    void addJob(const PictureJob &job); // only before startJobs()
    // Files are stored through this folder and its quota (only before startJobs();
    // without one they are written straight, with no quota).
    void useCacheFolder(PictureCacheFolder *folder);
    void startJobs();
    bool wasStarted() const { return m_started.load(); }

    // From another thread: no further job starts and the transfer in progress is aborted.
    void requestStop();
    bool stopRequested() const { return m_stopRequested.load(); }

signals:
    // Emitted on the worker thread; connect with a queued connection.
    void pictureReady(const QString &id);

protected:
    void run() override; // RunJobs

private:
    bool fetchInto(const QString &address, QByteArray &buffer);

    QString m_tempPath;
    PictureWorkers *m_workers;
    PictureFetchLimits m_limits;
    QList<PictureJob> m_jobs;
    quint64 m_threadId;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_stopRequested{false};
    // Set (release) by the worker thread as its last act of ours, read
    // (acquire) by the destructor: see the constructor and ~PictureWorker.
    std::atomic<bool> m_threadDone{false};
    CurlTransfer *m_transfer = nullptr; // one HTTP connection slot, kept alive across the worker's jobs
    PictureCacheFolder *m_cacheFolder = nullptr; // not owned
};
