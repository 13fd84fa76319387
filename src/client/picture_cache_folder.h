#pragma once

// PictureCacheFolder: the picture cache folder as the picture workers fill it.
// A file appears under its cache name only when complete, and the folder is
// kept within a quota: when a new file would pass it, the oldest files go
// first, except the pictures of the page on show. Shared by the GUI thread
// (which names the page's ids) and every worker (which stores files).

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <map>

class PictureCacheFolder
{
public:
    static constexpr qint64 DefaultQuotaBytes = 256LL * 1024 * 1024;

    // folder with trailing "/"; quotaBytes 0 or less: no quota.
    explicit PictureCacheFolder(const QString &folder = QString(), qint64 quotaBytes = DefaultQuotaBytes);

    PictureCacheFolder(const PictureCacheFolder &) = delete;
    PictureCacheFolder &operator=(const PictureCacheFolder &) = delete;

    void setFolder(const QString &folder); // before the first store
    QString folder() const;
    void setQuota(qint64 bytes);
    qint64 quota() const;

    // The ids whose pictures the page on show uses: their files are never evicted.
    void setShownIds(QSet<QString> ids);

    // Writes bytes as the cache file of id, whole or not at all (a temporary
    // name, renamed when complete). False when the id is no safe file name, the
    // file cannot be written, or the quota cannot make room for it.
    bool store(const QString &id, const QByteArray &bytes);

    // Bytes of the regular files in the folder, as counted since the first
    // store under a quota (0 before it).
    qint64 usedBytes() const;

private:
    struct Entry
    {
        qint64 bytes = 0;
        qint64 age = 0; // smaller is older
    };

    void scanLocked();
    bool makeRoomLocked(const QString &name, qint64 bytes);
    void forgetLocked(const QString &name);
    void recordLocked(const QString &name, qint64 bytes);

    mutable QMutex m_lock;
    QString m_folder;
    qint64 m_quota;
    QSet<QString> m_shownIds; // the page on show; its files are "<id>.jpg"
    bool m_scanned = false;
    QHash<QString, Entry> m_files;      // regular files by name
    std::map<qint64, QString> m_byAge;  // the same files, oldest first
    qint64 m_used = 0;
    qint64 m_nextAge = 0;
};
