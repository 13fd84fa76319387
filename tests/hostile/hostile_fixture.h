#pragma once

// Shared pieces of the hostile tests: folder snapshots, an
// application folder nested one level inside a folder of its own (so that an
// escape from the picture cache has somewhere visible to land), and a picture
// worker run to its end.

#include "records.h"
#include "picture_worker.h"
#include "picture_workers.h"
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

class AppServices;
class SkinArchive;

namespace hostile {

using testsupport::FixtureServer;
using testsupport::JpegClaiming;
using testsupport::MakeJpeg;
using testsupport::WaitFor;
using testsupport::WithJunkTail;

// Every file and folder under root (hidden ones too), relative path -> size (-1 for folders).
QMap<QString, qint64> Snapshot(const QString &root);

// Entries of after that are new or changed against before.
QStringList Changes(const QMap<QString, qint64> &before, const QMap<QString, qint64> &after);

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
    SkinArchive &zip();
    std::unique_ptr<AppServices> makeCommon(bool manageWorkingFiles = true);

private:
    QTemporaryDir m_outer;
    bool m_valid = false;
    std::unique_ptr<SkinArchive> m_zip;
};

// One worker with its jobs, registered in its own list; the ids it announces
// are collected on this thread.
class WorkerRun
{
public:
    WorkerRun(const QString &tempPath, const QList<PictureJob> &jobs, PictureFetchLimits limits = {});
    ~WorkerRun();
    // Starts the worker and waits (bounded) until it has ended and released itself.
    bool runToEnd(int timeoutMs = 20000);
    QStringList ready() const { return m_ready; }
    PictureWorkers &workers() { return m_workers; }

private:
    PictureWorkers m_workers;
    QObject m_receiver;
    PictureWorker *m_worker = nullptr;
    QStringList m_ready;
};

// Files of the cache folder, sorted, hidden ones included.
QStringList CacheFiles(const QString &tempPath);

} // namespace hostile
