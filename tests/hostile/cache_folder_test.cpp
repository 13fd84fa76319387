// The picture cache folder as other local users and old files leave it: the
// folder swapped for a link after the start, files of other names inside it,
// and thousands of tiny files. The folder is used through the handle opened
// at the start, only the client's own files are counted or removed, and the
// quota counts the disk blocks the files take and their number.

#include "client/picture_cache_folder.h"
#include "common/app_services.h"
#include "hostile_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace mirelo {

using namespace hostile;

namespace {

bool writeFileBytes(const QString &path, const QByteArray &bytes, int secondsAgo = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    if (secondsAgo == 0)
        return true;
    timeval now;
    ::gettimeofday(&now, nullptr);
    const timeval times[2] = {{now.tv_sec - secondsAgo, 0}, {now.tv_sec - secondsAgo, 0}};
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

qint64 allocatedBytesOf(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? qint64(status.st_blocks) * 512 : -1;
}

TEST(HostileCacheFolder, TheClientsOwnNames)
{
    const struct
    {
        const char *name;
        bool own;
    } cases[] = {
        {"123.jpg", true},           {"0.jpg", true},           {"123.jpg.4567-8.part", true},
        {"backup.tar", false},       {"photo.jpg", false},      {"12a.jpg", false},
        {"123.jpeg", false},         {".jpg", false},           {"123.jpg.part", false},
        {"123.jpg.4567-.part", false}, {"123.jpg.-8.part", false}, {"123.jpg.45x7-8.part", false},
        {"123.JPG", false},          {"123.jpg.4567-8.partx", false}, {"1.jpg ", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PictureCacheFolder::isClientFileName(c.name), c.own) << c.name;
}

// Another user who can write the parent swaps temp/ for a link to a folder
// of theirs once the client runs: the pictures still go into the folder
// opened at the start, and nothing in the link's target is written, counted
// or removed, not even a file under a name the client writes.
TEST(HostileCacheFolder, TheFolderSwappedForALinkAfterTheStartLeadsNowhere)
{
    FixtureServer server;
    ASSERT_TRUE(server.isRunning());
    const QByteArray picture = withJunkTail(makeJpeg(16, 16), 40 * 1024);
    QList<PictureJob> jobs;
    for (int i = 0; i < 10; ++i) {
        jobs << PictureJob{QString::number(300 + i), server.url(QStringLiteral("/p/%1").arg(i))};
        server.serve(QStringLiteral("/p/%1_b.jpg").arg(i), picture, "image/jpeg");
    }

    NestedApp app;
    ASSERT_TRUE(app.isValid());
    auto services = app.makeServices(); // opens temp/
    const qint64 onDisk = [&] {
        const QString probe = app.temp() + "probe";
        writeFileBytes(probe, picture);
        const qint64 n = allocatedBytesOf(probe);
        QFile::remove(probe);
        return n;
    }();
    ASSERT_GT(onDisk, 0);
    services->pictureCache().folder().setQuota(4 * onDisk); // the ten pictures make it evict

    const QString target = app.outer() + "target/";
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(writeFileBytes(target + "backup.tar", QByteArray(300 * 1024, 'b'), 9000));
    ASSERT_TRUE(writeFileBytes(target + "9.jpg", picture, 9000));
    const QString moved = app.app() + "temp.moved/";
    ASSERT_EQ(::rename(QFile::encodeName(app.app() + "temp").constData(), QFile::encodeName(app.app() + "temp.moved").constData()), 0);
    ASSERT_TRUE(QFile::link(app.outer() + "target", app.app() + "temp"));
    const auto before = snapshot(target);

    QStringList ready;
    QObject::connect(&services->pictures(), &PictureLoader::pictureReady, &services->pictures(),
                     [&](const QString &id, const QImage &) { ready << id; });
    services->pictures().replaceJobs(jobs);
    ASSERT_TRUE(waitUntil([&] { return services->pictures().isIdle(); }, 30000));

    EXPECT_EQ(ready.size(), 10);
    EXPECT_EQ(snapshot(target), before) << "nothing written into the link's target, nothing removed there";
    EXPECT_TRUE(QFile::exists(target + "backup.tar"));
    EXPECT_TRUE(QFile::exists(target + "9.jpg"));
    EXPECT_EQ(cacheFiles(moved).size(), 4) << "the folder opened at the start holds the pictures, within the quota";
    services->settings().setKeepCache(false);
    services.reset();
    EXPECT_TRUE(QFileInfo(app.app() + "temp").isSymLink()) << "the link stays";
    EXPECT_TRUE(QFile::exists(target + "backup.tar"));
}

// Files of other names in the cache folder, the oldest of all, are neither
// counted against the quota nor removed to make room; the client's own
// oldest files and a temporary file left behind go first.
TEST(HostileCacheFolder, AForeignFileInTheFolderIsNeverDeleted)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.path() + "/temp/";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray picture = withJunkTail(makeJpeg(16, 16), 20 * 1024);
    const QStringList foreign{"backup.tar", "photo.jpg", "12a.jpg", "123.jpeg", "12.jpg.part"};
    for (const QString &name : foreign)
        ASSERT_TRUE(writeFileBytes(folder + name, name == "backup.tar" ? QByteArray(300 * 1024, 'b') : picture, 9000));
    ASSERT_TRUE(writeFileBytes(folder + "77.jpg", picture, 5000));
    ASSERT_TRUE(writeFileBytes(folder + "78.jpg.4242-1.part", picture, 5000));
    const qint64 onDisk = allocatedBytesOf(folder + "77.jpg");
    ASSERT_GT(onDisk, 0);

    PictureCacheFolder cache(folder, 3 * onDisk);
    for (const char *id : {"401", "402", "403"})
        EXPECT_TRUE(cache.store(QString::fromLatin1(id), picture)) << id;

    QStringList expected = foreign + QStringList{"401.jpg", "402.jpg", "403.jpg"};
    expected.sort();
    EXPECT_EQ(cacheFiles(folder), expected) << "77.jpg and the stale temporary file went; no other name";
    EXPECT_EQ(cache.usedBytes(), 3 * onDisk) << "only the client's files are counted";
    EXPECT_EQ(cache.fileCount(), 3);
}

// Thousands of valid tiny pictures take a block of disk each whatever their
// size: the quota counts blocks, and the number of files is capped.
TEST(HostileCacheFolder, ManyTinyFilesHitTheFileCap)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.path() + "/temp/";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray tiny = makeJpeg(1, 1);
    ASSERT_LT(tiny.size(), 1024);
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(writeFileBytes(folder + QStringLiteral("%1.jpg").arg(i), tiny, 9000 - i));

    PictureCacheFolder cache(folder);
    cache.setMaxFiles(1000);
    ASSERT_TRUE(cache.store("9999", tiny));

    const QStringList left = cacheFiles(folder);
    EXPECT_EQ(left.size(), 1000);
    EXPECT_EQ(cache.fileCount(), 1000);
    EXPECT_TRUE(left.contains("9999.jpg"));
    EXPECT_TRUE(left.contains("2999.jpg")) << "the newest stayed";
    EXPECT_FALSE(left.contains("0.jpg")) << "the oldest went";
    qint64 blocks = 0, bytes = 0;
    for (const QString &name : left) {
        blocks += allocatedBytesOf(folder + name);
        bytes += QFileInfo(folder + name).size();
    }
    EXPECT_EQ(cache.usedBytes(), blocks) << "counted by the blocks the files take";
    EXPECT_GT(cache.usedBytes(), bytes);
    std::printf("[ figure ] 1,000 pictures of %lld bytes: %lld bytes of content, %lld bytes of disk counted\n",
                static_cast<long long>(tiny.size()), static_cast<long long>(bytes),
                static_cast<long long>(cache.usedBytes()));
}

TEST(HostileCacheFolder, AFolderOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a folder of another user needs root";
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.path() + "/temp/";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid), 0);

    PictureCacheFolder cache(folder);
    EXPECT_FALSE(cache.open());
    EXPECT_FALSE(cache.store("1", makeJpeg()));
    EXPECT_FALSE(cache.contains("1"));
    EXPECT_TRUE(cacheFiles(folder).isEmpty());

    // Through a link to it, even one of ours: never followed.
    const QString link = root.path() + "/link";
    ASSERT_TRUE(QFile::link(folder, link));
    PictureCacheFolder linked(link + "/");
    EXPECT_FALSE(linked.open());
}

} // namespace

} // namespace mirelo
