#include "uDownimg.h"

#include "curl_transfer.h"
#include "http_fetch.h"
#include "worker_list.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryFile>
#include <cstdio>

namespace {

std::atomic<quint64> g_nextThreadId{1};

// The JPEG reader's test of the received bytes: the stream must start as a
// JPEG and its header (markers, frame size) must read, which is what loading a
// JPEG picture object does; the pixels are decoded by the row that shows the
// picture. A full decode here cost more than the transfer itself.
bool ReadsAsJpeg(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer, "jpeg");
    reader.setDecideFormatFromContent(false);
    return reader.canRead() && reader.size().isValid();
}

// Written under a temporary name beside the final one and renamed when
// complete: a reader never finds a partial picture under the cache name, and
// of two workers writing the same picture the last rename wins. No fsync: a
// cache file needs to be whole, not durable, and syncing cost a disk flush per
// picture.
bool WriteCacheFile(const QString &path, const QByteArray &bytes)
{
    QTemporaryFile file(path + QStringLiteral(".XXXXXX.part"));
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    file.close();
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false; // the temporary is removed with `file`
    file.setAutoRemove(false);
    return true;
}

} // namespace

bool IsSafeCacheId(const QString &id)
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

QString PictureCacheFile(const QString &tempPath, const QString &id)
{
    if (!IsSafeCacheId(id))
        return QString();
    return tempPath + id + QStringLiteral(".jpg");
}

TImgDown::TImgDown(const QString &tempPath, WorkerList *workers, PictureFetchLimits limits)
    : m_tempPath(tempPath)
    , m_workers(workers)
    , m_limits(limits)
    , m_threadId(g_nextThreadId.fetch_add(1))
    , m_transfer(new CurlTransfer)
{
    // A worker that ends on its own releases itself (see worker_list.cpp).
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TImgDown::~TImgDown()
{
    // Normally the thread has ended (or never ran) by now; never release what a
    // running thread still uses.
    if (isRunning()) {
        RequestStop();
        wait();
    }
    delete m_transfer;
}

void TImgDown::AddJob(const TDownPic &job)
{
    m_jobs.append(job);
}

void TImgDown::Start()
{
    m_started = true;
    start();
}

void TImgDown::RequestStop()
{
    m_stopRequested = true;
    m_transfer->wakeUp();
}

bool TImgDown::fetchInto(const QString &address, QByteArray &buffer)
{
    TransferLimits limits;
    limits.connectTimeoutMs = m_limits.connectTimeoutMs;
    limits.stallTimeoutMs = m_limits.stallTimeoutMs;
    limits.maxBodyBytes = m_limits.maxPictureBytes;
    limits.maxRedirects = 15;
    const TransferResult r = m_transfer->get(EncodeRequestLine(address), limits, buffer, &m_stopRequested);
    return r.ok && r.status >= 200 && r.status < 300;
}

void TImgDown::run()
{
    QByteArray buffer;
    while (!m_jobs.isEmpty() && !m_stopRequested.load()) {
        const TDownPic job = m_jobs.takeFirst();
        const QString path = PictureCacheFile(m_tempPath, job.id);
        if (path.isEmpty())
            continue; // an id that cannot be a file name gets no picture, the others go on

        if (!QFile::exists(path)) {
            buffer.clear();
            if (!fetchInto(job.pic_url + QStringLiteral("_b.jpg"), buffer))
                break;
            if (!ReadsAsJpeg(buffer) || !WriteCacheFile(path, buffer))
                break;
        }
        emit pictureReady(job.id);
    }
    m_jobs.clear();
    m_transfer->close();
    if (m_workers)
        m_workers->UnregisterWorker(m_threadId);
}
