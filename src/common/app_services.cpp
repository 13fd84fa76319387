#include "app_services.h"

#include "app_layout.h"
#include "skin_archive.h"
#include "cached_picture.h"
#include "default_settings.h"
#include "private_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

AppLayout portableLayout(const QString &appPath)
{
    return AppLayout::portable(appPath.isEmpty() ? QCoreApplication::applicationDirPath() : appPath);
}

} // namespace

AppServices::AppServices(SkinArchive &zip, const QString &appPath, bool manageWorkingFiles)
    : AppServices(zip, portableLayout(appPath), manageWorkingFiles)
{
}

AppServices::AppServices(SkinArchive &zip, const AppLayout &layout, bool manageWorkingFiles)
    : Zip(zip), m_manageWorkingFiles(manageWorkingFiles)
{
    CipherKey = buildCipherKey();
    KeyWord.clear();
    ShowCashback = false;
    HelpUrl = QString::fromLatin1(DefaultSettings::HelpUrl);
    Game3366Url = QString::fromLatin1(DefaultSettings::Game3366Url);
    Game4399Url = QString::fromLatin1(DefaultSettings::Game4399Url);
    Game7k7kUrl = QString::fromLatin1(DefaultSettings::Game7k7kUrl);

    AppPath = layout.appFolder();
    TempPath = layout.cacheFolder();
    m_localSettingsPath = layout.localSettingsPath();
    m_favouritesPath = layout.favouritesPath();
    // Beside the executable the working files are hidden from file managers;
    // the XDG folders of an installed client are hidden already.
    const bool hideFiles = layout.isPortable();
    PictureCache.setFolder(TempPath);
    if (m_manageWorkingFiles) {
        layout.prepareUserFolders(); // installed: the user's folders and first favourites
        // A folder that cannot be made shows later as pictures that never
        // arrive; a link or another user's folder ends the creation.
        PrivateFiles::ensureFolder(TempPath);
        if (hideFiles)
            markHidden(TempPath);
    }

    loadCreditIcons();
    openFavourites();

    // The connection is registered globally by Qt SQL; a failed creation must
    // not leave it behind, since no destructor runs for a half-made object.
    try {
        loadPackagedSettings();
        const QString localSettings = m_localSettingsPath;
        if (m_manageWorkingFiles) {
            if (!PrivateFiles::checkFile(localSettings))
                PrivateFiles::createFile(localSettings, QByteArrayLiteral("[config]\ndeltmp=true\n"));
            if (hideFiles)
                markHidden(localSettings);
        }
        readLocalSettings();
    } catch (...) {
        CreditIconList.clear();
        closeFavourites();
        throw;
    }
}

AppServices::~AppServices()
{
    CreditIconList.clear();
    ItemList.clear();
    ClassList.clear();
    PageIdList.clear();
    closeFavourites();
    try {
        stopWorkers();
    } catch (...) {
        // shutdown goes on whatever a worker did
    }
    if (!m_manageWorkingFiles)
        return;
    try {
        writeLocalSettings();
    } catch (...) {
        // the option is then not saved; nothing else depends on it
    }
    if (!KeepCache)
        clearTempFolder();
}

// ---- stores

void AppServices::findItem(const QString &id, Item &destination) const
{
    if (const Item *record = ItemList.findFirst(id))
        destination = *record; // the copy shares the picture
}

void AppServices::removeItem(const QString &id)
{
    ItemList.removeFirst(id);
}

bool AppServices::hasPageId(const QString &id) const
{
    return PageIdList.contains(id, Qt::CaseSensitive);
}

void AppServices::removePageId(const QString &id)
{
    PageIdList.removeOne(id);
}

// ---- cipher

QByteArray AppServices::decryptValue(const QByteArray &value) const
{
    return cipherString(value, CipherKey.data(), false);
}

// ---- skin

void AppServices::loadCreditIcons()
{
    CreditIconList.clear();
    for (qint32 level = 1; level <= 20; ++level) {
        CreditIcon icon;
        icon.level = level;
        if (!Zip.readGif(QString::number(level), icon.picture))
            icon.picture = QImage(); // a missing icon draws nothing
        CreditIconList.append(icon);
    }
}

// ---- item list helpers

QImage AppServices::findCreditIcon(qint32 level) const
{
    for (const CreditIcon &icon : CreditIconList) {
        if (icon.level == level)
            return icon.picture;
    }
    return QImage();
}

bool AppServices::loadItemPicture(const QString &id, QImage &picture, const QSize &scaledTo) const
{
    // An id that is not safe as a file name has no cache file.
    const QString path = pictureCacheFile(TempPath, id);
    QImage read = readCachedPicture(path, PictureFetch, "JPEG", scaledTo);
    if (!read.isNull()) {
        picture = std::move(read);
        return true;
    }
    if (!Zip.readJpeg(QStringLiteral("loadimg"), picture))
        picture = QImage();
    return false;
}

std::pair<QString, QString> splitTitle(const QString &title, int maxWidth,
                                                const std::function<int(QChar)> &charWidth)
{
    // Steps over whole characters, so a surrogate pair is never cut in two;
    // its width is the sum of its halves' widths.
    auto characterEnd = [](const QString &text, qsizetype at) {
        if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
            return at + 2;
        return at + 1;
    };
    auto widthOf = [&](const QString &text, qsizetype from, qsizetype to) {
        int width = 0;
        for (qsizetype k = from; k < to; ++k)
            width += charWidth(text.at(k));
        return width;
    };

    qsizetype breakAt = -1;
    int sum = 0;
    for (qsizetype i = 0; i < title.size();) {
        const qsizetype next = characterEnd(title, i);
        sum += widthOf(title, i, next);
        if (sum > maxWidth) {
            breakAt = i;
            break;
        }
        i = next;
    }
    if (breakAt < 0)
        return {title, QString()};

    const QString line1 = title.left(breakAt);
    const QString rest = title.mid(breakAt);
    sum = 0;
    for (qsizetype j = 0; j < rest.size();) {
        const qsizetype next = characterEnd(rest, j);
        sum += widthOf(rest, j, next);
        if (sum > maxWidth)
            return {line1, rest.left(next)}; // line 2 ends with the crossing character
        j = next;
    }
    return {line1, rest};
}
