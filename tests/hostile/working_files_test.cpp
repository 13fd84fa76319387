// Working folders and files in an application folder that someone else could
// have prepared: links planted as temp/, config.ini or .hidden lead nowhere,
// another user's folder or file is refused, and what the client makes is for
// the user alone.

#include "common/app_services.h"
#include "fixture_server.h"
#include "hostile_fixture.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirelo {

using namespace hostile;

namespace {

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Permission bits as lstat sees them (-1 when missing).
int modeOf(const QString &path)
{
    struct stat info{};
    if (::lstat(QFile::encodeName(QDir::cleanPath(path)).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

bool isLink(const QString &path)
{
    return QFileInfo(QDir::cleanPath(path)).isSymLink();
}

// The outer folder holds, beside the application folder, a "victim" folder
// with files of its own and a victim file: the places a planted link points at.
class WorkingFilesTest : public ::testing::Test
{
public: // the case table's planting functions reach in
    void SetUp() override
    {
        ASSERT_TRUE(app.isValid());
        ASSERT_TRUE(QDir(app.outer()).mkpath("victim"));
        ASSERT_TRUE(writeAll(victim() + "keep.txt", "the victim's own file\n"));
        ASSERT_TRUE(writeAll(victimFile(), "victim=1\n"));
        before = snapshot(victim());
        victimFileBefore = readWholeFile(victimFile());
    }

    QString victim() const { return app.outer() + "victim/"; }
    QString victimFile() const { return app.outer() + "victim.ini"; }
    void plant(const QString &name, const QString &target)
    {
        ASSERT_TRUE(QFile::link(target, app.app() + name)) << name.toStdString();
    }
    void expectVictimUntouched()
    {
        EXPECT_TRUE(changedFiles(before, snapshot(victim())).isEmpty()) << changedFiles(before, snapshot(victim())).join(", ").toStdString();
        EXPECT_EQ(snapshot(victim()).size(), before.size()) << "a file of the victim folder was deleted";
        EXPECT_EQ(readWholeFile(victimFile()), victimFileBefore);
    }
    // The creation must fail with a message that names the refused path.
    void expectRefused(const QString &name, const char *why)
    {
        try {
            auto services = app.makeServices();
            ADD_FAILURE() << "the client started with " << name.toStdString() << " planted";
        } catch (const Exception &error) {
            EXPECT_TRUE(error.message().contains(QDir::cleanPath(app.app() + name))) << error.what();
            EXPECT_TRUE(error.message().contains(QLatin1String(why))) << error.what();
        }
    }

    NestedApp app;
    QMap<QString, qint64> before;
    QByteArray victimFileBefore;
};

TEST_F(WorkingFilesTest, LinksPlantedBeforeTheStartAreRefused)
{
    struct Case
    {
        const char *name;
        std::function<void(WorkingFilesTest &)> plantIt;
    };
    const Case cases[] = {
        {"temp", [](WorkingFilesTest &t) { t.plant("temp", t.victim()); }},
        {"config.ini", [](WorkingFilesTest &t) { t.plant("config.ini", t.victimFile()); }},
        {".hidden", [](WorkingFilesTest &t) { t.plant(".hidden", t.victimFile()); }},
        // A link to nothing yet: the client must not make the file it names.
        {"config.ini", [](WorkingFilesTest &t) { t.plant("config.ini", t.app.outer() + "made-through-link"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case from a clean folder: only the one link planted.
        QFile::remove(app.app() + c.name);
        QDir(app.app() + "temp").removeRecursively();
        QFile::remove(app.app() + "config.ini");
        QFile::remove(app.app() + ".hidden");
        c.plantIt(*this);
        expectRefused(QString::fromLatin1(c.name), "symbolic link");
        expectVictimUntouched();
        EXPECT_FALSE(QFileInfo::exists(app.outer() + "made-through-link"));
        EXPECT_TRUE(isLink(app.app() + c.name)) << "the link itself stays as it was";
        QFile::remove(app.app() + c.name);
    }
}

TEST_F(WorkingFilesTest, LinksPlantedWhileRunningAreNotFollowedAtExit)
{
    // The demonstrated attack: temp/ swapped for a link to another folder had
    // that folder's files deleted at exit, and a linked config.ini had its
    // target rewritten.
    auto services = app.makeServices();
    ASSERT_FALSE(services->settings().keepCache()); // the cache is cleared at exit
    ASSERT_TRUE(QDir(app.temp()).removeRecursively());
    plant("temp", victim());
    ASSERT_TRUE(QFile::remove(app.app() + "config.ini"));
    plant("config.ini", victimFile());
    services.reset();

    expectVictimUntouched();
    EXPECT_TRUE(isLink(app.app() + "temp"));
    EXPECT_TRUE(isLink(app.app() + "config.ini"));
}

TEST_F(WorkingFilesTest, ClearingTheCacheRemovesOnlyRegularFilesOfTheRealFolder)
{
    auto services = app.makeServices();
    ASSERT_TRUE(writeAll(app.temp() + "1.jpg", "x"));
    ASSERT_TRUE(QDir(app.temp()).mkpath("sub"));
    ASSERT_TRUE(writeAll(app.temp() + "sub/2.jpg", "x"));
    ASSERT_TRUE(QFile::link(victim(), app.temp() + "folder-link"));
    ASSERT_TRUE(QFile::link(victim() + "keep.txt", app.temp() + "3.jpg"));
    ASSERT_TRUE(QFile::link(victim(), app.temp() + "sub/deeper-link"));
    services.reset(); // release clears the cache

    expectVictimUntouched();
    // Regular files and the real sub-folder's file are gone; the links stay,
    // and so does the folder that holds them.
    EXPECT_FALSE(QFileInfo::exists(app.temp() + "1.jpg"));
    EXPECT_FALSE(QFileInfo::exists(app.temp() + "sub/2.jpg"));
    EXPECT_TRUE(isLink(app.temp() + "folder-link"));
    EXPECT_TRUE(isLink(app.temp() + "3.jpg"));
}

TEST_F(WorkingFilesTest, AnotherUsersFolderOrFileIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a file of another user needs root";
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    for (const char *name : {"temp", "config.ini", ".hidden"}) {
        SCOPED_TRACE(name);
        const QString path = app.app() + name;
        if (QString::fromLatin1(name) == QLatin1String("temp"))
            ASSERT_TRUE(QDir().mkpath(path));
        else
            ASSERT_TRUE(writeAll(path, "[config]\ndeltmp=1\n"));
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        const QByteArray content = readWholeFile(path);
        expectRefused(QString::fromLatin1(name), "belongs to another user");
        EXPECT_EQ(readWholeFile(path), content);
        QDir(path).removeRecursively();
        QFile::remove(path);
    }
}

TEST_F(WorkingFilesTest, WhatTheClientMakesIsForTheUserAlone)
{
    // Left by an earlier version: readable by everyone.
    ASSERT_TRUE(QDir().mkpath(app.temp()));
    ASSERT_EQ(::chmod(QFile::encodeName(app.temp()).constData(), 0755), 0);
    ASSERT_TRUE(writeAll(app.app() + ".hidden", "other\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(app.app() + ".hidden").constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(app.app() + "data/data.db").constData(), 0644), 0);
    {
        auto services = app.makeServices();
        EXPECT_EQ(modeOf(app.temp()), 0700);
        EXPECT_EQ(modeOf(app.app() + "config.ini"), 0600);
        EXPECT_EQ(modeOf(app.app() + ".hidden"), 0600);
        EXPECT_EQ(modeOf(app.app() + "data/data.db"), 0600);

        // A picture written by a real picture loader.
        FixtureServer server;
        ASSERT_TRUE(server.isRunning());
        server.serve("/pic/7_b.jpg", makeJpeg(16, 16), "image/jpeg");
        LoaderRun run(services->pictureCache().path(), {PictureJob{"7", server.url("/pic/7")}}); // the loader adds "_b.jpg"
        ASSERT_TRUE(run.runToEnd());
        ASSERT_EQ(run.ready(), QStringList{"7"});
        EXPECT_EQ(modeOf(app.temp() + "7.jpg"), 0600);

        services->settings().setKeepCache(true);
    }
    // The settings file as rewritten at exit.
    EXPECT_TRUE(readWholeFile(app.app() + "config.ini").contains("deltmp=1"));
    EXPECT_EQ(modeOf(app.app() + "config.ini"), 0600);

    // The favourites database made by the distributor's tool, alone and within an application folder.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(testsupport::runProgram(testsupport::packBin(), {"favourites-db", dir.filePath("fav.db")}), 0);
    EXPECT_EQ(modeOf(dir.filePath("fav.db")), 0600);
    EXPECT_EQ(modeOf(app.app() + "data/data.db"), 0600);
    ASSERT_EQ(testsupport::runProgram(testsupport::packBin(), {"app-dir", dir.filePath("app")}), 0);
    EXPECT_EQ(modeOf(dir.filePath("app/data/data.db")), 0600);
}

} // namespace

} // namespace mirelo
