#include "common/picture_cache.h"

#include "common/cached_picture.h"
#include "common/working_folders.h"
#include "skin/skin_archive.h"

namespace mirelo {

PictureCache::PictureCache(const SkinArchive &skin, const QString &folder)
    : m_skin(skin), m_path(folder)
{
    m_folder.setFolder(folder);
}

bool PictureCache::loadItemPicture(const QString &id, QImage &picture, const QSize &scaledTo) const
{
    // An id that is not safe as a file name has no cache file.
    const QString path = pictureCacheFile(m_path, id);
    QImage read = readCachedPicture(path, m_limits, "JPEG", scaledTo);
    if (!read.isNull()) {
        picture = std::move(read);
        return true;
    }
    if (!m_skin.readJpeg(QStringLiteral("loadimg"), picture))
        picture = QImage();
    return false;
}

void PictureCache::clear()
{
    // Only regular files inside the real folder go: a link planted as temp/ or
    // inside it leads nowhere.
    deleteFolder(m_path);
}

void PictureCache::loadCreditIcons()
{
    m_creditIcons.clear();
    for (qint32 level = 1; level <= 20; ++level) {
        CreditIcon icon;
        icon.level = level;
        if (!m_skin.readPictureEntry(creditIconEntry(level), icon.picture))
            icon.picture = QImage(); // a missing icon draws nothing
        m_creditIcons.append(icon);
    }
}

QString PictureCache::creditIconEntry(qint32 level)
{
    return QString::number(level) + QStringLiteral(".gif");
}

void PictureCache::setCreditIcon(qint32 level, const QImage &picture)
{
    for (CreditIcon &icon : m_creditIcons) {
        if (icon.level == level) {
            icon.picture = picture;
            return;
        }
    }
    m_creditIcons.append(CreditIcon{level, picture});
}

QImage PictureCache::findCreditIcon(qint32 level) const
{
    for (const CreditIcon &icon : m_creditIcons) {
        if (icon.level == level)
            return icon.picture;
    }
    return QImage();
}

} // namespace mirelo
