#include "app_layout.h"

#include "exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString appName = QStringLiteral("mirelo");

QString withTrailingSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString userFolder(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location) + QLatin1Char('/') + appName;
}

// The first system data folder's copy of a file, else where the first system
// folder would hold it.
QString systemDataFile(const QString &name, bool mustExist)
{
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // The first entry is the user's own folder; the rest are XDG_DATA_DIRS.
    if (!folders.isEmpty())
        folders.removeFirst();
    for (const QString &folder : folders) {
        const QString path = folder + QLatin1Char('/') + appName + QLatin1Char('/') + name;
        if (QFileInfo(path).isFile())
            return path;
    }
    if (mustExist || folders.isEmpty())
        return QString();
    return folders.first() + QLatin1Char('/') + appName + QLatin1Char('/') + name;
}

void makeOwnerOnlyFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        throw Exception(QStringLiteral("The folder \"%1\" is a symbolic link").arg(path));
    if (info.isDir())
        return;
    if (!QDir().mkpath(path))
        throw Exception(QStringLiteral("Cannot create the folder \"%1\"").arg(path));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

AppLayout AppLayout::detect(const QString &executableFolder)
{
    const QString folder = withTrailingSlash(QDir::cleanPath(QFileInfo(executableFolder).absoluteFilePath()));
    if (QFileInfo(folder + QStringLiteral("data/skin.isn")).isFile())
        return portable(folder);
    return installed();
}

AppLayout AppLayout::portable(const QString &folder)
{
    AppLayout layout;
    layout.m_kind = Kind::Portable;
    layout.m_appFolder = withTrailingSlash(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    layout.m_skinArchive = layout.m_appFolder + QStringLiteral("data/skin.isn");
    layout.m_favourites = layout.m_appFolder + QStringLiteral("data/data.db");
    layout.m_localSettings = layout.m_appFolder + QStringLiteral("config.ini");
    layout.m_cacheFolder = layout.m_appFolder + QStringLiteral("temp/");
    return layout;
}

AppLayout AppLayout::installed()
{
    AppLayout layout;
    layout.m_kind = Kind::Installed;
    const QString data = userFolder(QStandardPaths::GenericDataLocation);
    layout.m_appFolder = withTrailingSlash(data);
    const QString userSkin = data + QStringLiteral("/skin.isn");
    layout.m_skinArchive = QFileInfo(userSkin).isFile() ? userSkin : systemDataFile(QStringLiteral("skin.isn"), false);
    if (layout.m_skinArchive.isEmpty())
        layout.m_skinArchive = userSkin;
    layout.m_favourites = data + QStringLiteral("/data.db");
    layout.m_shippedFavourites = systemDataFile(QStringLiteral("data.db"), true);
    layout.m_localSettings = userFolder(QStandardPaths::GenericConfigLocation) + QStringLiteral("/config.ini");
    layout.m_cacheFolder = userFolder(QStandardPaths::GenericCacheLocation) + QStringLiteral("/temp/");
    return layout;
}

void AppLayout::prepareUserFolders() const
{
    if (isPortable())
        return;
    makeOwnerOnlyFolder(QFileInfo(m_favourites).path());
    makeOwnerOnlyFolder(QFileInfo(m_localSettings).path());
    makeOwnerOnlyFolder(QFileInfo(QDir::cleanPath(m_cacheFolder)).path());

    if (QFileInfo::exists(m_favourites) || QFileInfo(m_favourites).isSymLink() || m_shippedFavourites.isEmpty())
        return;
    // QFile::copy writes a temporary file and renames it, so an interrupted
    // first start never leaves half a database behind.
    if (!QFile::copy(m_shippedFavourites, m_favourites))
        throw Exception(QStringLiteral("Cannot copy the favourites database \"%1\" to \"%2\"")
                            .arg(m_shippedFavourites, m_favourites));
    QFile::setPermissions(m_favourites, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
