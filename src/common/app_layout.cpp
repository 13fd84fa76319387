#include "common/app_layout.h"

#include "cipher/exception.h"
#include "common/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace mirelo {

namespace {

const QString appName = QStringLiteral("mirelo");

QString withTrailingSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// An XDG base folder. A relative value is invalid and ignored, as the XDG
// base directory rules say: it would put the user's files under whatever
// folder the client happens to start in.
QString xdgHome(const char *variable, const QString &underHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + underHome);
}

QStringList xdgDataDirs()
{
    QStringList folders;
    for (const QString &folder : qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(folder))
            folders << QDir::cleanPath(folder);
    if (folders.isEmpty())
        folders << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
    return folders;
}

QString userFolder(const char *variable, const QString &underHome)
{
    return xdgHome(variable, underHome) + QLatin1Char('/') + appName;
}

// The first system data folder's copy of a file, else where the first system
// folder would hold it.
QString systemDataFile(const QString &name, bool mustExist)
{
    const QStringList folders = xdgDataDirs();
    for (const QString &folder : folders) {
        const QString path = folder + QLatin1Char('/') + appName + QLatin1Char('/') + name;
        if (QFileInfo(path).isFile())
            return path;
    }
    if (mustExist)
        return QString();
    return folders.first() + QLatin1Char('/') + appName + QLatin1Char('/') + name;
}

// Every folder on the way that is missing is made for the user alone,
// whatever the umask (under umask 000 mkpath made ~/.local and the others
// writable by everyone).
void makePath(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    QString prefix;
    for (const QString &part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        prefix += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(prefix);
        if (::mkdir(native.constData(), 0700) == 0) {
            ::chmod(native.constData(), 0700); // the umask may have taken the owner's bits too
            continue;
        }
        const int error = errno;
        struct stat info{};
        if (::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        throw Exception(QStringLiteral("Cannot create the folder \"%1\": %2")
                            .arg(clean, QString::fromLocal8Bit(std::strerror(error))));
    }
}

void makeOwnerOnlyFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        throw Exception(QStringLiteral("The folder \"%1\" is a symbolic link").arg(path));
    if (!info.isDir())
        makePath(path);
    // Made now or found: it must be the user's alone to write.
    PrivateFiles::checkOwnFolder(path);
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

QString AppLayout::windowStatePath() const
{
    return QFileInfo(m_localSettings).path() + QStringLiteral("/window.ini");
}

AppLayout AppLayout::installed()
{
    AppLayout layout;
    layout.m_kind = Kind::Installed;
    const QString data = userFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
    layout.m_appFolder = withTrailingSlash(data);
    const QString userSkin = data + QStringLiteral("/skin.isn");
    layout.m_skinArchive = QFileInfo(userSkin).isFile() ? userSkin : systemDataFile(QStringLiteral("skin.isn"), false);
    if (layout.m_skinArchive.isEmpty())
        layout.m_skinArchive = userSkin;
    layout.m_favourites = data + QStringLiteral("/data.db");
    layout.m_shippedFavourites = systemDataFile(QStringLiteral("data.db"), true);
    layout.m_localSettings = userFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/config.ini");
    layout.m_cacheFolder = userFolder("XDG_CACHE_HOME", QStringLiteral(".cache")) + QStringLiteral("/temp/");
    return layout;
}

void AppLayout::prepareUserFolders() const
{
    if (isPortable()) {
        // data/ holds the favourites: no one else may own it or write to it.
        const QString data = QFileInfo(m_favourites).path();
        if (QFileInfo::exists(data))
            PrivateFiles::checkOwnFolder(data);
        return;
    }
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

} // namespace mirelo
