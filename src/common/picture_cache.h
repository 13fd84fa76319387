#pragma once

// PictureCache: the pictures the item list and the preview draw. It holds the
// picture cache folder (filled by the picture workers, within its quota), the
// bounds a cached picture is read within, the budget of the pixels the item
// records hold, and the seller credit icons read from the skin.

#include "client/picture_cache_folder.h"
#include "client/picture_limits.h"
#include "common/credit_icon.h"
#include "common/picture_budget.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

namespace mirelo {

class SkinArchive;

class PictureCache
{
public:
    // folder: the cache folder, with trailing "/".
    PictureCache(const SkinArchive &skin, const QString &folder);

    PictureCache(const PictureCache &) = delete;
    PictureCache &operator=(const PictureCache &) = delete;

    QString path() const { return m_path; } // with trailing "/"
    // The folder the workers store through, with its quota.
    PictureCacheFolder &folder() { return m_folder; }
    const PictureCacheFolder &folder() const { return m_folder; }
    // Bounds of a picture, fetched or read from the cache.
    const PictureFetchLimits &limits() const { return m_limits; }
    void setLimits(const PictureFetchLimits &limits) { m_limits = limits; }
    // Bounds the pixels the records' pictures hold (the item list reports what it draws).
    PictureBudget &memory() { return m_memory; }

    // The item's cache file into picture, decoded straight to scaledTo when
    // that is valid; a file past the bounds reads as unreadable. Else the
    // skin's placeholder, and false.
    bool loadItemPicture(const QString &id, QImage &picture, const QSize &scaledTo = QSize()) const;

    // Deletes the cache files and removes the folder (only regular files in
    // the real folder, never through a link).
    void clear();

    // The credit icons 1..20 from the skin (an icon it lacks stays empty).
    void loadCreditIcons();
    // The skin entry of a level's icon, and that icon once read (a null
    // picture: the skin lacks it), for icons read after creation.
    static QString creditIconEntry(qint32 level);
    void setCreditIcon(qint32 level, const QImage &picture);
    void releaseCreditIcons() { m_creditIcons.clear(); }
    void setCreditIcons(const QList<CreditIcon> &icons) { m_creditIcons = icons; } // another set
    const QList<CreditIcon> &creditIcons() const { return m_creditIcons; }
    QImage findCreditIcon(qint32 level) const; // null image when none

private:
    const SkinArchive &m_skin;
    QString m_path;
    PictureCacheFolder m_folder;
    PictureFetchLimits m_limits;
    PictureBudget m_memory;
    QList<CreditIcon> m_creditIcons;
};

} // namespace mirelo
