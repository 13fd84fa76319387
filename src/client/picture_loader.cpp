#include "client/picture_loader.h"

#include "client/curl_transfer.h"
#include "client/http_fetch.h"
#include "client/jpeg_check.h"
#include "client/picture_cache_folder.h"
#include "client/picture_decoder.h"
#include "client/thread_notice.h"
#include "client/transfer_slots.h"

#include <QFile>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <curl/curl.h>
#include <deque>
#include <list>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace mirelo {

namespace {

using Clock = std::chrono::steady_clock;

// One waiting job, with the bounds and size of the moment it was queued.
struct QueuedJob
{
    PictureJob job;
    PictureFetchLimits limits;
    QSize size;
    quint64 list = 0;
    QString host;          // scheme, host and port of its address
    bool looked = false;   // the cache was looked at once already
    bool eager = true;     // decoded even when it is in the cache
    bool multiplexed = false; // started on its host's HTTP/2 connection
};

struct DecodeJob
{
    QString id;
    QByteArray bytes; // empty: read the cache file
    bool fromCache = false;
    PictureFetchLimits limits;
    QSize size;
};

// What a job ends with, handed to the loader's own thread.
struct Result
{
    QString id;
    QImage picture;
    bool ok = false;
    QStringList stored; // instead: jobs found in the cache, not decoded
};

struct Transfer
{
    QueuedJob queued;
    CURL *easy = nullptr;
    QByteArray body;
    bool tooLarge = false;
    Clock::time_point started;
    Clock::time_point lastActivity;
};

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t n = size * count;
    t->lastActivity = Clock::now();
    if (t->body.size() + qint64(n) > t->queued.limits.maxPictureBytes) {
        // Held here and ended by the loader with its connection: a write
        // error does not always end an HTTP/2 stream, and a host may go on
        // sending on one that was reset.
        t->tooLarge = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    t->body.append(data, qsizetype(n));
    return n;
}

size_t onHeader(char *, size_t size, size_t count, void *user)
{
    static_cast<Transfer *>(user)->lastActivity = Clock::now();
    return size * count;
}

QString hostOf(const QString &address)
{
    const QUrl url(address);
    return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') + QString::number(url.port(-1));
}

// A host that cannot be reached now will not be reached by its next job either.
bool isHostUnreachable(CURLcode code)
{
    return code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT || code == CURLE_COULDNT_RESOLVE_HOST;
}

void SetUp(CURL *easy, Transfer &t, const QByteArray &address)
{
    const PictureFetchLimits &limits = t.queued.limits;
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500 // 7.85.0 replaced the bit masks by lists
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 15L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    // A declared length above the limit is refused before any byte is read;
    // undeclared lengths are counted in onBody.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxPictureBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    if (!limits.certificateFile.isEmpty()) // libcurl keeps its own copy of the name
        curl_easy_setopt(easy, CURLOPT_CAINFO, QFile::encodeName(limits.certificateFile).constData());
    // On a host known to multiplex, wait for its connection rather than open
    // another one for each of the many transfers started at once.
    if (t.queued.multiplexed)
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
}

} // namespace

// Everything the threads share is guarded by one std::mutex (whose order a
// thread checker sees, unlike Qt's own hand-overs).
struct PictureLoader::Shared
{
    mutable std::mutex lock;
    PictureFetchLimits limits;
    QSize size{80, 80};
    std::deque<QueuedJob> queue; // not started, in the list's order
    quint64 list = 0;
    int listed = 0;              // jobs of the current list so far
    QSet<QString> deadHosts;     // of the current list
    QSet<QString> cancelled;     // ids whose transfer is to be abandoned
    qint64 outstanding = 0;      // jobs taken and not yet announced or dropped
    bool stopping = false;
    bool stopped = false;

    std::deque<DecodeJob> decoding;  // for the decoding thread, in order
    std::condition_variable decodeWake;
    std::deque<Result> results;      // for the loader's own thread

    CURLM *multi = nullptr;
    std::thread network;
    std::thread decoder;
};

