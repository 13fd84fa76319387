#pragma once

// AppServices: the one shared services object. It owns the stores, the worker
// register, the favourites connection and the credit icons, and holds the
// packaged and local settings.

#include "http_fetch.h"
#include "item_store.h"
#include "picture_cache_folder.h"
#include "records.h"
#include "picture_worker.h"
#include "picture_workers.h"
#include "cipher.h"
#include "picture_budget.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

class AppLayout;
class SkinArchive;

enum QueryModeValue { QueryNone = -1, QueryKeyword = 0, QueryCategory = 1 };

struct CreditIcon
{
    qint32 level = 0;
    QImage picture; // empty when the archive lacks it
};

class AppServices
{
public:
    // Creation in the documented order. appPath empty: the executable's folder.
    // Throws Exception (or CipherException) with the message of the failing
    // step; nothing after that step runs. manageWorkingFiles false (the
    // command-line tool): no temp folder or local config.ini is made, and the
    // release writes no settings and clears no cache.
    explicit AppServices(SkinArchive &zip, const QString &appPath = QString(), bool manageWorkingFiles = true);
    // The same over the folders that layout names (portable or installed).
    AppServices(SkinArchive &zip, const AppLayout &layout, bool manageWorkingFiles = true);
    ~AppServices(); // release: icons, items, categories, page ids, favourites, workers, local settings, cache

    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    // ---- settings and working folders
    QString AppPath;  // with trailing "/"; installed: the user's data folder
    QString TempPath; // the picture cache folder, with trailing "/"
    QString localSettingsPath() const { return m_localSettingsPath; }
    QString favouritesPath() const { return m_favouritesPath; }
    CipherKeyBytes CipherKey{};
    QByteArray App_Key, App_Secret, NickName; // still protected
    QString TaoNvUrl, TaoNZUrl, TaoHGUrl, ShangCheng, MiaoZhe, FengYun, TaoXJUrl; // decrypted
    QString Caption, KeyWord;
    QString Gateway; // plain packaged setting; replaces the built-in gateway when not empty
    // Fixed outside addresses (settings with chosen defaults; packaged keys of the same names replace them)
    QString HelpUrl, Game3366Url, Game4399Url, Game7k7kUrl;
    bool KeepCache = false;
    bool ShowCashback = false;
    bool managesWorkingFiles() const { return m_manageWorkingFiles; }

    void loadPackagedSettings();
    void readLocalSettings();
    void writeLocalSettings();
    void clearTempFolder();
    static bool deleteFolder(const QString &path);
    static void markHidden(const QString &path);

    // ---- cipher
    QByteArray decryptValue(const QByteArray &value) const;

    // ---- stores
    ItemStore ItemList;
    QList<Category> ClassList;
    QStringList PageIdList;
    void findItem(const QString &id, Item &destination) const;
    void removeItem(const QString &id);
    bool hasPageId(const QString &id) const;
    void removePageId(const QString &id);

    // ---- signed requests
    QString gatewayUrl() const; // ends with "?"
    QString signParams(const QStringList &pieces) const; // decrypts App_Secret at every call
    QString buildRequestUrl(const QStringList &pieces) const;
    static QString urlEncode(const QString &text, bool spacesAsPlus);
    QString buildItemSearchUrl(int mode, const QString &keyword, const QString &categoryId, int pageNo) const;
    QString buildCategoryUrl(const QString &parentId) const;
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); }; // clock seam
    FetchOptions AnswerFetch;        // bounds of a gateway answer
    PictureFetchLimits PictureFetch; // bounds of a picture

    // ---- favourites (SQLite file data/data.db, connected only when it exists at creation)
    bool hasFavouritesConnection() const { return !m_favConnection.isEmpty(); }
    QString favouritesConnectionName() const { return m_favConnection; }
    void addFavourite(const QString &id);    // throws Exception with the database's message
    void removeFavourite(const QString &id); // throws Exception with the database's message
    // A statement on the favourites file (the listing: from its start to its last row) is stopped past this.
    int FavouritesStatementLimitMs = 10000;
    // Hook for the success box of addFavourite (text, caption); the window sets it.
    std::function<void(const QString &text, const QString &caption)> ShowMessage;

    // ---- item menu and preview
    Item SelectedItem;
    int PreviewLeft = 0;

    // ---- item list helpers
    QImage findCreditIcon(qint32 level) const; // null image when none
    // The item's cache file into picture, decoded straight to scaledTo when
    // that is valid; a file past the bounds of PictureFetch reads as
    // unreadable. Else the skin placeholder, and false.
    bool loadItemPicture(const QString &id, QImage &picture, const QSize &scaledTo = QSize()) const;
    // Bounds the pixels the records' pictures hold (the item list reports what it draws).
    PictureBudget PictureMemory;
    // Splits by the widths of single characters; charWidth gives a character's width in pixels.
    static std::pair<QString, QString> splitTitle(const QString &title, int maxWidth,
                                                  const std::function<int(QChar)> &charWidth);

    // ---- picture workers
    PictureCacheFolder PictureCache; // TempPath, with its quota; the workers store through it
    PictureWorkers Workers;
    void registerWorker(quint64 threadId, PictureWorker *worker) { Workers.registerWorker(threadId, worker); }
    void unregisterWorker(quint64 threadId) { Workers.unregisterWorker(threadId); }
    void stopWorkers() { Workers.stopWorkers(); }

    // ---- skin
    QList<CreditIcon> CreditIconList;
    void loadCreditIcons();
    SkinArchive &Zip;

private:
    void openFavourites();
    void closeFavourites();

    QString m_favConnection;
    QString m_localSettingsPath;
    QString m_favouritesPath;
    bool m_manageWorkingFiles = true;
};
