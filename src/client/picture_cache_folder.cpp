#include "picture_cache_folder.h"

#include "picture_worker.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

PictureCacheFolder::PictureCacheFolder(const QString &folder, qint64 quotaBytes)
    : m_folder(folder)
    , m_quota(quotaBytes)
{
}

void PictureCacheFolder::setFolder(const QString &folder)
{
    QMutexLocker locker(&m_lock);
    m_folder = folder;
    m_scanned = false;
}

QString PictureCacheFolder::folder() const
{
    QMutexLocker locker(&m_lock);
    return m_folder;
}

void PictureCacheFolder::setQuota(qint64 bytes)
{
    QMutexLocker locker(&m_lock);
    m_quota = bytes;
}

qint64 PictureCacheFolder::quota() const
{
    QMutexLocker locker(&m_lock);
    return m_quota;
}

void PictureCacheFolder::setShownIds(QSet<QString> ids)
{
    QMutexLocker locker(&m_lock);
    m_shownIds.swap(ids);
    // The previous set is freed after the lock is let go.
}

qint64 PictureCacheFolder::usedBytes() const
{
    QMutexLocker locker(&m_lock);
    return m_used;
}

bool PictureCacheFolder::store(const QString &id, const QByteArray &bytes)
{
    QMutexLocker locker(&m_lock);
    const QString path = pictureCacheFile(m_folder, id);
    if (path.isEmpty())
        return false;
    if (m_quota <= 0)
        return writeCacheFile(QFile::encodeName(path), bytes);

    // One writer at a time: the room made is the room used.
    if (!m_scanned)
        scanLocked();
    const QString name = path.mid(m_folder.size());
    if (!makeRoomLocked(name, bytes.size()))
        return false;
    if (!writeCacheFile(QFile::encodeName(path), bytes))
        return false;
    recordLocked(name, bytes.size());
    return true;
}

// Regular files only, by their own status: a symlink is neither counted nor
// ever followed or removed through. The oldest by modification time first.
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
    DIR *dir = ::opendir(QFile::encodeName(m_folder).constData());
    if (!dir)
        return;
    const int fd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        struct stat status;
        if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        found.push_back({QFile::decodeName(entry->d_name), qint64(status.st_size),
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
    const qint64 replaced = m_files.contains(name) ? m_files.value(name).bytes : 0;
    qint64 excess = m_used - replaced + bytes - m_quota;
    if (excess <= 0)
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
    for (const auto &[age, candidate] : m_byAge) {
        if (evictable(candidate))
            freeable += m_files.value(candidate).bytes;
    }
    if (freeable < excess)
        return false;
    for (auto it = m_byAge.begin(); excess > 0 && it != m_byAge.end();) {
        const QString candidate = it->second;
        ++it;
        if (!evictable(candidate))
            continue;
        excess -= m_files.value(candidate).bytes;
        // unlink never follows a symlink in the last component; a file gone
        // already is simply forgotten.
        ::unlink(QFile::encodeName(m_folder + candidate).constData());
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
