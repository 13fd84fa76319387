// Secrets kept off command lines. Every local user can read a process's
// arguments (/proc/PID/cmdline), so `mirelo-pack protect TEXT`,
// `app-dir --app-secret S` and `mirelo-sandbox --app-secret S` showed the
// secret to all of them. The secret can now come from a file or standard input.

#include "child_process.h"
#include "cipher/cipher.h"
#include "sandbox_process.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace mirelo {

using namespace hostile;

namespace {

const QByteArray Secret = "s3cret-of-the-distributor";

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray commandLineOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}


// A pipe filled to the brim before the program starts, given to it as its
// standard output: the program cannot end before it has written its output,
// and that write blocks until the test drains the pipe. So the process is
// provably alive, its command line in place, until the test lets it go.
class HeldOutput
{
public:
    HeldOutput()
    {
        if (::pipe2(m_fds, O_CLOEXEC) != 0)
            return;
        const int flags = ::fcntl(m_fds[1], F_GETFL);
        ::fcntl(m_fds[1], F_SETFL, flags | O_NONBLOCK);
        const QByteArray block(4096, 'f');
        for (;;) {
            const ssize_t n = ::write(m_fds[1], block.constData(), block.size());
            if (n <= 0)
                break; // full (EAGAIN)
            m_filler += n;
        }
        ::fcntl(m_fds[1], F_SETFL, flags);
    }
    ~HeldOutput()
    {
        closeWriteEnd();
        if (m_fds[0] >= 0)
            ::close(m_fds[0]);
    }
    HeldOutput(const HeldOutput &) = delete;
    HeldOutput &operator=(const HeldOutput &) = delete;

    bool valid() const { return m_fds[0] >= 0 && m_filler > 0; }
    int writeEnd() const { return m_fds[1]; }
    // The child has its own copy; the test's must go for the pipe to end.
    void closeWriteEnd()
    {
        if (m_fds[1] >= 0)
            ::close(m_fds[1]);
        m_fds[1] = -1;
    }
    // Everything after the filler, up to the program's end of output.
    QByteArray drain()
    {
        QByteArray all;
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(m_fds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            all.append(buffer, n);
        }
        return all.mid(m_filler);
    }

private:
    int m_fds[2] = {-1, -1};
    qsizetype m_filler = 0;
};

// Runs mirelo-pack with its standard output held (see HeldOutput), reads its
// command line while it is held, then gives it its standard input and lets
// it finish.
struct PackRun
{
    int code = -1;
    QByteArray out, err, commandLine;
};

PackRun packWithInput(const QStringList &arguments, const QByteArray &input)
{
    PackRun run;
    HeldOutput held;
    if (!held.valid())
        return run;
    QProcess process;
    const int heldFd = held.writeEnd();
    process.setChildProcessModifier([heldFd] { ::dup2(heldFd, STDOUT_FILENO); });
    process.start(testsupport::packBin(), arguments);
    if (!process.waitForStarted(10000))
        return run;
    held.closeWriteEnd();
    // Right after exec the new arguments may not be in place yet; a program
    // that fails before writing any output may also be gone already.
    QElapsedTimer timer;
    timer.start();
    while (run.commandLine.isEmpty() && !testsupport::processHasEnded(process.processId()) && timer.elapsed() < 30000) {
        run.commandLine = commandLineOf(process.processId());
        if (run.commandLine.isEmpty())
            QThread::msleep(5);
    }
    process.write(input);
    process.closeWriteChannel();
    // Drained on another thread: the program may write more than a pipe holds.
    QByteArray out;
    std::thread drainer([&] { out = held.drain(); });
    const bool finished = process.waitForFinished(30000);
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    drainer.join();
    if (!finished)
        return run;
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = out;
    run.err = process.readAllStandardError();
    return run;
}

QByteArray protectedBytes(const QByteArray &plain)
{
    return cipherString(plain, buildCipherKey().data(), true);
}

