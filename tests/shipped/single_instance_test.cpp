// One copy per user and application folder, with the shipped program on a
// virtual X server: a second start raises the running copy's window and ends,
// another folder runs its own copy, and a copy that was killed leaves nothing
// that stops the next start.

#include "test_support.h"
#include "x_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace mirelo {

namespace {

constexpr int WaitMs = 30000; // sanitizer builds on two loaded cores

class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_x.isRunning())
            SKIP_OR_FAIL_WITHOUT_X_SERVER("no virtual X server: " + m_x.failure().toStdString());
        ASSERT_TRUE(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // An application folder with the default skin and the program beside it.
    std::unique_ptr<testsupport::AppDir> makeFolder()
    {
        auto folder = std::make_unique<testsupport::AppDir>(true);
        const QString program = folder->file(QStringLiteral("mirelo"));
        if (!folder->isValid() || !QFile::copy(QStringLiteral(MIRELO_BIN), program))
            return nullptr;
        QFile::setPermissions(program, QFile::permissions(QStringLiteral(MIRELO_BIN)));
        return folder;
    }

    std::unique_ptr<QProcess> start(const testsupport::AppDir &folder)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = m_x.clientEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(folder.path());
        process->start(folder.file(QStringLiteral("mirelo")), {});
        process->waitForStarted(WaitMs);
        return process;
    }

    bool waitForWindow(const QProcess &process, bool visible)
    {
        return QTest::qWaitFor([&] { return m_x.visibleWindowsOf(process.processId()).isEmpty() != visible; },
                               WaitMs);
    }

    // Whether window a lies above window b (xdotool ids, decimal) among the
    // root window's children, which xwininfo lists from the top down.
    bool isAbove(const QString &a, const QString &b) const
    {
        QProcess xwininfo;
        xwininfo.setProcessEnvironment(m_x.clientEnvironment());
        xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
        if (!xwininfo.waitForFinished(WaitMs))
            return false;
        const QString listing = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
        auto place = [&listing](const QString &id) {
            return listing.indexOf(QStringLiteral("0x%1 ").arg(id.toULongLong(), 0, 16));
        };
        const qsizetype placeA = place(a), placeB = place(b);
        return placeA >= 0 && placeB >= 0 && placeA < placeB;
    }

    static void stop(QProcess &process)
    {
        process.terminate();
        if (!process.waitForFinished(WaitMs)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    XServer m_x;
    QTemporaryDir m_runtime;
};

TEST_F(SingleInstanceTest, ASecondStartRaisesTheRunningWindowAndEnds)
{
    const auto folder = makeFolder();
    ASSERT_TRUE(folder);
    const auto first = start(*folder);
    ASSERT_TRUE(waitForWindow(*first, true)) << "the first copy showed no window";
    const QString window = m_x.visibleWindowsOf(first->processId()).constFirst();
    // Another application's window now lies on top of it.
    QProcess cover;
    cover.setProcessEnvironment(m_x.clientEnvironment());
    cover.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("1000x800+0+0"),
                                             QStringLiteral("another window")});
    ASSERT_TRUE(cover.waitForStarted(WaitMs));
    // xmessage names no process on its window; its class finds it.
    QString coverWindow;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            bool found = false;
            coverWindow = m_x.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--class"), QStringLiteral("Xmessage")},
                                      &found)
                              .section(QLatin1Char('\n'), 0, 0);
            return found && !coverWindow.isEmpty();
        },
        WaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isAbove(coverWindow, window); }, WaitMs));

    const auto second = start(*folder);
    ASSERT_TRUE(second->waitForFinished(WaitMs)) << "the second copy kept running";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return isAbove(window, coverWindow); }, WaitMs))
        << "the running copy's window was not raised";
    EXPECT_EQ(first->state(), QProcess::Running);
    stop(cover);
    stop(*first);
}

TEST_F(SingleInstanceTest, AnotherFolderRunsItsOwnCopy)
{
    const auto one = makeFolder();
    const auto other = makeFolder();
    ASSERT_TRUE(one && other);
    const auto first = start(*one);
    ASSERT_TRUE(waitForWindow(*first, true));
    const auto second = start(*other);
    EXPECT_TRUE(waitForWindow(*second, true)) << "the copy of another folder showed no window";
    EXPECT_EQ(second->state(), QProcess::Running);
    stop(*second);
    stop(*first);
}

TEST_F(SingleInstanceTest, ACopyThatWasKilledDoesNotStopTheNextStart)
{
    const auto folder = makeFolder();
    ASSERT_TRUE(folder);
    const auto first = start(*folder);
    ASSERT_TRUE(waitForWindow(*first, true));
    first->kill(); // its socket file stays behind
    first->waitForFinished(WaitMs);

    const auto next = start(*folder);
    EXPECT_TRUE(waitForWindow(*next, true)) << "the next start showed no window";
    EXPECT_EQ(next->state(), QProcess::Running);
    stop(*next);
}

} // namespace

} // namespace mirelo
