// The Debian package of this build: made with CPack, checked with the
// desktop-entry and AppStream validators, unpacked into a scratch root and
// started as the menu starts it, for a user whose home holds nothing of
// Mirelo. The client finds its skin in the unpacked system folder, starts the
// demo gateway itself, shows the first page with pictures, stores a favourite
// in the user's data folder and clears its picture cache at exit.

#include "app/main_window.h"
#include "app/mirelo_application.h"
#include "app/picture_button.h"
#include "common/client_parts.h"
#include "find_control.h"
#include "test_support.h"
#include "wait_for.h"
#include "views/item_list_view.h"
#include "x_server.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace mirelo {

namespace {

const QString appId = QStringLiteral(MIRELO_APP_ID);
constexpr quint16 demoPort = 8790; // the default skin's gateway

struct ProcessRun
{
    int exitCode = -1;
    QString output;
};

ProcessRun run(const QString &program, const QStringList &arguments, const QString &workingFolder = QString())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    ProcessRun result;
    if (!process.waitForStarted(10000) || !process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished(5000);
        result.output = QStringLiteral("%1 did not run to its end").arg(program);
        return result;
    }
    result.output = QString::fromUtf8(process.readAll());
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// The mirelo-sandbox processes the process started.
QList<qint64> sandboxChildrenOf(qint64 pid)
{
    QList<qint64> found;
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!children.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray &child : children.readAll().split(' ')) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child.trimmed())));
        if (!child.trimmed().isEmpty() && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "mirelo-sandbox")
            found << child.trimmed().toLongLong();
    }
    return found;
}

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

int favouriteRows(const QString &database)
{
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("package-check"));
        db.setDatabaseName(database);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT COUNT(*) FROM info")) && query.next())
                rows = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("package-check"));
    return rows;
}

class PackageTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Builds the package once into a scratch folder and unpacks it.
        work = new QTemporaryDir();
        const QString packages = work->filePath(QStringLiteral("packages"));
        const ProcessRun cpack = run(QStringLiteral("cpack"),
                              {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), packages},
                              QStringLiteral(MIRELO_BUILD_DIR));
        const QStringList debs = QDir(packages).entryList({QStringLiteral("mirelo_*.deb")}, QDir::Files);
        if (cpack.exitCode != 0 || debs.size() != 1) {
            failure = QStringLiteral("cpack failed:\n") + cpack.output;
            return;
        }
        deb = packages + QLatin1Char('/') + debs.first();
        root = work->filePath(QStringLiteral("root"));
        const ProcessRun unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root});
        if (unpack.exitCode != 0)
            failure = QStringLiteral("dpkg-deb -x failed:\n") + unpack.output;
    }
    static void TearDownTestSuite()
    {
        delete work;
        work = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(failure.isEmpty()) << failure.toStdString(); }

    static QString unpacked(const QString &relative) { return root + QLatin1Char('/') + relative; }

    static QTemporaryDir *work;
    static QString deb, root, failure;
};

QTemporaryDir *PackageTest::work = nullptr;
QString PackageTest::deb, PackageTest::root, PackageTest::failure;

