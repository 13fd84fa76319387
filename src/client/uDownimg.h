#pragma once

// TImgDown: one picture worker thread. It fetches its jobs' pictures one after
// another into the picture cache and announces each finished file by id.

#include "records.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>
#include <atomic>

class WorkerList;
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
QString PictureCacheFile(const QString &tempPath, const QString &id);
bool IsSafeCacheId(const QString &id);

// Writes bytes to path whole or not at all: under a temporary name beside it,
// renamed when complete.
bool WriteCacheFile(const QByteArray &path, const QByteArray &bytes);

class TImgDown : public QThread
{
    Q_OBJECT
public:
    // Made suspended: nothing runs until Start(). The register is only used for
    // the worker's own UnregisterWorker at its end.
    TImgDown(const QString &tempPath, WorkerList *workers, PictureFetchLimits limits = {});
    ~TImgDown() override;

    quint64 ThreadId() const { return m_threadId; }
    void AddJob(const TDownPic &job); // only before Start()
    // Files are stored through this folder and its quota (only before Start();
    // without one they are written straight, with no quota).
    void UseCacheFolder(PictureCacheFolder *folder);
    void Start();
    bool WasStarted() const { return m_started.load(); }

    // From another thread: no further job starts and the transfer in progress is aborted.
    void RequestStop();
    bool StopRequested() const { return m_stopRequested.load(); }

signals:
    // Emitted on the worker thread; connect with a queued connection.
    void pictureReady(const QString &id);

protected:
    void run() override; // RunJobs

private:
    bool fetchInto(const QString &address, QByteArray &buffer);

    QString m_tempPath;
    WorkerList *m_workers;
    PictureFetchLimits m_limits;
    QList<TDownPic> m_jobs;
    quint64 m_threadId;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_stopRequested{false};
    // Set (release) by the worker thread as its last act of ours, read
    // (acquire) by the destructor: see the constructor and ~TImgDown.
    std::atomic<bool> m_threadDone{false};
    CurlTransfer *m_transfer = nullptr; // one HTTP connection slot, kept alive across the worker's jobs
    PictureCacheFolder *m_cacheFolder = nullptr; // not owned
};
