// Every program's command line as a user or a script meets it, without a
// display: --help and --version answer on standard output with status 0, a
// usage error says so in one line and a hint on standard error with status 2.

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirelo {

namespace {

// Runs each of the four built programs as a child process with the display variables removed and
// checks its exit status and both output streams. The tests pass a path and arguments to
// runWithoutDisplay, which blocks until the child ends and hands back a ProgramRun by value. The
// runs share no state, so their order does not matter. Two tests walk the Programs table with the
// same options, and the last has its own table of mistakes that differ by program.
struct ProgramRun
{
    // Stays -1 when the program crashes, never starts or runs out of time, so such a run matches
    // neither the 0 nor the 2 the tests expect.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// No display of any kind: a program that reached for one would abort.
ProgramRun runWithoutDisplay(const QString &program, const QStringList &arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: an inherited value such as "offscreen" would let a program start
    // its GUI without a display and hide the mistake.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    ProgramRun run;
    // Also false when the program could not be started. The second wait lets the killed child end
    // before the QProcess is destroyed; the result keeps its defaults, with both outputs empty.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    // After a crash exitCode() means nothing, so the exit status is asked first.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

struct Program
{
    const char *name;
    QString path;
};

const Program Programs[] = {
    {"mirelo", QStringLiteral(MIRELO_BIN)},
    {"mirelo-cli", QStringLiteral(MIRELO_CLI_BIN)},
    {"mirelo-pack", QStringLiteral(MIRELO_PACK_BIN)},
    {"mirelo-sandbox", QStringLiteral(MIRELO_SANDBOX_BIN)},
};

TEST(CommandLine, HelpAndVersionAnswerWithoutADisplay)
{
    for (const Program &program : Programs) {
        SCOPED_TRACE(program.name);
        for (const char *help : {"--help", "-h"}) {
            const ProgramRun run = runWithoutDisplay(program.path, {QString::fromLatin1(help)});
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_TRUE(run.out.startsWith("usage:")) << run.out.toStdString();
            EXPECT_TRUE(run.out.contains(program.name)) << run.out.toStdString();
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        }
        for (const char *version : {"--version", "-v"}) {
            const ProgramRun run = runWithoutDisplay(program.path, {QString::fromLatin1(version)});
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            // The whole output is compared, newline included, so an extra line or a missing
            // newline fails.
            EXPECT_EQ(run.out, QByteArray(program.name) + ' ' + MIRELO_VERSION + '\n');
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        }
    }
}

TEST(CommandLine, AUsageErrorIsOneLineAndAHintWithStatusTwo)
{
    for (const Program &program : Programs) {
        SCOPED_TRACE(program.name);
        const ProgramRun run = runWithoutDisplay(program.path, {QStringLiteral("--no-such-option")});
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        // Without trimmed() the final newline would give a third, empty element.
        const QList<QByteArray> lines = run.err.trimmed().split('\n');
        // An assertion, because lines[0] and lines[1] are indexed below; a failure here also ends
        // the loop for the programs that follow.
        ASSERT_EQ(lines.size(), 2) << run.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QByteArray(program.name) + ": ")) << run.err.toStdString();
        EXPECT_TRUE(lines[0].contains("no-such-option")) << run.err.toStdString();
        EXPECT_EQ(lines[1], QByteArray("Try '") + program.name + " --help' for more information.");
    }
}

// The tools' own usage mistakes (not only unknown options) end the same way.
TEST(CommandLine, ToolUsageMistakesEndWithStatusTwo)
{
    // Each message is a fragment that must appear in the error text. With "search x --page 0" the
    // option is known and its value is a number, yet the value must still be refused by name.
    const struct
    {
        QString program;
        QStringList arguments;
        const char *message;
    } cases[] = {
        {QStringLiteral(MIRELO_CLI_BIN), {}, "no command"},
        {QStringLiteral(MIRELO_CLI_BIN), {QStringLiteral("fly")}, "unknown command"},
        {QStringLiteral(MIRELO_CLI_BIN), {QStringLiteral("search"), QStringLiteral("x"), QStringLiteral("--page"), QStringLiteral("0")}, "--page"},
        {QStringLiteral(MIRELO_PACK_BIN), {}, "no command"},
        {QStringLiteral(MIRELO_PACK_BIN), {QStringLiteral("fly")}, "unknown command"},
        {QStringLiteral(MIRELO_SANDBOX_BIN), {QStringLiteral("--port"), QStringLiteral("x")}, "--port"},
        {QStringLiteral(MIRELO_BIN), {QStringLiteral("stray")}, "stray"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ProgramRun run = runWithoutDisplay(c.program, c.arguments);
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("--help' for more information.")) << run.err.toStdString();
    }
}

} // namespace

} // namespace mirelo
