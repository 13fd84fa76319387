#pragma once

// A temporary application folder for AppServices: a skin archive made here with
// libzip (the build's password), an optional favourites database and an
// optional local config.ini.

#include "common/app_services.h"
#include "pictures.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace mirelo {

class SkinArchive;

namespace commontest {

using Entries = QList<QPair<QString, QByteArray>>;

QByteArray makeGif(int width, int height);
using testsupport::makeJpeg;
QByteArray protectText(const QString &plain);

// INI text of the packaged settings; values are written as given.
QByteArray settingsIni(const QMap<QString, QByteArray> &values);
// A complete, valid set of packaged settings (protected where they must be).
QMap<QString, QByteArray> standardSettings();

// Writes the archive; returns an error text, empty on success.
QString writeSkinFile(const QString &path, const Entries &entries);

// Creates data/data.db with the table `info`.
bool createFavouritesDb(const QString &path);

// Reads the file whole; empty when missing.
QByteArray readFileBytes(const QString &path);
bool writeFileBytes(const QString &path, const QByteArray &bytes);

// Makes a file or folder unwritable even for root (chattr +i), or by mode bits
// for other users; undone at destruction.
class WriteProtect
{
public:
    explicit WriteProtect(const QString &path);
    ~WriteProtect();
    bool active() const { return m_active; }

private:
    QString m_path;
    bool m_active = false;
    bool m_immutable = false;
};

class TestApp
{
public:
    TestApp();
    ~TestApp();
    QString path() const { return m_path; }
    QString file(const QString &relative) const { return m_path + relative; }

    // Skin with the given settings entry (or none) plus the credit icons and "loadimg".
    void writeSkin(const QMap<QString, QByteArray> &settings, bool withSettings = true,
                   const QList<int> &missingIcons = {});
    void writeSkinEntries(const Entries &entries);
    bool createFavourites() { return createFavouritesDb(file(QStringLiteral("data/data.db"))); }

    SkinArchive &skin();
    std::unique_ptr<AppServices> make(bool manageWorkingFiles = true);

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<SkinArchive> m_skin;
};

} // namespace commontest

} // namespace mirelo
