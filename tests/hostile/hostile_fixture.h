#pragma once

// Shared pieces of the hostile tests: folder snapshots, an
// application folder nested one level inside a folder of its own (so that an
// escape from the picture cache has somewhere visible to land), and a picture
// picture loader run to its end.

#include "client/picture_cache_folder.h"
#include "client/picture_limits.h"
#include "client/picture_loader.h"
#include "client/records.h"
#include "fixture_server.h"
#include "pictures.h"
#include "wait_for.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace mirelo {

class AppServices;
class SkinArchive;

namespace hostile {

using testsupport::FixtureServer;
using testsupport::jpegClaiming;
using testsupport::makeJpeg;
using testsupport::progressiveJpegWithScans;
using testsupport::waitUntil;
using testsupport::withJunkTail;

// Every file and folder under root (hidden ones too), relative path -> size (-1 for folders).
QMap<QString, qint64> snapshot(const QString &root);

// Entries of after that are new or changed against before.
QStringList changedFiles(const QMap<QString, qint64> &before, const QMap<QString, qint64> &after);

// OUTER/app laid out by "mirelo-pack app-dir" (default skin, empty favourites).
class NestedApp
{
public:
    explicit NestedApp(const QStringList &packOptions = {});
    ~NestedApp();
    bool isValid() const { return m_valid; }
    QString outer() const { return m_outer.path() + QLatin1Char('/'); }
    QString app() const { return outer() + QStringLiteral("app/"); }
    QString temp() const { return app() + QStringLiteral("temp/"); }
    SkinArchive &skin();
    std::unique_ptr<AppServices> makeServices(bool manageWorkingFiles = true);

private:
    QTemporaryDir m_outer;
    bool m_valid = false;
    std::unique_ptr<SkinArchive> m_skin;
};

// A picture loader of its own over the cache folder tempPath (no quota), with
// one list of jobs; the ids it announces are collected on this thread, in
// the order they arrive.
class LoaderRun
{
public:
    LoaderRun(const QString &tempPath, const QList<PictureJob> &jobs, PictureFetchLimits limits = {});
    ~LoaderRun();
    // Queues the jobs and waits (bounded) until every one has had its notice.
    bool runToEnd(int timeoutMs = 20000);
    QStringList ready() const { return m_ready; }
    QStringList failed() const { return m_failed; }
    PictureLoader &loader() { return *m_loader; }

private:
    QList<PictureJob> m_jobs;
    PictureCacheFolder m_folder;
    std::unique_ptr<PictureLoader> m_loader;
    QStringList m_ready;
    QStringList m_failed;
};

// Files of the cache folder, sorted, hidden ones included.
QStringList cacheFiles(const QString &tempPath);

} // namespace hostile

} // namespace mirelo
