// The shipped program started as a user starts it, from its own folder, with
// what it shows on the screen written down by the window reporter plugin.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirelo {

namespace {

struct ProgramRun
{
    bool finished = false;
    int exitCode = -1;
    QByteArray err;
    QList<QJsonObject> shown; // each top-level window shown, in order
};

// Copies the program into folder (it takes its application folder from its
// own place) and runs it there to its end.
ProgramRun runProgramIn(const QString &folder, const QString &reportFile, const QProcessEnvironment &extra)
{
    ProgramRun run;
    const QString program = folder + QStringLiteral("/mirelo");
    if (!QFile::copy(QStringLiteral(MIRELO_BIN), program))
        return run;
    QFile::setPermissions(program, QFile::permissions(QStringLiteral(MIRELO_BIN)));

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(REPORTER_PLUGIN_PATH));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("mirelo-window-reporter"));
    env.insert(QStringLiteral("MIRELO_TEST_REPORT"), reportFile);
    for (const QString &name : extra.keys())
        env.insert(name, extra.value(name));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.start(program, {});
    // Generous: a box left open would block the program until the end of this wait.
    run.finished = process.waitForFinished(120000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.err = process.readAllStandardError();

    QFile report(reportFile);
    if (report.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : report.readAll().split('\n')) {
            if (!line.isEmpty())
                run.shown << QJsonDocument::fromJson(line).object();
        }
    }
    return run;
}

// Without data/skin.isn beside it the program is an installed one: it looks
// for its skin in the XDG data folders, here a scratch home and system folder
// that hold none.
TEST(ShippedProgram, WithoutAnySkinArchiveItShowsTheErrorBoxAndEndsWithStatusOne)
{
    QTemporaryDir appFolder; // no data/skin.isn
    QTemporaryDir reportFolder;
    QTemporaryDir scratch;
    ASSERT_TRUE(appFolder.isValid() && reportFolder.isValid() && scratch.isValid());
    const QString folder = QDir(appFolder.path()).canonicalPath();
    const QString root = QDir(scratch.path()).canonicalPath();
    QProcessEnvironment xdg;
    xdg.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    xdg.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/home/data"));
    xdg.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/home/config"));
    xdg.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/home/cache"));
    xdg.insert(QStringLiteral("XDG_DATA_DIRS"), root + QStringLiteral("/usr/share"));

    const ProgramRun run = runProgramIn(folder, reportFolder.filePath(QStringLiteral("shown.jsonl")), xdg);
    ASSERT_TRUE(run.finished) << "the program did not end";
    EXPECT_EQ(run.exitCode, 1);

    ASSERT_EQ(run.shown.size(), 1) << "one box and no main window";
    const QJsonObject box = run.shown.front();
    EXPECT_EQ(box.value(QStringLiteral("class")).toString(), QStringLiteral("QMessageBox"));
    EXPECT_EQ(box.value(QStringLiteral("icon")).toInt(), int(QMessageBox::Critical));
    EXPECT_EQ(box.value(QStringLiteral("title")).toString(), QStringLiteral("Mirelo2011"));
    const QString text = box.value(QStringLiteral("text")).toString();
    // The path named is where the package puts the skin.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Cannot open the skin archive \"%1/usr/share/mirelo/skin.isn\"").arg(root)))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QLatin1Char('.'))) << text.toStdString();
    // The same words on standard error, for a start from a terminal.
    EXPECT_TRUE(run.err.contains("mirelo: " + text.chopped(1).toUtf8())) << run.err.toStdString();
    // The program made nothing in its folder on the way out.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("mirelo")});
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

} // namespace

} // namespace mirelo