PictureLoader::PictureLoader(PictureCacheFolder &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , d(std::make_unique<Shared>())
{
    // Results are taken on this object's thread; one notice per result.
    m_resultsWaiting = new ThreadNotice(this);
    connect(m_resultsWaiting, &ThreadNotice::posted, this, &PictureLoader::takeResults);
}

PictureLoader::~PictureLoader()
{
    stop();
}

void PictureLoader::setLimits(const PictureFetchLimits &limits)
{
    std::lock_guard<std::mutex> locker(d->lock);
    d->limits = limits;
}

PictureFetchLimits PictureLoader::limits() const
{
    std::lock_guard<std::mutex> locker(d->lock);
    return d->limits;
}

void PictureLoader::setPictureSize(const QSize &size)
{
    std::lock_guard<std::mutex> locker(d->lock);
    d->size = size;
}

QSize PictureLoader::pictureSize() const
{
    std::lock_guard<std::mutex> locker(d->lock);
    return d->size;
}

void PictureLoader::replaceJobs(const QList<PictureJob> &jobs)
{
    queue(jobs, true, false);
}

void PictureLoader::addJobs(const QList<PictureJob> &jobs)
{
    queue(jobs, false, false);
}

void PictureLoader::requestPicture(const PictureJob &job)
{
    queue({job}, false, true);
}

void PictureLoader::queue(const QList<PictureJob> &jobs, bool replace, bool eager)
{
    std::deque<QueuedJob> dropped;
    {
        std::lock_guard<std::mutex> locker(d->lock);
        if (d->stopping)
            return;
        if (replace) {
            dropped.swap(d->queue);
            d->outstanding -= qint64(dropped.size());
            ++d->list;
            d->listed = 0;
            d->deadHosts.clear();
        }
        for (const PictureJob &job : jobs) {
            const bool decode = eager || d->listed++ < EagerDecodes;
            d->queue.push_back(QueuedJob{job, d->limits, d->size, d->list, QString(), false, decode});
        }
        d->outstanding += jobs.size();
    }
    // The dropped jobs are released outside the lock.
    dropped.clear();
    if (!jobs.isEmpty() || replace) {
        ensureStarted();
        curl_multi_wakeup(d->multi);
    }
}

void PictureLoader::cancel(const QString &id)
{
    std::lock_guard<std::mutex> locker(d->lock);
    if (d->stopping)
        return;
    const auto before = d->queue.size();
    std::erase_if(d->queue, [&](const QueuedJob &q) { return q.job.id == id; });
    d->outstanding -= qint64(before - d->queue.size());
    d->cancelled.insert(id);
    if (d->multi)
        curl_multi_wakeup(d->multi);
}

void PictureLoader::stop()
{
    {
        std::lock_guard<std::mutex> locker(d->lock);
        if (d->stopped)
            return;
        d->stopping = true;
        d->outstanding -= qint64(d->queue.size());
        d->queue.clear();
        if (d->multi)
            curl_multi_wakeup(d->multi);
    }
    d->decodeWake.notify_all();
    if (d->network.joinable())
        d->network.join();
    if (d->decoder.joinable())
        d->decoder.join();
    std::lock_guard<std::mutex> locker(d->lock);
    if (d->multi)
        curl_multi_cleanup(d->multi);
    d->multi = nullptr;
    d->decoding.clear();
    d->results.clear();
    d->stopped = true;
}

bool PictureLoader::isIdle() const
{
    std::lock_guard<std::mutex> locker(d->lock);
    return d->outstanding <= 0;
}

int PictureLoader::queuedJobCount() const
{
    std::lock_guard<std::mutex> locker(d->lock);
    return int(d->queue.size());
}

int PictureLoader::threadCount() const
{
    return (d->network.joinable() ? 1 : 0) + (d->decoder.joinable() ? 1 : 0);
}

void PictureLoader::ensureStarted()
{
    if (d->network.joinable())
        return;
    ensureCurlGlobalInit();
    d->multi = curl_multi_init();
    curl_multi_setopt(d->multi, CURLMOPT_MAX_HOST_CONNECTIONS, long(ConnectionsPerHost));
    curl_multi_setopt(d->multi, CURLMOPT_MAXCONNECTS, long(MaxTransfers));
    curl_multi_setopt(d->multi, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
    d->network = std::thread([this] { runNetwork(); });
    // One decoding thread: pictures come back in the order they were decoded,
    // and a picture that costs more never holds more than one core.
    d->decoder = std::thread([this] { runDecoding(); });
}

// From the loader's threads: the end of one job.
void PictureLoader::deliver(const QString &id, const QImage &picture, bool ok)
{
    {
        std::lock_guard<std::mutex> locker(d->lock);
        if (d->stopping)
            return;
        d->results.push_back(Result{id, picture, ok, {}});
    }
    m_resultsWaiting->post();
}

void PictureLoader::deliverStored(const QStringList &ids)
{
    {
        std::lock_guard<std::mutex> locker(d->lock);
        if (d->stopping)
            return;
        d->results.push_back(Result{QString(), QImage(), false, ids});
    }
    m_resultsWaiting->post();
}

// On the loader's own thread. Notices coalesce, so every waiting result is
// taken; a receiver may delete the loader in its slot, which ends the loop.
void PictureLoader::takeResults()
{
    const QPointer<PictureLoader> alive(this);
    while (alive) {
        Result result;
        {
            std::lock_guard<std::mutex> locker(d->lock);
            if (d->stopping || d->results.empty())
                return;
            result = std::move(d->results.front());
            d->results.pop_front();
            d->outstanding -= result.stored.isEmpty() ? 1 : result.stored.size();
        }
        if (!result.stored.isEmpty())
            emit picturesStored(result.stored);
        else if (result.ok)
            emit pictureReady(result.id, result.picture);
        else
            emit pictureFailed(result.id);
    }
}

void PictureLoader::decodeLater(const QString &id, const QByteArray &bytes, bool fromCache,
                                const PictureFetchLimits &limits, const QSize &size)
{
    {
        std::lock_guard<std::mutex> locker(d->lock);
        d->decoding.push_back(DecodeJob{id, bytes, fromCache, limits, size});
    }
    d->decodeWake.notify_one();
}

void PictureLoader::runDecoding()
{
    for (;;) {
        DecodeJob job;
        {
            std::unique_lock<std::mutex> locker(d->lock);
            d->decodeWake.wait(locker, [this] { return d->stopping || !d->decoding.empty(); });
            if (d->stopping)
                return;
            job = std::move(d->decoding.front());
            d->decoding.pop_front();
        }
        if (job.fromCache && !m_folder.read(job.id, job.limits.maxPictureBytes, job.bytes)) {
            deliver(job.id, QImage(), false);
            continue;
        }
        const QImage picture = decodePicture(job.bytes, job.limits, job.size);
        deliver(job.id, picture, !picture.isNull());
    }
}

void PictureLoader::runNetwork()
{
    CURLM *multi = d->multi;
    std::list<Transfer> active;
    TransferSlots transferSlots(ConnectionsPerHost, MaxTransfers, MaxTransfersAtOnce);
    bool freed = false; // a connection came free: look at the queue again before waiting

    auto finish = [&](std::list<Transfer>::iterator it, bool ok, bool hostUnreachable) {
        Transfer &t = *it;
        freed = true;
        curl_multi_remove_handle(multi, t.easy); // an unfinished transfer's connection is closed
        curl_easy_cleanup(t.easy);
        transferSlots.finished(t.queued.host, t.queued.multiplexed);
        const QueuedJob queued = t.queued;
        QByteArray body = std::move(t.body);
        active.erase(it);

        bool stored = false;
        if (ok) {
            // The received bytes must read as a JPEG of a sane size and a
            // bounded number of scans before they are stored: every reader of
            // the cache decodes what is kept here.
            QSize frame;
            stored = jpegPictureReads(body, queued.limits.maxScans, &frame, queued.limits.maxScanPixels) &&
                     frame.width() <= queued.limits.maxPictureSide &&
                     frame.height() <= queued.limits.maxPictureSide && m_folder.store(queued.job.id, body);
        }
        if (stored) {
            decodeLater(queued.job.id, body, false, queued.limits, queued.size);
            return;
        }
        deliver(queued.job.id, QImage(), false);
        if (!hostUnreachable)
            return;
        // The host's other jobs of this list end here: a dead host costs one deadline.
        std::vector<QString> ended;
        {
            std::lock_guard<std::mutex> locker(d->lock);
            if (queued.list != d->list)
                return;
            d->deadHosts.insert(queued.host);
            for (auto q = d->queue.begin(); q != d->queue.end();) {
                if (q->looked && q->host == queued.host) {
                    ended.push_back(q->job.id);
                    q = d->queue.erase(q);
                } else {
                    ++q;
                }
            }
        }
        for (const QString &id : ended)
            deliver(id, QImage(), false);
    };

    for (;;) {
        std::vector<QueuedJob> starting, cached, refused;
        QStringList stored;
        QSet<QString> cancelled;
        {
            std::lock_guard<std::mutex> locker(d->lock);
            if (d->stopping)
                break;
            cancelled.swap(d->cancelled);
            // In the list's order: a job starts when its host has a free
            // slot (TransferSlots); the cache is looked at once for each job.
            for (auto q = d->queue.begin(); q != d->queue.end();) {
                if (!q->looked) {
                    q->looked = true;
                    q->host = hostOf(q->job.pic_url);
                    if (!isSafeCacheId(q->job.id) || d->deadHosts.contains(q->host)) {
                        refused.push_back(std::move(*q));
                        q = d->queue.erase(q);
                        continue;
                    }
                    if (m_folder.contains(q->job.id)) {
                        if (q->eager)
                            cached.push_back(std::move(*q));
                        else
                            stored.append(q->job.id);
                        q = d->queue.erase(q);
                        continue;
                    }
                }
                if (transferSlots.mayStart(q->host)) {
                    q->multiplexed = transferSlots.start(q->host);
                    starting.push_back(std::move(*q));
                    q = d->queue.erase(q);
                    continue;
                }
                ++q;
            }
        }
        for (QueuedJob &q : refused)
            deliver(q.job.id, QImage(), false);
        if (!stored.isEmpty())
            deliverStored(stored);
        for (QueuedJob &q : cached)
            decodeLater(q.job.id, QByteArray(), true, q.limits, q.size);
        for (auto it = active.begin(); it != active.end();) {
            auto next = std::next(it);
            if (cancelled.contains(it->queued.job.id))
                finish(it, false, false);
            it = next;
        }
        for (QueuedJob &q : starting) {
            // Another job of the list may have stored the same picture meanwhile.
            if (m_folder.contains(q.job.id)) {
                transferSlots.finished(q.host, q.multiplexed);
                decodeLater(q.job.id, QByteArray(), true, q.limits, q.size);
                continue;
            }
            Transfer &t = active.emplace_back();
            t.queued = std::move(q);
            t.easy = curl_easy_init();
            t.started = t.lastActivity = Clock::now();
            if (!t.easy) {
                finish(std::prev(active.end()), false, false);
                continue;
            }
            SetUp(t.easy, t, encodeRequestLine(t.queued.job.pic_url + QStringLiteral("_b.jpg")));
            if (curl_multi_add_handle(multi, t.easy) != CURLM_OK)
                finish(std::prev(active.end()), false, false);
        }

        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg *msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            const CURLcode code = msg->data.result;
            Transfer *done = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char **>(&done));
            long status = 0;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            // The protocol of the host's own answer (not of a redirect's
            // target) decides how many of its transfers may run at once.
            long version = 0;
            long redirects = 0;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_HTTP_VERSION, &version);
            curl_easy_getinfo(msg->easy_handle, CURLINFO_REDIRECT_COUNT, &redirects);
            if (code == CURLE_OK && redirects == 0 && done)
                transferSlots.learn(done->queued.host, version >= CURL_HTTP_VERSION_2_0);
            for (auto it = active.begin(); it != active.end(); ++it) {
                if (&*it == done) {
                    finish(it, code == CURLE_OK && !it->tooLarge && status >= 200 && status < 300,
                           isHostUnreachable(code));
                    break;
                }
            }
        }

        // Transfers past the size bound end in this turn, and their
        // connections with them. Over HTTP/2 the connection carries the
        // host's other transfers too: a host that sends past the bound is
        // taken as one that cannot be reached, its transfers and the list's
        // other jobs on it end.
        std::set<QString> floodingHosts;
        for (const Transfer &t : active) {
            long version = 0;
            if (t.tooLarge && curl_easy_getinfo(t.easy, CURLINFO_HTTP_VERSION, &version) == CURLE_OK &&
                version >= CURL_HTTP_VERSION_2_0)
                floodingHosts.insert(t.queued.host);
        }
        for (auto it = active.begin(); it != active.end();) {
            auto next = std::next(it);
            const bool flooding = floodingHosts.count(it->queued.host) != 0;
            if (it->tooLarge || flooding) {
                curl_easy_setopt(it->easy, CURLOPT_FORBID_REUSE, 1L);
                finish(it, false, flooding);
            }
            it = next;
        }

        // Each transfer's own deadlines: no byte for the stall limit, or not
        // complete within the total limit however the bytes trickle.
        const Clock::time_point now = Clock::now();
        long waitMs = 1000;
        for (auto it = active.begin(); it != active.end();) {
            auto next = std::next(it);
            const PictureFetchLimits &limits = it->queued.limits;
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(now - it->started).count();
            const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - it->lastActivity).count();
            const bool overTotal = limits.totalTimeoutMs > 0 && spent >= limits.totalTimeoutMs;
            const bool stalled = limits.stallTimeoutMs > 0 && quiet >= limits.stallTimeoutMs;
            if (overTotal || stalled) {
                finish(it, false, true);
            } else {
                if (limits.totalTimeoutMs > 0)
                    waitMs = std::min<long>(waitMs, long(limits.totalTimeoutMs - spent) + 1);
                if (limits.stallTimeoutMs > 0)
                    waitMs = std::min<long>(waitMs, long(limits.stallTimeoutMs - quiet) + 1);
            }
            it = next;
        }
        if (freed) {
            freed = false;
            continue;
        }
        curl_multi_poll(multi, nullptr, 0, int(std::max<long>(waitMs, 1)), nullptr);
    }

    // Stopped: every transfer is abandoned and its connection closed.
    for (Transfer &t : active) {
        curl_multi_remove_handle(multi, t.easy);
        curl_easy_cleanup(t.easy);
    }
    active.clear();
}

} // namespace mirelo
