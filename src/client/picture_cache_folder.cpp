#include "client/picture_cache_folder.h"

#include "client/read_bounded.h"

#include "client/picture_limits.h"
#include "client/write_all.h"

#include <QFile>
#include <algorithm>
#include <string_view>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace mirelo {

namespace {

std::atomic<quint64> g_nextPartFile{1};

bool allDigits(const char *from, const char *to)
{
    if (from == to)
        return false;
    for (const char *c = from; c != to; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    return true;
}

qint64 allocatedBytes(const struct stat &status)
{
    return qint64(status.st_blocks) * 512;
}

} // namespace

PictureCacheFolder::PictureCacheFolder(const QString &folder, qint64 quotaBytes)
    : m_folder(folder)
    , m_quota(quotaBytes)
{
}

PictureCacheFolder::~PictureCacheFolder()
{
    closeLocked();
}

bool PictureCacheFolder::isClientFileName(const QByteArray &name)
{
    // "<digits>.jpg" or "<digits>.jpg.<digits>-<digits>.part"
    const char *begin = name.constData();
    const char *end = begin + name.size();
    const char *dot = std::find(begin, end, '.');
    if (!allDigits(begin, dot) || end - dot < 4 || std::string_view(dot, 4) != ".jpg")
        return false;
    const char *rest = dot + 4;
    if (rest == end)
        return true;
    if (*rest != '.' || end - rest < 6 || std::string_view(end - 5, 5) != ".part")
        return false;
    const char *numbers = rest + 1;
    const char *numbersEnd = end - 5;
    const char *dash = std::find(numbers, numbersEnd, '-');
    return dash != numbersEnd && allDigits(numbers, dash) && allDigits(dash + 1, numbersEnd);
}

void PictureCacheFolder::setFolder(const QString &folder)
{
    std::lock_guard<std::mutex> locker(m_lock);
    closeLocked();
    m_folder = folder;
    m_refused = false;
    m_scanned = false;
}

QString PictureCacheFolder::folder() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_folder;
}

bool PictureCacheFolder::open()
{
    std::lock_guard<std::mutex> locker(m_lock);
    return openLocked();
}

// The last component is never followed; a folder of another user is not ours
// to fill or empty.
bool PictureCacheFolder::openLocked()
{
    if (m_dir >= 0)
        return true;
    if (m_refused || m_folder.isEmpty())
        return false;
    // Without its trailing "/": a path ending in one is resolved through a
    // link whatever O_NOFOLLOW says.
    QByteArray path = QFile::encodeName(m_folder);
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const int dir = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return false; // not there yet: a later use tries again
    struct stat status;
    if (::fstat(dir, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        ::close(dir);
        m_refused = true;
        return false;
    }
    m_blockSize = status.st_blksize > 0 ? qint64(status.st_blksize) : 4096;
    m_dir = dir;
    return true;
}

void PictureCacheFolder::closeLocked()
{
    if (m_dir >= 0)
        ::close(m_dir);
    m_dir = -1;
}

void PictureCacheFolder::setQuota(qint64 bytes)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_quota = bytes;
}

qint64 PictureCacheFolder::quota() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_quota;
}

void PictureCacheFolder::setMaxFiles(int files)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_maxFiles = files;
}

int PictureCacheFolder::maxFiles() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_maxFiles;
}

void PictureCacheFolder::setShownIds(QSet<QString> ids)
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_shownIds.swap(ids);
    // The previous set is freed after the lock is let go.
}

qint64 PictureCacheFolder::usedBytes() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_used;
}

int PictureCacheFolder::fileCount() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return int(m_files.size());
}

