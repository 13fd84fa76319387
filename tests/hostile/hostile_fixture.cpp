/*
 * Supports tests that watch what a run leaves on disk. NestedApp has the pack program lay out an
 * application folder and hands out services over one shared skin archive. LoaderRun drives a
 * picture loader on a cache folder and collects its notices. A snapshot taken before the run and
 * one taken after it go to changedFiles, which reports the difference.
 */
#include "hostile_fixture.h"

#include "common/app_services.h"
#include "skin/skin_archive.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace mirelo {

namespace hostile {

QMap<QString, qint64> snapshot(const QString &root)
{
    QMap<QString, qint64> entries;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Folders get -1, so an empty file (0) replaced by a folder of the same name still counts
        // as a change.
        entries.insert(base.relativeFilePath(info.filePath()), info.isDir() ? -1 : info.size());
    }
    return entries;
}

QStringList changedFiles(const QMap<QString, qint64> &before, const QMap<QString, qint64> &after)
{
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // The contains check is needed because value() gives 0 for a missing key, which would hide
        // a new empty file. Only sizes are compared, and entries that disappeared are not listed.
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
    m_valid = testsupport::runProgram(testsupport::packBin(), arguments, nullptr, &err) == 0;
}

// Defined here because the unique_ptr needs the complete SkinArchive type, which the header only
// declares.
NestedApp::~NestedApp() = default;

SkinArchive &NestedApp::skin()
{
    // Built on first use, after the constructor has laid the folder out; later calls return the
    // same object.
    if (!m_skin)
        m_skin = std::make_unique<SkinArchive>(app() + QStringLiteral("data/skin.isn"));
    return *m_skin;
}

std::unique_ptr<AppServices> NestedApp::makeServices(bool manageWorkingFiles)
{
    return std::make_unique<AppServices>(skin(), app(), manageWorkingFiles);
}

LoaderRun::LoaderRun(const QString &tempPath, const QList<PictureJob> &jobs, PictureFetchLimits limits)
    : m_jobs(jobs)
    , m_folder(tempPath, 0)
    , m_loader(std::make_unique<PictureLoader>(m_folder))
{
    m_loader->setLimits(limits);
    // Both handlers are connected before runToEnd queues a job, so no notice is missed.
    QObject::connect(m_loader.get(), &PictureLoader::pictureReady, m_loader.get(),
                     [this](const QString &id, const QImage &) { m_ready << id; });
    QObject::connect(m_loader.get(), &PictureLoader::pictureFailed, m_loader.get(),
                     [this](const QString &id) { m_failed << id; });
}

LoaderRun::~LoaderRun()
{
    // Stopped while m_ready and m_failed, which the handlers append to, still exist: they are
    // declared after m_loader and so are destroyed before it.
    m_loader->stop(); // transfers still running are abandoned here
}

bool LoaderRun::runToEnd(int timeoutMs)
{
    m_loader->replaceJobs(m_jobs);
    return waitUntil([&] { return m_loader->isIdle(); }, timeoutMs);
}

QStringList cacheFiles(const QString &tempPath)
{
    return QDir(tempPath).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace hostile

} // namespace mirelo
