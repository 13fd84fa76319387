#pragma once

// PictureLoader: the one service that brings item pictures to the rows. It
// takes jobs (an item's id and picture address) in the order of the list on
// show, fetches the pictures that are not yet in the picture cache, stores
// them there, and hands each picture back decoded to the row size, by id.
//
// Threads: one network thread drives every transfer through one libcurl multi
// handle (up to ConnectionsPerHost connections a host, kept between lists;
// HTTP/2 multiplexing where a server offers it: then that host's transfers
// share its connection, up to MaxTransfersAtOnce in all), and one decoding thread
// decodes the pictures. Results reach the loader's own thread (the GUI
// thread) through queued calls; nothing there ever waits for the network.

#include "client/picture_limits.h"
#include "client/records.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <memory>

namespace mirelo {

class PictureCacheFolder;
class ThreadNotice;

class PictureLoader : public QObject
{
    Q_OBJECT
public:
    static constexpr int ConnectionsPerHost = 6;
    static constexpr int MaxTransfers = 24; // on connections of their own, over every host together
    // Every transfer at once, including those multiplexed on the connection
    // of a host that answered over HTTP/2 (which take none of MaxTransfers):
    // a page's worth, and the bound on the bodies held at once.
    static constexpr int MaxTransfersAtOnce = 40;
    // Pictures of a list found in the cache are decoded at once only up to
    // this place in the list (a page shows forty); the others are announced
    // as stored and decoded when a row asks for them.
    static constexpr int EagerDecodes = 100;

    explicit PictureLoader(PictureCacheFolder &folder, QObject *parent = nullptr);
    ~PictureLoader() override; // stop()

    // For the jobs queued from now on.
    void setLimits(const PictureFetchLimits &limits);
    PictureFetchLimits limits() const;
    void setPictureSize(const QSize &size);
    QSize pictureSize() const;

    // A new list replaces the previous one: the previous list's jobs that have
    // not started are dropped without a notice; these are queued in order.
    void replaceJobs(const QList<PictureJob> &jobs);
    // Appends jobs to the current list.
    void addJobs(const QList<PictureJob> &jobs);
    // A row wants its picture now (decoded from the cache, or fetched when
    // the file is gone): one job at the end of the current list.
    void requestPicture(const PictureJob &job);
    // Drops the id's jobs that have not started and abandons its transfer.
    void cancel(const QString &id);
    // Abandons every transfer, drops every job and waits for both threads;
    // the loader takes no job afterwards. No notice is emitted after it.
    void stop();

    // True when every job taken has had its notice, or was dropped.
    bool isIdle() const;
    // Threads the loader has started (0 before the first job, at most 2).
    int threadCount() const;
    // Jobs waiting for a transfer or the cache, not started yet.
    int queuedJobCount() const;

signals:
    // A job's picture, decoded to the picture size.
    void pictureReady(const QString &id, const QImage &picture);
    // A job that gave no picture: the row keeps its placeholder.
    void pictureFailed(const QString &id);
    // Jobs past EagerDecodes whose pictures are in the cache, not decoded.
    void picturesStored(const QStringList &ids);

private:
    struct Shared;
    void queue(const QList<PictureJob> &jobs, bool replace, bool eager);
    void ensureStarted();
    void runNetwork();
    void runDecoding();
    void deliver(const QString &id, const QImage &picture, bool ok);
    void deliverStored(const QStringList &ids);
    void takeResults();
    void decodeLater(const QString &id, const QByteArray &bytes, bool fromCache, const PictureFetchLimits &limits,
                     const QSize &size);

    PictureCacheFolder &m_folder;
    ThreadNotice *m_resultsWaiting = nullptr; // posted by the loader's threads
    std::unique_ptr<Shared> d;
};

} // namespace mirelo
