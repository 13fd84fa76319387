#include "common/app_services.h"

#include "common/app_layout.h"
#include "common/private_files.h"
#include "common/working_folders.h"
#include "skin/skin_archive.h"

#include <QCoreApplication>

namespace mirelo {

namespace {

AppLayout portableLayout(const QString &appPath)
{
    return AppLayout::portable(appPath.isEmpty() ? QCoreApplication::applicationDirPath() : appPath);
}

} // namespace

AppServices::AppServices(SkinArchive &skin, const QString &appPath, bool manageWorkingFiles)
    : AppServices(skin, portableLayout(appPath), manageWorkingFiles)
{
}

// The members are made in the documented order: the settings (the cipher
// key, no keyword yet, no cashback), the folders, the cache with its credit
// icons, the stores and the favourites connection; the packaged and local
// settings are read last.
AppServices::AppServices(SkinArchive &skin, const AppLayout &layout, bool manageWorkingFiles, SkinReading creditIcons)
    : m_skin(skin)
    , m_appPath(layout.appFolder())
    , m_manageWorkingFiles(manageWorkingFiles)
    , m_settings(layout.localSettingsPath())
    , m_requests(m_settings)
    , m_pictureCache(skin, layout.cacheFolder())
    , m_favourites(layout.favouritesPath(), m_pages)
    , m_pictures(m_pictureCache.folder())
{
    // Beside the executable the working files are hidden from file managers;
    // the XDG folders of an installed client are hidden already.
    const bool hideFiles = layout.isPortable();
    if (m_manageWorkingFiles) {
        layout.prepareUserFolders(); // installed: the user's folders and first favourites
        // A folder that cannot be made shows later as pictures that never
        // arrive; a link or another user's folder ends the creation.
        PrivateFiles::ensureFolder(m_pictureCache.path());
        if (hideFiles)
            markHidden(m_pictureCache.path());
        // From here on the cache is reached through this folder's handle only,
        // whatever is put in its place later.
        m_pictureCache.folder().open();
    }

    if (creditIcons == SkinReading::AtCreation)
        m_pictureCache.loadCreditIcons();
    m_favourites.open();

    // The connection is registered globally by Qt SQL; a failed creation must
    // not leave it behind, since no destructor runs for a half-made object.
    try {
        m_settings.loadPackaged(m_skin);
        const QString localSettings = m_settings.localSettingsPath();
        if (m_manageWorkingFiles) {
            if (!PrivateFiles::checkFile(localSettings))
                PrivateFiles::createFile(localSettings, QByteArrayLiteral("[config]\ndeltmp=true\n"));
            if (hideFiles)
                markHidden(localSettings);
        }
        m_settings.readLocal();
    } catch (...) {
        m_pictureCache.releaseCreditIcons();
        m_favourites.close();
        throw;
    }
}

void AppServices::releasePage()
{
    m_pictureCache.memory().clear();
    m_pages.items().clear();
    m_pages.clearPageIds();
}

AppServices::~AppServices()
{
    m_pictureCache.releaseCreditIcons();
    m_pages.items().clear();
    m_pages.clearCategories();
    m_pages.clearPageIds();
    m_favourites.close();
    try {
        m_pictures.stop();
    } catch (...) {
        // shutdown goes on whatever a worker did
    }
    if (!m_manageWorkingFiles)
        return;
    try {
        m_settings.writeLocal();
    } catch (...) {
        // the option is then not saved; nothing else depends on it
    }
    if (!m_settings.keepCache())
        m_pictureCache.clear();
}

} // namespace mirelo
