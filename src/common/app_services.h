#pragma once

// AppServices: owns the client's services, makes them in the documented
// order and releases them in the documented order, and hands each part the
// ones it needs.

#include "client/picture_loader.h"
#include "common/favourites_store.h"
#include "common/page_stores.h"
#include "common/picture_cache.h"
#include "common/request_builder.h"
#include "common/settings.h"
#include "skin/skin_reading.h"

#include <QString>

namespace mirelo {

class AppLayout;
class SkinArchive;

class AppServices
{
public:
    // Creation in the documented order. appPath empty: the executable's folder.
    // Throws Exception (or CipherException) with the message of the failing
    // step; nothing after that step runs. manageWorkingFiles false (the
    // command-line tool): no temp folder or local config.ini is made, and the
    // release writes no settings and clears no cache.
    explicit AppServices(SkinArchive &skin, const QString &appPath = QString(), bool manageWorkingFiles = true);
    // The same over the folders that layout names (portable or installed).
    // creditIcons Later: the cache's credit icons are left to the caller
    // (PictureCache::setCreditIcon), who reads them when the skin allows.
    AppServices(SkinArchive &skin, const AppLayout &layout, bool manageWorkingFiles = true,
                SkinReading creditIcons = SkinReading::AtCreation);
    ~AppServices(); // release: icons, items, categories, page ids, favourites, workers, local settings, cache

    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    Settings &settings() { return m_settings; }
    const Settings &settings() const { return m_settings; }
    RequestBuilder &requests() { return m_requests; }
    const RequestBuilder &requests() const { return m_requests; }
    FavouritesStore &favourites() { return m_favourites; }
    const FavouritesStore &favourites() const { return m_favourites; }
    PictureCache &pictureCache() { return m_pictureCache; }
    const PictureCache &pictureCache() const { return m_pictureCache; }
    PageStores &pages() { return m_pages; }
    const PageStores &pages() const { return m_pages; }
    // Fetches the pictures of the list on show into the picture cache and
    // hands them back decoded.
    PictureLoader &pictures() { return m_pictures; }
    SkinArchive &skin() const { return m_skin; }

    // The page on show let go before another takes its place: its records,
    // the pixels their pictures held and the favourites' ids listed.
    void releasePage();

    // With trailing "/"; installed: the user's data folder.
    QString appPath() const { return m_appPath; }
    bool managesWorkingFiles() const { return m_manageWorkingFiles; }

private:
    SkinArchive &m_skin;
    QString m_appPath;
    bool m_manageWorkingFiles = true;
    Settings m_settings;
    RequestBuilder m_requests;
    PictureCache m_pictureCache;
    PageStores m_pages;
    FavouritesStore m_favourites;
    PictureLoader m_pictures; // uses the cache folder: made after it, released before it
};

} // namespace mirelo