bool PictureCacheFolder::contains(const QString &id)
{
    if (!isSafeCacheId(id))
        return false;
    std::lock_guard<std::mutex> locker(m_lock);
    if (!openLocked())
        return false;
    const QByteArray name = QFile::encodeName(id) + ".jpg";
    struct stat status;
    return ::fstatat(m_dir, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool PictureCacheFolder::read(const QString &id, qint64 maxBytes, QByteArray &bytes)
{
    if (!isSafeCacheId(id))
        return false;
    int fd = -1;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        if (!openLocked())
            return false;
        const QByteArray name = QFile::encodeName(id) + ".jpg";
        fd = ::openat(m_dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    }
    return readBoundedAndClose(fd, maxBytes, bytes);
}

// Written under a temporary name beside the final one and renamed when
// complete: a reader never finds a partial picture under the cache name, and
// of two writers of the same picture the last rename wins. The temporary name
// holds the process id and a counter, so no two writers share one. No fsync:
// a cache file needs to be whole, not durable.
bool PictureCacheFolder::store(const QString &id, const QByteArray &bytes)
{
    if (!isSafeCacheId(id))
        return false;
    std::lock_guard<std::mutex> locker(m_lock);
    if (!openLocked())
        return false;
    const QString name = id + QStringLiteral(".jpg");
    const QByteArray finalName = QFile::encodeName(name);
    const bool counted = m_quota > 0;
    if (counted) {
        // One writer at a time: the room made is the room used.
        if (!m_scanned)
            scanLocked();
        const qint64 estimate = (qint64(bytes.size()) + m_blockSize - 1) / m_blockSize * m_blockSize;
        if (!makeRoomLocked(name, estimate))
            return false;
    }
    const QByteArray prefix = finalName + '.' + QByteArray::number(qint64(::getpid())) + '-';
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray part = prefix + QByteArray::number(g_nextPartFile.fetch_add(1)) + ".part";
        const int fd = ::openat(m_dir, part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        struct stat status;
        const bool written = writeAll(fd, bytes);
        const bool measured = written && ::fstat(fd, &status) == 0;
        const bool closed = ::close(fd) == 0;
        if (measured && closed && ::renameat(m_dir, part.constData(), m_dir, finalName.constData()) == 0) {
            if (counted && isClientFileName(finalName))
                recordLocked(name, allocatedBytes(status));
            return true;
        }
        ::unlinkat(m_dir, part.constData(), 0);
        return false;
    }
    return false;
}

// The client's regular files only, by their own status: a link or a file of
// another name is neither counted nor ever removed. Oldest by modification
// time first.
void PictureCacheFolder::scanLocked()
{
    m_files.clear();
    m_byAge.clear();
    m_used = 0;
    m_nextAge = 0;
    m_scanned = true;

    struct Found
    {
        QString name;
        qint64 bytes;
        qint64 modifiedNs;
    };
    std::vector<Found> found;
    const int listing = ::dup(m_dir);
    if (listing < 0)
        return;
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!isClientFileName(name))
            continue;
        struct stat status;
        if (::fstatat(m_dir, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        found.push_back({QFile::decodeName(name), allocatedBytes(status),
                         qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec});
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return a.modifiedNs != b.modifiedNs ? a.modifiedNs < b.modifiedNs : a.name < b.name;
    });
    for (const Found &file : found)
        recordLocked(file.name, file.bytes);
}

bool PictureCacheFolder::makeRoomLocked(const QString &name, qint64 bytes)
{
    // A file stored again under its own name replaces itself.
    const bool replaces = m_files.contains(name);
    const qint64 replaced = replaces ? m_files.value(name).bytes : 0;
    qint64 excess = m_used - replaced + bytes - m_quota;
    qint64 extraFiles = qint64(m_files.size()) + (replaces ? 0 : 1) - qint64(m_maxFiles);
    if (excess <= 0 && extraFiles <= 0)
        return true;
    // The shown ids become file names here, once per store that needs room,
    // not each time a page is shown.
    QSet<QString> shownNames;
    shownNames.reserve(m_shownIds.size());
    for (const QString &id : std::as_const(m_shownIds))
        shownNames.insert(id + QStringLiteral(".jpg"));
    auto evictable = [&](const QString &candidate) {
        return candidate != name && !shownNames.contains(candidate); // never a picture on show
    };
    // Nothing goes unless enough can go.
    qint64 freeable = 0;
    qint64 freeableFiles = 0;
    for (const auto &[age, candidate] : m_byAge) {
        if (evictable(candidate)) {
            freeable += m_files.value(candidate).bytes;
            ++freeableFiles;
        }
    }
    if (freeable < excess || freeableFiles < extraFiles)
        return false;
    for (auto it = m_byAge.begin(); (excess > 0 || extraFiles > 0) && it != m_byAge.end();) {
        const QString candidate = it->second;
        ++it;
        if (!evictable(candidate))
            continue;
        excess -= m_files.value(candidate).bytes;
        --extraFiles;
        // Relative to the folder's handle; unlinkat never follows a link in
        // the last component, and a file gone already is simply forgotten.
        ::unlinkat(m_dir, QFile::encodeName(candidate).constData(), 0);
        forgetLocked(candidate);
    }
    return true;
}

void PictureCacheFolder::forgetLocked(const QString &name)
{
    const auto found = m_files.constFind(name);
    if (found == m_files.constEnd())
        return;
    m_used -= found->bytes;
    m_byAge.erase(found->age);
    m_files.erase(found);
}

void PictureCacheFolder::recordLocked(const QString &name, qint64 bytes)
{
    forgetLocked(name);
    const Entry entry{bytes, m_nextAge++};
    m_files.insert(name, entry);
    m_byAge.emplace(entry.age, name);
    m_used += bytes;
}

} // namespace mirelo
