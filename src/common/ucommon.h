#pragma once

// TCommon: the one shared services object. It owns the stores, the worker
// register, the favourites connection and the credit icons, and holds the
// packaged and local settings.

#include "http_fetch.h"
#include "item_store.h"
#include "picture_cache_folder.h"
#include "records.h"
#include "uDownimg.h"
#include "worker_list.h"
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
class TZipFile;

enum QueryModeValue { QueryNone = -1, QueryKeyword = 0, QueryCategory = 1 };

struct CreditIcon
{
    qint32 level = 0;
    QImage picture; // empty when the archive lacks it
};

class TCommon
{
public:
    // Creation in the documented order. appPath empty: the executable's folder.
    // Throws Exception (or ECipherException) with the message of the failing
    // step; nothing after that step runs. manageWorkingFiles false (the
    // command-line tool): no temp folder or local config.ini is made, and the
    // release writes no settings and clears no cache.
    explicit TCommon(TZipFile &zip, const QString &appPath = QString(), bool manageWorkingFiles = true);
    // The same over the folders that layout names (portable or installed).
    TCommon(TZipFile &zip, const AppLayout &layout, bool manageWorkingFiles = true);
    ~TCommon(); // release: icons, items, categories, page ids, favourites, workers, local settings, cache

    TCommon(const TCommon &) = delete;
    TCommon &operator=(const TCommon &) = delete;

    // ---- settings and working folders
    QString AppPath;  // with trailing "/"; installed: the user's data folder
    QString TempPath; // the picture cache folder, with trailing "/"
    QString LocalSettingsPath() const { return m_localSettingsPath; }
    QString FavouritesPath() const { return m_favouritesPath; }
    CipherKeyBytes CipherKey{};
    QByteArray App_Key, App_Secret, NickName; // still protected
    QString TaoNvUrl, TaoNZUrl, TaoHGUrl, ShangCheng, MiaoZhe, FengYun, TaoXJUrl; // decrypted
    QString Caption, KeyWord;
    QString Gateway; // plain packaged setting; replaces the built-in gateway when not empty
    // Fixed outside addresses (settings with chosen defaults; packaged keys of the same names replace them)
    QString HelpUrl, Game3366Url, Game4399Url, Game7k7kUrl;
    bool KeepCache = false;
    bool ShowCashback = false;
    bool ManagesWorkingFiles() const { return m_manageWorkingFiles; }

    void LoadPackagedSettings();
    void ReadLocalSettings();
    void WriteLocalSettings();
    void ClearTempFolder();
    static bool DeleteFolder(const QString &path);
    static void MarkHidden(const QString &path);

    // ---- cipher
    QByteArray DecryptValue(const QByteArray &value) const;

    // ---- stores
    ItemStore ItemList;
    QList<TShopClass> ClassList;
    QStringList PageIdList;
    void FindItem(const QString &id, TTaoBaoData &destination) const;
    void RemoveItem(const QString &id);
    bool HasPageId(const QString &id) const;
    void RemovePageId(const QString &id);

    // ---- signed requests
    QString GatewayUrl() const; // ends with "?"
    QString SignParams(const QStringList &pieces) const; // decrypts App_Secret at every call
    QString BuildRequestUrl(const QStringList &pieces) const;
    static QString UrlEncode(const QString &text, bool spacesAsPlus);
    QString BuildItemSearchUrl(int mode, const QString &keyword, const QString &categoryId, int pageNo) const;
    QString BuildCategoryUrl(const QString &parentId) const;
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); }; // clock seam
    FetchOptions AnswerFetch;        // bounds of a gateway answer
    PictureFetchLimits PictureFetch; // bounds of a picture

    // ---- favourites (SQLite file data/data.db, connected only when it exists at creation)
    bool HasFavouritesConnection() const { return !m_favConnection.isEmpty(); }
    QString FavouritesConnectionName() const { return m_favConnection; }
    void AddFavourite(const QString &id);    // throws Exception with the database's message
    void RemoveFavourite(const QString &id); // throws Exception with the database's message
    // A statement on the favourites file (the listing: from its start to its last row) is stopped past this.
    int FavouritesStatementLimitMs = 10000;
    // Hook for the success box of AddFavourite (text, caption); the window sets it.
    std::function<void(const QString &text, const QString &caption)> ShowMessage;

    // ---- item menu and preview
    TTaoBaoData SelectedItem;
    int PreviewLeft = 0;

    // ---- item list helpers
    QImage FindCreditIcon(qint32 level) const; // null image when none
    // The item's cache file into picture, decoded straight to scaledTo when
    // that is valid; a file past the bounds of PictureFetch reads as
    // unreadable. Else the skin placeholder, and false.
    bool LoadItemPicture(const QString &id, QImage &picture, const QSize &scaledTo = QSize()) const;
    // Bounds the pixels the records' pictures hold (the item list reports what it draws).
    PictureBudget PictureMemory;
    // Splits by the widths of single characters; charWidth gives a character's width in pixels.
    static std::pair<QString, QString> SplitTitle(const QString &title, int maxWidth,
                                                  const std::function<int(QChar)> &charWidth);

    // ---- picture workers
    PictureCacheFolder PictureCache; // TempPath, with its quota; the workers store through it
    WorkerList Workers;
    void RegisterWorker(quint64 threadId, TImgDown *worker) { Workers.RegisterWorker(threadId, worker); }
    void UnregisterWorker(quint64 threadId) { Workers.UnregisterWorker(threadId); }
    void StopWorkers() { Workers.StopWorkers(); }

    // ---- skin
    QList<CreditIcon> CreditIconList;
    void LoadCreditIcons();
    TZipFile &Zip;

private:
    void openFavourites();
    void closeFavourites();

    QString m_favConnection;
    QString m_localSettingsPath;
    QString m_favouritesPath;
    bool m_manageWorkingFiles = true;
};
