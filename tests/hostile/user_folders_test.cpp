// The folders the client keeps its files in, against other local users. As
// found in review: "mirelo" folders left writable by everyone or owned by
// another user were used, under umask 000 the client itself made ~/.local,
// ~/.local/share, ~/.cache and ~/.config writable by everyone, and a relative
// XDG_* value put the user's files under the folder the client started in.

#include "cipher/exception.h"
#include "common/app_layout.h"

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

namespace {

// Each test plants folders under a temporary root, points the environment at them through
// ScratchHome, then builds an AppLayout and calls prepareUserFolders(), which either throws an
// Exception naming the refused folder or makes what is absent. Environment, umask and current
// folder belong to the whole process, so each is put back after use. The environment has to be set
// before AppLayout::installed() is called, because the folders under test are derived from it.
const char *const Variables[] = {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};

// HOME in a scratch folder, the XDG variables unset; restored afterwards.
class ScratchHome
{
public:
    ScratchHome()
    {
        for (const char *name : Variables) {
            m_saved.append({name, qgetenv(name)});
            qunsetenv(name);
        }
        qputenv("HOME", QFile::encodeName(home()));
        QDir().mkpath(home());
        // Stands in for the system-wide install folder, so that XDG_DATA_DIRS leads into the
        // scratch root and not to a real installation on the host.
        QDir().mkpath(m_root.filePath("usr/share/mirelo"));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_root.filePath("usr/share")));
    }
    ~ScratchHome()
    {
        for (const auto &[name, value] : m_saved) {
            // qgetenv gives a null array for a variable that was not set and an empty one for a
            // variable set to nothing; testing isNull() restores the two differently.
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    QString home() const { return m_root.filePath("home"); }
    QString path(const QString &relative) const { return m_root.filePath(relative); }

private:
    // Removed with its contents when the members are destroyed, which is after the destructor body
    // has put the environment back.
    QTemporaryDir m_root;
    QList<std::pair<const char *, QByteArray>> m_saved;
};

// Sets the process's file mode mask for one scope. umask() returns the mask it replaces, and that
// value is what the destructor restores.
class Umask
{
public:
    explicit Umask(mode_t mask) : m_saved(::umask(mask)) {}
    ~Umask() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

// Permission bits including set-id and sticky, without following a symbolic link. A path that
// cannot be read gives mode_t(-1), which no masked mode can equal, so a folder that was not made
// fails a comparison with 0700.
mode_t modeOf(const QString &path)
{
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : mode_t(-1);
}

// False when the host has no such account or the change of owner fails; only the last folder of
// the path changes hands, its parents stay the user's.
bool giveToNobody(const QString &path)
{
    const passwd *nobody = ::getpwnam("nobody");
    return nobody && ::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
}

TEST(HostileUserFolders, OnlyFoldersOfTheUsersOwnAreUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's folder can only be made as root";
    struct Case
    {
        const char *name;
        bool portable;
        std::function<bool(const ScratchHome &, const QString &app)> plant; // false: could not plant
        QString refused; // relative to the scratch root, or to app/ when portable; empty: accepted
        const char *reason;
    };
    const Case cases[] = {
        {"installed, nothing there yet", false, [](const ScratchHome &, const QString &) { return true; }, {}, ""},
        {"the data folder's mirelo writable by everyone", false,
         [](const ScratchHome &h, const QString &) {
             // mkpath alone is narrowed by the umask (0777 under 022 becomes 0755), so the mode is
             // set explicitly.
             return QDir().mkpath(h.path("home/.local/share/mirelo")) &&
                    ::chmod(QFile::encodeName(h.path("home/.local/share/mirelo")).constData(), 0777) == 0;
         },
         "home/.local/share/mirelo", "others can write to it"},
        {"the settings folder's mirelo owned by another user", false,
         [](const ScratchHome &h, const QString &) {
             return QDir().mkpath(h.path("home/.config/mirelo")) && giveToNobody(h.path("home/.config/mirelo"));
         },
         "home/.config/mirelo", "it belongs to another user"},
        {"the cache folder's mirelo 0703", false,
         [](const ScratchHome &h, const QString &) {
             // 0703 gives the group nothing and others write and search (3 = 2 + 1): the write bit
             // for others must be enough for a refusal.
             return QDir().mkpath(h.path("home/.cache/mirelo")) &&
                    ::chmod(QFile::encodeName(h.path("home/.cache/mirelo")).constData(), 0703) == 0;
         },
         "home/.cache/mirelo", "others can write to it"},
        {"portable data/ as made by mirelo-pack", true, [](const ScratchHome &, const QString &) { return true; }, {}, ""},
        {"portable data/ writable by everyone", true,
         [](const ScratchHome &, const QString &app) {
             return ::chmod(QFile::encodeName(app + "data").constData(), 0777) == 0;
         },
         "data", "others can write to it"},
        {"portable data/ owned by another user", true,
         [](const ScratchHome &, const QString &app) { return giveToNobody(app + "data"); }, "data",
         "it belongs to another user"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root for each case, so a folder planted by one cannot cause the refusal expected
        // in another.
        ScratchHome scratch;
        const QString app = scratch.path("app/");
        ASSERT_TRUE(QDir().mkpath(app + "data"));
        ASSERT_TRUE(c.plant(scratch, app));
        const AppLayout layout = c.portable ? AppLayout::portable(app) : AppLayout::installed();
        const QString refused = c.portable ? QDir::cleanPath(app + c.refused) : scratch.path(c.refused);
        try {
            layout.prepareUserFolders();
            EXPECT_TRUE(c.refused.isEmpty()) << "accepted";
        } catch (const Exception &error) {
            // The whole message is compared, so the right reason given for the wrong folder fails
            // too.
            EXPECT_EQ(error.message(), QStringLiteral("Refusing %1: %2").arg(refused, QLatin1String(c.reason)));
        }
    }
}

TEST(HostileUserFolders, FoldersTheClientMakesAreTheUsersAloneUnderAnyUmask)
{
    // A folder requested with 0777 would end as 0777, 0755 and 0700 under these masks; expecting
    // 0700 each time shows that the mode does not depend on the mask.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        ScratchHome scratch;
        const mode_t homeBefore = modeOf(scratch.home());
        {
            // Covers only the call under test: the scratch home already exists, and the old mask
            // is back before the modes are read.
            Umask umask(mask);
            AppLayout::installed().prepareUserFolders();
        }
        for (const char *folder : {"home/.local", "home/.local/share", "home/.local/share/mirelo", "home/.config",
                                   "home/.config/mirelo", "home/.cache", "home/.cache/mirelo"}) {
            SCOPED_TRACE(folder);
            EXPECT_EQ(modeOf(scratch.path(folder)), mode_t(0700));
        }
        // A folder that was there stays as it was.
        EXPECT_EQ(modeOf(scratch.home()), homeBefore);
    }
}

TEST(HostileUserFolders, RelativeXdgValuesAreIgnored)
{
    ScratchHome scratch;
    const QString start = scratch.path("start");
    ASSERT_TRUE(QDir().mkpath(start));
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(start));
    // Three spellings of a relative path: bare, with a leading "./" and with a trailing slash.
    // ScratchHome restores these variables as well.
    qputenv("XDG_DATA_HOME", "data");
    qputenv("XDG_CONFIG_HOME", "./config");
    qputenv("XDG_CACHE_HOME", "cache/");
    // A relative entry ahead of an absolute one: only the first is to be skipped, so the skin path
    // below must come from the second.
    qputenv("XDG_DATA_DIRS", "share:" + QFile::encodeName(scratch.path("usr/share")));
    const AppLayout layout = AppLayout::installed();
    layout.prepareUserFolders();
    // Back before the checks, and before the scratch root that holds the start folder is removed.
    QDir::setCurrent(saved);

    EXPECT_EQ(layout.favouritesPath(), scratch.path("home/.local/share/mirelo/data.db"));
    EXPECT_EQ(layout.localSettingsPath(), scratch.path("home/.config/mirelo/config.ini"));
    EXPECT_EQ(layout.cacheFolder(), scratch.path("home/.cache/mirelo/temp/"));
    EXPECT_EQ(layout.skinArchivePath(), scratch.path("usr/share/mirelo/skin.isn"));
    // Hidden entries are listed too, so a dot folder made here would also be noticed.
    EXPECT_EQ(QDir(start).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList())
        << "nothing is made where the client started";
}

} // namespace

} // namespace mirelo
