#pragma once

// PictureCacheFolder: the picture cache folder as the picture loader fills it.
// The folder is opened once and every write, scan, read and removal is made
// relative to that handle, so a folder swapped for a link later leads nowhere;
// a folder that belongs to another user is refused. A file appears under its
// cache name only when complete. The folder is kept within a quota of
// allocated disk blocks and a number of files: when a new file would pass
// either, the oldest of the client's own files go first (names "<digits>.jpg"
// and their temporary names), except the pictures of the page on show. Shared
// by the GUI thread (which names the page's ids) and the loader's threads.

#include <QByteArray>
#include <QHash>
#include <mutex>
#include <QSet>
#include <QString>
#include <map>

namespace mirelo {

class PictureCacheFolder
{
public:
    static constexpr qint64 DefaultQuotaBytes = 256LL * 1024 * 1024;
    static constexpr int DefaultMaxFiles = 20000;

    // folder with trailing "/"; quotaBytes 0 or less: no quota.
    explicit PictureCacheFolder(const QString &folder = QString(), qint64 quotaBytes = DefaultQuotaBytes);
    ~PictureCacheFolder();

    PictureCacheFolder(const PictureCacheFolder &) = delete;
    PictureCacheFolder &operator=(const PictureCacheFolder &) = delete;

    void setFolder(const QString &folder); // closes the handle; the next use opens it again
    QString folder() const;
    // Opens the folder now (it is otherwise opened by its first use): a link in
    // its place, or a folder of another user, is refused. False when it cannot
    // be used; every later store then fails.
    bool open();
    void setQuota(qint64 bytes);
    qint64 quota() const;
    void setMaxFiles(int files);
    int maxFiles() const;

    // The ids whose pictures the page on show uses: their files are never evicted.
    void setShownIds(QSet<QString> ids);

    // Whether something exists under the cache name of id (whatever it is: a
    // cache file is never fetched again once present).
    bool contains(const QString &id);
    // The cache file of id, when it is a regular file of at most maxBytes.
    bool read(const QString &id, qint64 maxBytes, QByteArray &bytes);

    // Writes bytes as the cache file of id, whole or not at all (a temporary
    // name, renamed when complete). False when the id is no safe file name, the
    // folder cannot be used, the file cannot be written, or the quota cannot
    // make room for it.
    bool store(const QString &id, const QByteArray &bytes);

    // Allocated bytes (st_blocks) and number of the client's files in the
    // folder, as counted since the first store under a quota (0 before it).
    qint64 usedBytes() const;
    int fileCount() const;

    // Names the client writes there: "<digits>.jpg" and its temporary names.
    static bool isClientFileName(const QByteArray &name);

private:
    struct Entry
    {
        qint64 bytes = 0;
        qint64 age = 0; // smaller is older
    };

    bool openLocked();
    void closeLocked();
    void scanLocked();
    bool makeRoomLocked(const QString &name, qint64 bytes);
    void forgetLocked(const QString &name);
    void recordLocked(const QString &name, qint64 bytes);

    mutable std::mutex m_lock;
    QString m_folder;
    int m_dir = -1;
    bool m_refused = false; // the folder could not be opened as ours
    qint64 m_quota;
    int m_maxFiles = DefaultMaxFiles;
    qint64 m_blockSize = 4096;
    QSet<QString> m_shownIds; // the page on show; its files are "<id>.jpg"
    bool m_scanned = false;
    QHash<QString, Entry> m_files;      // the client's files by name
    std::map<qint64, QString> m_byAge;  // the same files, oldest first
    qint64 m_used = 0;
    qint64 m_nextAge = 0;
};

} // namespace mirelo
