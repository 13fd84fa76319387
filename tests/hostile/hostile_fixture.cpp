#include "hostile_fixture.h"

#include "test_support.h"
#include "app_services.h"
#include "skin_archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace hostile {

QMap<QString, qint64> Snapshot(const QString &root)
{
    QMap<QString, qint64> entries;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries.insert(base.relativeFilePath(info.filePath()), info.isDir() ? -1 : info.size());
    }
    return entries;
}

QStringList Changes(const QMap<QString, qint64> &before, const QMap<QString, qint64> &after)
{
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()) || before.value(it.key()) != it.value())
            changed << it.key();
    }
    return changed;
}

NestedApp::NestedApp(const QStringList &packOptions)
{
    if (!m_outer.isValid())
        return;
    QStringList arguments{QStringLiteral("app-dir"), app()};
    arguments += packOptions;
    QByteArray err;
    m_valid = testsupport::RunProgram(testsupport::PackBin(), arguments, nullptr, &err) == 0;
}

NestedApp::~NestedApp() = default;

SkinArchive &NestedApp::zip()
{
    if (!m_zip)
        m_zip = std::make_unique<SkinArchive>(app() + QStringLiteral("data/skin.isn"));
    return *m_zip;
}

std::unique_ptr<AppServices> NestedApp::makeCommon(bool manageWorkingFiles)
{
    return std::make_unique<AppServices>(zip(), app(), manageWorkingFiles);
}

WorkerRun::WorkerRun(const QString &tempPath, const QList<PictureJob> &jobs, PictureFetchLimits limits)
{
    m_worker = new PictureWorker(tempPath, &m_workers, limits);
    m_workers.registerWorker(m_worker->threadId(), m_worker);
    QObject::connect(m_worker, &PictureWorker::pictureReady, &m_receiver,
                     [this](const QString &id) { m_ready << id; }, Qt::QueuedConnection);
    for (const PictureJob &job : jobs)
        m_worker->addJob(job);
}

WorkerRun::~WorkerRun()
{
    m_workers.stopWorkers(); // a worker still registered is stopped and released here
}

bool WorkerRun::runToEnd(int timeoutMs)
{
    QPointer<PictureWorker> watch(m_worker);
    m_worker->startJobs();
    const bool ended = WaitFor([&] { return watch.isNull(); }, timeoutMs);
    // Notices queued before the end are delivered by now or in this round.
    QCoreApplication::processEvents();
    return ended;
}

QStringList CacheFiles(const QString &tempPath)
{
    return QDir(tempPath).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace hostile