TEST_F(PackageTest, HoldsTheProgramsTheDataAndAValidDesktopEntryAndMetainfo)
{
    EXPECT_TRUE(QFileInfo(deb).fileName().startsWith(QStringLiteral("mirelo_")));
    for (const char *file : {"usr/bin/mirelo", "usr/bin/mirelo-pack", "usr/bin/mirelo-cli", "usr/bin/mirelo-sandbox"})
        EXPECT_TRUE(QFileInfo(unpacked(QLatin1String(file))).isExecutable()) << file;
    EXPECT_TRUE(QFileInfo(unpacked(QStringLiteral("usr/share/mirelo/skin.isn"))).isFile());
    EXPECT_TRUE(QFileInfo(unpacked(QStringLiteral("usr/share/mirelo/data.db"))).isFile());
    EXPECT_EQ(favouriteRows(unpacked(QStringLiteral("usr/share/mirelo/data.db"))), 0);
    EXPECT_TRUE(QFileInfo(unpacked(QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg").arg(appId))).isFile());
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(QFileInfo(unpacked(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(appId)))
                        .isFile())
            << size;

    const QString desktop = unpacked(QStringLiteral("usr/share/applications/%1.desktop").arg(appId));
    const ProcessRun entry = run(QStringLiteral("desktop-file-validate"), {desktop});
    EXPECT_EQ(entry.exitCode, 0) << entry.output.toStdString();
    EXPECT_TRUE(entry.output.trimmed().isEmpty()) << entry.output.toStdString();
    const ProcessRun metainfo = run(QStringLiteral("appstreamcli"),
                             {QStringLiteral("validate"), QStringLiteral("--no-net"),
                              unpacked(QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(appId))});
    EXPECT_EQ(metainfo.exitCode, 0) << metainfo.output.toStdString();

    // The menu starts what the entry's Exec line names; the window's class
    // is what StartupWMClass promises.
    QFile entryFile(desktop);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    const QByteArray text = entryFile.readAll();
    EXPECT_TRUE(text.contains("\nExec=mirelo\n"));
    EXPECT_TRUE(text.contains("\nStartupWMClass=Mirelo2011\n"));

    const ProcessRun control = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
    EXPECT_TRUE(control.output.contains(QStringLiteral("libqt6widgets6"))) << control.output.toStdString();
    EXPECT_TRUE(control.output.contains(QStringLiteral("libqt6sql6-sqlite"))) << control.output.toStdString();

    // The man pages, and the distributor's tool laying out a folder with the
    // package's own default skin (found from where the tool is installed).
    for (const char *page : {"mirelo", "mirelo-cli", "mirelo-pack", "mirelo-sandbox"})
        EXPECT_TRUE(QFileInfo(unpacked(QStringLiteral("usr/share/man/man1/%1.1").arg(QLatin1String(page)))).isFile()) << page;
    QTemporaryDir laidOut;
    ASSERT_TRUE(laidOut.isValid());
    const ProcessRun pack = run(unpacked(QStringLiteral("usr/bin/mirelo-pack")),
                                {QStringLiteral("app-dir"), laidOut.path()});
    EXPECT_EQ(pack.exitCode, 0) << pack.output.toStdString();
    EXPECT_TRUE(QFileInfo(laidOut.filePath(QStringLiteral("data/skin.isn"))).isFile());
}

TEST_F(PackageTest, TheProgramsAreBuiltWithTheDistributionsHardening)
{
    if (!MIRELO_DISTRIBUTION_FLAGS)
        GTEST_SKIP() << "this tree is built without MIRELO_DISTRIBUTION_FLAGS (scripts/package turns them on)";
    // What hardening-check looks for: full RELRO with BIND_NOW, the stack
    // protector, and checked string functions where the program uses any.
    QStringList programs;
    for (const char *file : {"usr/bin/mirelo", "usr/bin/mirelo-pack", "usr/bin/mirelo-cli", "usr/bin/mirelo-sandbox"})
        programs << unpacked(QLatin1String(file));
    const ProcessRun check = run(QStringLiteral(MIRELO_SOURCE_DIR "/scripts/check-hardening"), programs);
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_EQ(check.output.count(QStringLiteral(": hardened\n")), 4) << check.output.toStdString();
}

TEST_F(PackageTest, TheUnpackedClientShowsTheDemoStoresAFavouriteAndClearsItsCache)
{
    XServer screen;
    if (!screen.isRunning())
        SKIP_OR_FAIL_WITHOUT_X_SERVER("no virtual X server: " + screen.failure().toStdString());
    // Whoever listens on the skin's demo port gets nothing from the client:
    // it starts a sandbox of its own, on a port the kernel gives.
    QTcpServer squatter;
    const bool squatting = squatter.listen(QHostAddress::LocalHost, demoPort);

    // Where the first row's favourite button and the exit button lie, from
    // the same window laid out in this process.
    testsupport::AppDir twinFolder;
    ASSERT_TRUE(twinFolder.isValid());
    ClientParts twinParts(AppLayout::portable(twinFolder.path()));
    MainWindowOptions twinOptions;
    twinOptions.useTray = false;
    MainWindow twin(twinParts, twinOptions);
    ASSERT_TRUE(twin.isComplete());
    // Laid out as shown: the menu bar and the strips around the list take
    // their heights only then.
    // It loads nothing: its gateway is the demo port, where the squatter listens.
    twin.show();
    control<QTimer>(twin, "trm_load")->stop();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&twin, 10000));
    const QPoint favourite = control<ItemListView>(twin, "itemTree")->viewport()->mapTo(&twin, QPoint(620, 65));
    const QPoint exit = control<PictureButton>(twin, "xb_exit")->mapTo(&twin, control<PictureButton>(twin, "xb_exit")->rect().center());

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = screen.clientEnvironment();
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("HOME"), home.path());
    // Addresses the client opens go nowhere: a test never starts a browser.
    environment.insert(QStringLiteral("BROWSER"), QStringLiteral("true"));
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), unpacked(QStringLiteral("usr/share")));
    QProcess client;
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(unpacked(QStringLiteral("usr/bin/mirelo")), {});
    ASSERT_TRUE(client.waitForStarted(10000));
    auto cleanup = qScopeGuard([&client] {
        if (client.state() != QProcess::NotRunning) {
            client.kill();
            client.waitForFinished(5000);
        }
    });

    QStringList windows;
    ASSERT_EVENTUALLY_WITH_TIMEOUT((windows = screen.visibleWindowsOf(client.processId())).size() == 1, 30000);
    const QList<qint64> sandboxes = sandboxChildrenOf(client.processId());
    ASSERT_EQ(sandboxes.size(), 1) << "the client started no demo gateway";

    // The first page's pictures land in the user's cache folder.
    const QString cache = home.filePath(QStringLiteral(".cache/mirelo/temp"));
    const auto pictures = [&cache] {
        const QStringList files = filesUnder(cache);
        return std::count_if(files.begin(), files.end(), [](const QString &f) { return f.endsWith(QLatin1String(".jpg")); });
    };
    ASSERT_EVENTUALLY_WITH_TIMEOUT(pictures() >= 40, 60000);

    // A favourite, pressed as the user presses it, is stored in the user's
    // copy of the shipped database.
    screen.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), windows[0],
                    QString::number(favourite.x()), QString::number(favourite.y()), QStringLiteral("click"),
                    QStringLiteral("1")});
    QStringList withBox;
    ASSERT_EVENTUALLY_WITH_TIMEOUT((withBox = screen.visibleWindowsOf(client.processId())).size() == 2, 20000);
    const QString box = withBox[0] == windows[0] ? withBox[1] : withBox[0];
    // A real key press on the focused box (a key sent to the box's window
    // with XSendEvent is routed by Qt to another window now and then).
    screen.xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
    QTest::qWait(500);
    screen.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_EVENTUALLY_WITH_TIMEOUT(screen.visibleWindowsOf(client.processId()).size() == 1, 20000);
    const QString favourites = home.filePath(QStringLiteral(".local/share/mirelo/data.db"));
    EXPECT_EQ(favouriteRows(favourites), 1);
    EXPECT_EQ(favouriteRows(unpacked(QStringLiteral("usr/share/mirelo/data.db"))), 0) << "the shipped copy changed";
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral(".config/mirelo/config.ini"))));

    // The exit button ends the client; without the cache option the cache goes.
    screen.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), windows[0], QString::number(exit.x()),
                    QString::number(exit.y()), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(client.waitForFinished(30000)) << "the client did not end";
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);
    EXPECT_EQ(filesUnder(cache), QStringList{});
    EXPECT_EQ(favouriteRows(favourites), 1);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(sandboxes.first())))
        << "the demo gateway outlived the client";
    if (squatting) {
        EXPECT_FALSE(squatter.hasPendingConnections() || squatter.waitForNewConnection(0))
            << "the client talked to a listener it did not start";
    }

    // Nothing was written outside the user's folders and the scratch root.
    const QStringList homeFolders = QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : homeFolders)
        EXPECT_TRUE(name == QLatin1String(".local") || name == QLatin1String(".config")
                    || name == QLatin1String(".cache"))
            << name.toStdString();
}

} // namespace

} // namespace mirelo

using namespace mirelo;

int main(int argc, char **argv)
{
    MireloApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