TEST(HostileSecretArguments, ProtectReadsTheTextFromStandardInputOrAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeAll(dir.filePath("secret.txt"), Secret + "\r\n"));

    // The old form, for comparison: the secret is there for everyone to read.
    const PackRun visible = packWithInput({"protect", QString::fromLatin1(Secret)}, {});
    EXPECT_TRUE(visible.commandLine.contains(Secret));

    struct Case
    {
        const char *name;
        QStringList arguments;
        QByteArray input;
    };
    const Case cases[] = {
        {"standard input with a line end", {"protect", "-"}, Secret + "\n"},
        {"standard input without one", {"protect", "-"}, Secret},
        {"file with CRLF", {"protect", "--file", dir.filePath("secret.txt")}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PackRun run = packWithInput(c.arguments, c.input);
        ASSERT_EQ(run.code, 0) << run.err.constData();
        EXPECT_FALSE(run.commandLine.isEmpty());
        EXPECT_FALSE(run.commandLine.contains(Secret));
        EXPECT_EQ(run.out, protectedBytes(Secret) + '\n');
    }

    const PackRun back = packWithInput({"unprotect", "-"}, protectedBytes(Secret) + "\n");
    ASSERT_EQ(back.code, 0) << back.err.constData();
    EXPECT_EQ(back.out, Secret + '\n');
    EXPECT_FALSE(back.commandLine.contains(protectedBytes(Secret)));

    const PackRun missing = packWithInput({"protect", "--file", dir.filePath("no-such-file")}, {});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains("cannot read")) << missing.err.constData();
}

TEST(HostileSecretArguments, SandboxAndAppDirTakeTheSecretFromAFileAndStillAgree)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeAll(dir.filePath("secret.txt"), Secret + "\n"));

    struct Start
    {
        const char *name;
        QStringList arguments;
        QByteArray input;
    };
    const Start starts[] = {
        {"file", {"--app-secret-file", dir.filePath("secret.txt")}, {}},
        {"standard input", {"--app-secret-file", "-"}, Secret + "\n"},
    };
    for (const Start &start : starts) {
        SCOPED_TRACE(start.name);
        SandboxProcess sandbox(start.arguments, start.input);
        ASSERT_TRUE(sandbox.isRunning());
        EXPECT_FALSE(sandbox.commandLine().isEmpty());
        EXPECT_FALSE(sandbox.commandLine().contains(Secret));

        // An application folder whose secret also came through standard input:
        // its signed requests are accepted, and those of another secret are not.
        const QString gateway = QStringLiteral("http://127.0.0.1:%1/router/rest?").arg(sandbox.port());
        const QString app = dir.filePath(QStringLiteral("app-%1").arg(start.name).replace(' ', '-'));
        const PackRun made = packWithInput({"app-dir", app, "--gateway", gateway, "--app-secret-file", "-"}, Secret + "\n");
        ASSERT_EQ(made.code, 0) << made.err.constData();
        EXPECT_FALSE(made.commandLine.contains(Secret));
        QByteArray out, err;
        ASSERT_EQ(testsupport::runProgram(testsupport::cliBin(), {"--app-dir", app, "search", "女装"}, &out, &err), 0)
            << err.constData();
        EXPECT_EQ(out.count('\n'), 41) << out.left(300).constData(); // a header and 40 items

        const QString other = app + "-other";
        ASSERT_EQ(packWithInput({"app-dir", other, "--gateway", gateway, "--app-secret", "another"}, {}).code, 0);
        out.clear();
        err.clear();
        EXPECT_NE(testsupport::runProgram(testsupport::cliBin(), {"--app-dir", other, "search", "女装"}, &out, &err), 0);
        EXPECT_TRUE(err.contains("Invalid Signature")) << err.constData();
    }

    const PackRun both = packWithInput(
        {"app-dir", dir.filePath("both"), "--app-secret", "x", "--app-secret-file", dir.filePath("secret.txt")}, {});
    EXPECT_EQ(both.code, 2);
}

} // namespace

} // namespace mirelo
