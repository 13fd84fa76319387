#pragma once

// Where the client's files live, decided in one place.
//
// Portable: the executable's folder holds data/skin.isn, and everything sits
// beside the executable (a distributor's unpacked folder, the build tree, the
// tests). Installed: the executable is somewhere read-only such as /usr/bin,
// and the client follows the XDG base directories instead.

#include <QString>

namespace mirelo {

class AppLayout
{
public:
    enum class Kind { Portable, Installed };

    // Portable when executableFolder/data/skin.isn exists, installed otherwise.
    static AppLayout detect(const QString &executableFolder);
    // Everything beside folder, whether or not its skin exists yet.
    static AppLayout portable(const QString &folder);
    // The XDG folders of the current environment.
    static AppLayout installed();

    Kind kind() const { return m_kind; }
    bool isPortable() const { return m_kind == Kind::Portable; }

    // The skin archive. Installed: the user's own skin when present, else the
    // first one of the system data folders, else where the package puts it
    // (so that the missing-archive error names that path).
    QString skinArchivePath() const { return m_skinArchive; }
    QString favouritesPath() const { return m_favourites; }
    QString localSettingsPath() const { return m_localSettings; }
    // The window's last size and place, beside the local settings.
    QString windowStatePath() const;
    QString cacheFolder() const { return m_cacheFolder; } // ends with "/"
    // The folder a portable client treats as its own, with a trailing "/";
    // installed: the user's data folder.
    QString appFolder() const { return m_appFolder; }
    // Installed: the empty favourites database the package ships; empty when
    // none was found. Portable: empty.
    QString shippedFavouritesPath() const { return m_shippedFavourites; }

    // Installed only: makes the user's data, settings and cache folders
    // (owner only) and, on first start, copies the shipped empty favourites
    // database into place. The client never makes a database of its own.
    // Throws Exception with a message naming the path that failed.
    void prepareUserFolders() const;

private:
    Kind m_kind = Kind::Portable;
    QString m_appFolder;
    QString m_skinArchive;
    QString m_favourites;
    QString m_localSettings;
    QString m_cacheFolder;
    QString m_shippedFavourites;
};

} // namespace mirelo
