// Where the client's files live: the portable folder beside the executable,
// or the XDG folders of an installed client.

#include "cipher/exception.h"
#include "common/app_layout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace mirelo {

namespace {

// Checks which folders AppLayout::detect picks and what prepareUserFolders then makes in them,
// using real files under a temporary root. A ScratchXdg comes first and points the XDG variables
// into that root; writeFile then puts down the files that decide the outcome, making missing
// parent folders; detect runs only after both. The tests compare the paths the layout reports,
// then look at the disk to see what preparing the folders made, kept or refused.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A fatal assertion leaves only this helper; the calling test runs on with the failure
    // recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is closed, and so flushed, when it goes out of scope, so detect finds the bytes on
    // disk. WriteOnly replaces what was there before.
    file.write(bytes);
}

// A scratch home with XDG variables pointing into it, restored afterwards.
class ScratchXdg
{
public:
    ScratchXdg()
    {
        // Saved before the first change. An unset variable comes back as a null array, a set but
        // empty one as a non-null array, which the destructor tells apart.
        for (const char *name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            m_saved.append({name, qgetenv(name)});
        // Only names are set here; the folders themselves are not made, so a test can tell whether
        // prepareUserFolders made them.
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("home/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("home/config")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(path("home/cache")));
        // A colon-separated list in order of preference: usr/local/share is searched before
        // usr/share.
        qputenv("XDG_DATA_DIRS", QFile::encodeName(path("usr/local/share") + ':' + path("usr/share")));
    }
    ~ScratchXdg()
    {
        // Two of these may be alive at once if they end in reverse order: the inner one puts back
        // the outer one's values, then the outer one the real ones.
        for (const auto &[name, value] : m_saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    QString path(const QString &relative) const { return m_root.filePath(relative); }

private:
    // Deletes the whole tree when destroyed, which is after the destructor's body has restored the
    // environment.
    QTemporaryDir m_root;
    QList<std::pair<const char *, QByteArray>> m_saved;
};

} // namespace

TEST(AppLayout, APortableFolderKeepsEverythingBesideTheExecutable)
{
    ScratchXdg xdg;
    const QString folder = xdg.path("unpacked");
    // The one file written in this test, so the skin under data/ alone makes the folder count as
    // portable.
    writeFile(folder + "/data/skin.isn", "skin");

    const AppLayout layout = AppLayout::detect(folder);
    EXPECT_TRUE(layout.isPortable());
    EXPECT_EQ(layout.appFolder(), folder + '/');
    EXPECT_EQ(layout.skinArchivePath(), folder + "/data/skin.isn");
    EXPECT_EQ(layout.favouritesPath(), folder + "/data/data.db");
    EXPECT_EQ(layout.localSettingsPath(), folder + "/config.ini");
    EXPECT_EQ(layout.cacheFolder(), folder + "/temp/");

    layout.prepareUserFolders(); // nothing of the user's is made for a portable folder
    // The variables still point below home, so a folder made there for the user would show up
    // here.
    EXPECT_FALSE(QFileInfo::exists(xdg.path("home")));
}

TEST(AppLayout, AnInstalledClientTakesTheSkinFromTheUserThenTheSystem)
{
    struct Case {
        const char *name;
        bool userSkin, localSkin, systemSkin;
        const char *expected;
    };
    const Case cases[] = {
        {"user skin wins", true, true, true, "home/data/mirelo/skin.isn"},
        {"first system folder", false, true, true, "usr/local/share/mirelo/skin.isn"},
        {"second system folder", false, false, true, "usr/share/mirelo/skin.isn"},
        // None anywhere: the path of the first system folder, so the missing
        // archive's error names where the package puts it.
        {"none", false, false, false, "usr/local/share/mirelo/skin.isn"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root for each case: the skins written for the first case would otherwise still
        // be found in the last.
        ScratchXdg xdg;
        if (c.userSkin)
            writeFile(xdg.path("home/data/mirelo/skin.isn"), "user");
        if (c.localSkin)
            writeFile(xdg.path("usr/local/share/mirelo/skin.isn"), "local");
        if (c.systemSkin)
            writeFile(xdg.path("usr/share/mirelo/skin.isn"), "system");

        // No data/skin.isn lies under usr/bin, so the client counts as installed.
        const AppLayout layout = AppLayout::detect(xdg.path("usr/bin"));
        EXPECT_FALSE(layout.isPortable());
        EXPECT_EQ(layout.skinArchivePath(), xdg.path(c.expected));
        EXPECT_EQ(layout.favouritesPath(), xdg.path("home/data/mirelo/data.db"));
        EXPECT_EQ(layout.localSettingsPath(), xdg.path("home/config/mirelo/config.ini"));
        EXPECT_EQ(layout.cacheFolder(), xdg.path("home/cache/mirelo/temp/"));
    }
}

TEST(AppLayout, FirstStartCopiesTheShippedDatabaseOnceAndNeverMakesOne)
{
    ScratchXdg xdg;
    writeFile(xdg.path("usr/share/mirelo/skin.isn"), "system");
    writeFile(xdg.path("usr/share/mirelo/data.db"), "empty database");
    // Mode 0444 on the source: a copy that took over these permissions would fail the 0600 check
    // below.
    QFile::setPermissions(xdg.path("usr/share/mirelo/data.db"),
                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);

    const AppLayout layout = AppLayout::detect(xdg.path("usr/bin"));
    EXPECT_EQ(layout.shippedFavouritesPath(), xdg.path("usr/share/mirelo/data.db"));
    layout.prepareUserFolders();

    QFile copied(layout.favouritesPath());
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "empty database");
    copied.close();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(layout.favouritesPath()).constData(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_TRUE(QFileInfo(layout.localSettingsPath()).dir().exists());
    // cleanPath drops the slash after temp, so dir() is the parent, home/cache/mirelo. With the
    // slash left on, dir() would be temp itself.
    EXPECT_TRUE(QFileInfo(QDir::cleanPath(layout.cacheFolder())).dir().exists());

    // The user's favourites are never replaced by the empty copy again.
    writeFile(layout.favouritesPath(), "the user's favourites");
    layout.prepareUserFolders();
    QFile kept(layout.favouritesPath());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the user's favourites");

    // Without a shipped database, none is made.
    ScratchXdg bare;
    writeFile(bare.path("usr/share/mirelo/skin.isn"), "system");
    const AppLayout withoutDatabase = AppLayout::detect(bare.path("usr/bin"));
    withoutDatabase.prepareUserFolders();
    EXPECT_FALSE(QFileInfo::exists(withoutDatabase.favouritesPath()));
}

TEST(AppLayout, AnUnwritableCacheFolderIsAClearErrorThatLosesNothing)
{
    ScratchXdg xdg;
    writeFile(xdg.path("usr/share/mirelo/skin.isn"), "system");
    writeFile(xdg.path("home/data/mirelo/data.db"), "the user's favourites");
    // A file where the cache folder should be: no folder can be made there,
    // not even by root (for whom permission bits would not stop it).
    writeFile(xdg.path("home/cache"), "not a folder");

    const AppLayout layout = AppLayout::detect(xdg.path("usr/bin"));
    try {
        layout.prepareUserFolders();
        FAIL() << "an unwritable cache folder was accepted";
    } catch (const Exception &error) {
        // The message must name the folder that could not be made, which is why the exception is
        // caught here and not just expected.
        EXPECT_TRUE(error.message().contains(xdg.path("home/cache/mirelo"))) << error.message().toStdString();
    }
    QFile kept(layout.favouritesPath());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the user's favourites");
}

TEST(AppLayout, ASymlinkedUserFolderIsRefused)
{
    ScratchXdg xdg;
    writeFile(xdg.path("usr/share/mirelo/skin.isn"), "system");
    QDir().mkpath(xdg.path("elsewhere"));
    QDir().mkpath(xdg.path("home/cache"));
    // The link leads to an existing folder, so making folders through it would succeed; the
    // refusal has to come from looking at the link itself.
    ASSERT_TRUE(QFile::link(xdg.path("elsewhere"), xdg.path("home/cache/mirelo")));

    const AppLayout layout = AppLayout::detect(xdg.path("usr/bin"));
    EXPECT_THROW(layout.prepareUserFolders(), Exception);
}

} // namespace mirelo
