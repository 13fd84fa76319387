#include "picture_worker.h"

#include "curl_transfer.h"
#include "http_fetch.h"
#include "jpeg_check.h"
#include "picture_cache_folder.h"
#include "picture_workers.h"
#include "write_all.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<quint64> g_nextThreadId{1};
std::atomic<quint64> g_nextPartFile{1};

} // namespace

// Written under a temporary name beside the final one and renamed when
// complete: a reader never finds a partial picture under the cache name, and
// of two workers writing the same picture the last rename wins. The temporary
// name holds the process id and a counter, so no two writers share one; a name
// left behind by an earlier process with the same id is passed over. No
// fsync: a cache file needs to be whole, not durable. Plain system calls: the
// file classes cost more than the write itself for a picture of a few KB.
bool writeCacheFile(const QByteArray &path, const QByteArray &bytes)
{
    const QByteArray prefix = path + '.' + QByteArray::number(qint64(::getpid())) + '-';
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray part = prefix + QByteArray::number(g_nextPartFile.fetch_add(1)) + ".part";
        const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool written = writeAll(fd, bytes);
        const bool closed = ::close(fd) == 0;
        if (written && closed && ::rename(part.constData(), path.constData()) == 0)
            return true;
        ::unlink(part.constData());
        return false;
    }
    return false;
}

bool isSafeCacheId(const QString &id)
{
    // The id becomes part of a file name: only plain characters, so that no id
    // can reach outside the cache folder or name a hidden or special file.
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                           u == '-' || u == '_';
        if (!plain)
            return false;
    }
    return true;
}

QString pictureCacheFile(const QString &tempPath, const QString &id)
{
    if (!isSafeCacheId(id))
        return QString();
    return tempPath + id + QStringLiteral(".jpg");
}

PictureWorker::PictureWorker(const QString &tempPath, PictureWorkers *workers, PictureFetchLimits limits)
    : m_tempPath(tempPath)
    , m_workers(workers)
    , m_limits(limits)
    , m_threadId(g_nextThreadId.fetch_add(1))
    , m_transfer(new CurlTransfer)
{
    // A worker that ends on its own releases itself (see picture_workers.cpp).
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    // The last thing the worker thread does with this object: after run()
    // and after Qt has posted the deleteLater above (connected first, so
    // called first). See ~PictureWorker.
    connect(
        this, &QThread::finished, this, [this] { m_threadDone.store(true, std::memory_order_release); },
        Qt::DirectConnection);
}

PictureWorker::~PictureWorker()
{
    // Normally the thread has ended (or never ran) by now; never release what a
    // running thread still uses.
    if (isRunning())
        requestStop();
    // Returns at once for a thread that never ran or has ended; otherwise once
    // the thread has left QThread's own end, which may still be running when
    // the deleteLater it posted is handled.
    wait();
    // The deleting thread knows that the worker thread is done with this
    // object through QThread::wait() or the queued deleteLater, both ordered
    // by Qt's own locks, which a thread checker cannot see into when Qt is
    // not built for it. This acquire pairs with the release in the finished
    // slot of the constructor and states that order in our own code. Its
    // value is not needed: a worker that never ran has nothing to hand over.
    (void)m_threadDone.load(std::memory_order_acquire);
    delete m_transfer;
}

void PictureWorker::addJob(const PictureJob &job)
{
    m_jobs.append(job);
}

void PictureWorker::useCacheFolder(PictureCacheFolder *folder)
{
    m_cacheFolder = folder;
}

void PictureWorker::startJobs()
{
    m_started = true;
    start();
}

void PictureWorker::requestStop()
{
    m_stopRequested = true;
    m_transfer->wakeUp();
}

bool PictureWorker::fetchInto(const QString &address, QByteArray &buffer)
{
    TransferLimits limits;
    limits.connectTimeoutMs = m_limits.connectTimeoutMs;
    limits.stallTimeoutMs = m_limits.stallTimeoutMs;
    limits.totalTimeoutMs = m_limits.totalTimeoutMs;
    limits.maxBodyBytes = m_limits.maxPictureBytes;
    limits.maxRedirects = 15;
    const TransferResult r = m_transfer->get(encodeRequestLine(address), limits, buffer, &m_stopRequested);
    return r.ok && r.status >= 200 && r.status < 300;
}

void PictureWorker::run()
{
    QByteArray buffer;
    while (!m_jobs.isEmpty() && !m_stopRequested.load()) {
        const PictureJob job = m_jobs.takeFirst();
        const QString path = pictureCacheFile(m_tempPath, job.id);
        if (path.isEmpty())
            continue; // an id that cannot be a file name gets no picture, the others go on

        const QByteArray file = QFile::encodeName(path);
        if (::access(file.constData(), F_OK) != 0) {
            // The received bytes must read as a JPEG of a sane size before they
            // are stored: every reader of the cache decodes what is kept here.
            if (!fetchInto(job.pic_url + QStringLiteral("_b.jpg"), buffer))
                break;
            QSize frame;
            if (!jpegHeaderReads(buffer, &frame) || frame.width() > m_limits.maxPictureSide ||
                frame.height() > m_limits.maxPictureSide)
                break;
            if (!(m_cacheFolder ? m_cacheFolder->store(job.id, buffer) : writeCacheFile(file, buffer)))
                break;
        }
        emit pictureReady(job.id);
    }
    m_jobs.clear();
    m_transfer->close();
    if (m_workers)
        m_workers->unregisterWorker(m_threadId);
}
