// The socket through which a second start hands over to the running copy.
// As found in review, without XDG_RUNTIME_DIR it had a predictable name in the
// shared temporary folder: another user who bound it first and answered
// "shown" ended every start of the victim at once with no window, one that
// never answered added 3.6 s to each start, a foreign lock file 3.6 s more,
// and silent connections of the same user stayed open for good. The real
// client is started here (offscreen) without XDG_RUNTIME_DIR and with a
// temporary folder of the test's own, shared like /tmp; the other user is
// uid "nobody", in processes forked from the test.

#include "child_process.h"
#include "other_user.h"
#include "test_support.h"
#include "wait_for.h"

#include <QTest>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace mirelo {

namespace {

using testsupport::ChildProcess;
using testsupport::waitUntil;

constexpr int ShownWithinMs = 30000; // a window start on two loaded cores

qint64 monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A process of another user listening at path: it binds there as that user,
// or (bindFirst) binds as root and becomes that user before listen(2), which
// is when the kernel records who listens. It answers "shown" to every
// connection, or (silent) holds each one without a word.
class ForeignListener
{
public:
    ForeignListener(const QString &path, bool bindFirst, bool silent)
    {
        const QByteArray name = QFile::encodeName(path);
        const hostile::UserIds other = hostile::otherUserIds();
        m_pid = ::fork();
        if (m_pid != 0)
            return;
        if (!bindFirst)
            hostile::becomeUser(other);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(2);
        ::chmod(name.constData(), 0777);
        if (bindFirst)
            hostile::becomeUser(other);
        ::listen(listener, 64);
        std::vector<int> held;
        for (;;) {
            const int peer = ::accept(listener, nullptr, nullptr);
            if (peer < 0)
                continue;
            if (silent) {
                held.push_back(peer);
                continue;
            }
            pollfd wait{peer, POLLIN, 0};
            char request[16];
            if (::poll(&wait, 1, 2000) > 0)
                [[maybe_unused]] const ssize_t got = ::read(peer, request, sizeof request);
            [[maybe_unused]] const ssize_t sent = ::write(peer, "shown\n", 6);
            ::close(peer);
        }
    }
    ~ForeignListener()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool isRunning() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }

private:
    pid_t m_pid = -1;
};

class OneCopySocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.isValid() && shared.isValid());
        const QString program = app.file(QStringLiteral("mirelo"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(MIRELO_BIN), program));
        QFile::setPermissions(program, QFile::permissions(QStringLiteral(MIRELO_BIN)));
        // Shared like /tmp: everyone may make names, only their own are theirs.
        ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(shared.path()));
        qputenv("MIRELO_REPORT_SHOWN", QFile::encodeName(app.file(QStringLiteral("shown.txt"))));
    }
    void TearDown() override
    {
        qunsetenv("TMPDIR");
        qunsetenv("MIRELO_REPORT_SHOWN");
    }

    // What the client of an earlier version named its socket.
    QString oldSocketName() const
    {
        return shared.path() + QStringLiteral("/mirelo-%1-%2.socket").arg(::geteuid()).arg(folderHash());
    }
    QString privateFolder() const { return shared.path() + QStringLiteral("/mirelo-%1").arg(::geteuid()); }
    QString socketName() const
    {
        return privateFolder() + QStringLiteral("/mirelo-%1-%2.socket").arg(::geteuid()).arg(folderHash());
    }
    QString folderHash() const
    {
        return QString::fromLatin1(QCryptographicHash::hash(QDir(app.path()).absolutePath().toUtf8(),
                                                            QCryptographicHash::Sha256)
                                       .toHex()
                                       .left(16));
    }

    // Starts the client; returns the milliseconds until its window was shown
    // (-1: not within ShownWithinMs, or the client ended).
    qint64 startUntilShown(ChildProcess &client)
    {
        QFile::remove(app.file(QStringLiteral("shown.txt")));
        const qint64 started = monotonicNs();
        if (!client.start(app.file(QStringLiteral("mirelo")), {}))
            return -1;
        QByteArray line;
        const bool shown = waitUntil(
            [&] {
                QFile report(app.file(QStringLiteral("shown.txt")));
                if (report.open(QIODevice::ReadOnly))
                    line = report.readAll().trimmed();
                return line.startsWith("shown ") || !client.isRunning();
            },
            ShownWithinMs);
        if (!shown || !line.startsWith("shown "))
            return -1;
        return (line.mid(6).toLongLong() - started) / 1000000;
    }

    // The start-up time of an unhindered client, as a base for the others.
    qint64 plainStartMs()
    {
        ChildProcess plain;
        const qint64 ms = startUntilShown(plain);
        plain.stop(10000);
        return ms;
    }

    testsupport::AppDir app;
    QTemporaryDir shared;
};

TEST_F(OneCopySocketTest, AnotherUserCanNeitherEndNorDelayAStart)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    const qint64 plainMs = plainStartMs();
    ASSERT_GT(plainMs, 0) << "the client did not start";

    struct Case
    {
        const char *name;
        std::function<std::unique_ptr<ForeignListener>()> plant;
    };
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::vector<Case> cases = {
        {"the earlier name in the shared folder, answering",
         [&] { return std::make_unique<ForeignListener>(oldSocketName(), false, false); }},
        {"the earlier name in the shared folder, silent, with a lock file of its own",
         [&] {
             // As QLockFile writes it, naming a live process.
             const QString lock = oldSocketName() + QStringLiteral(".lock");
             QFile file(lock);
             if (!file.open(QIODevice::WriteOnly))
                 return std::unique_ptr<ForeignListener>();
             file.write(QByteArray::number(qint64(::getpid())) + "\nmirelo\n" + QSysInfo::machineHostName().toUtf8() +
                        "\n");
             file.close();
             if (::chown(QFile::encodeName(lock).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
                 return std::unique_ptr<ForeignListener>();
             return std::make_unique<ForeignListener>(oldSocketName(), false, true);
         }},
        {"the private folder's name taken by another user, answering inside",
         [&] {
             QDir(privateFolder()).removeRecursively();
             QDir().mkdir(privateFolder());
             ::chmod(QFile::encodeName(privateFolder()).constData(), 0777);
             if (::chown(QFile::encodeName(privateFolder()).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
                 return std::unique_ptr<ForeignListener>();
             return std::make_unique<ForeignListener>(socketName(), false, false);
         }},
        {"a listener of another user inside the private folder, answering",
         [&] { return std::make_unique<ForeignListener>(socketName(), true, false); }},
        {"a listener of another user inside the private folder, silent",
         [&] { return std::make_unique<ForeignListener>(socketName(), true, true); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing left by the starts before (a client ended by a signal may
        // leave its socket), so that the other user gets the names.
        QDir(privateFolder()).removeRecursively();
        ::unlink(QFile::encodeName(oldSocketName()).constData());
        ::unlink(QFile::encodeName(oldSocketName() + ".lock").constData());
        ASSERT_TRUE(QDir().mkdir(privateFolder()));
        ASSERT_EQ(::chmod(QFile::encodeName(privateFolder()).constData(), 0700), 0);
        const std::unique_ptr<ForeignListener> listener = c.plant();
        ASSERT_TRUE(listener);
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socketName()) || QFileInfo::exists(oldSocketName()); },
                              5000));
        QTest::qWait(200);
        ASSERT_TRUE(listener->isRunning()) << "the other user could not listen";

        ChildProcess client;
        const qint64 ms = startUntilShown(client);
        EXPECT_GT(ms, 0) << "no window: the start ended (status " << client.exitCode() << ") or hung; "
                         << client.standardError().constData();
        // The lock is waited for at most 250 ms; the rest is noise of two loaded cores.
        EXPECT_LT(ms, plainMs + 1500) << "an unhindered start took " << plainMs << " ms";
        EXPECT_TRUE(client.isRunning());
        std::printf("%s: the window was shown after %lld ms (unhindered: %lld ms)\n", c.name,
                    static_cast<long long>(ms), static_cast<long long>(plainMs));
        client.stop(10000);
        ::unlink(QFile::encodeName(oldSocketName()).constData());
        ::unlink(QFile::encodeName(oldSocketName() + ".lock").constData());
    }
}

TEST_F(OneCopySocketTest, SilentConnectionsAreClosedAndTheSocketGoesAtTheEnd)
{
    ChildProcess running;
    ASSERT_GT(startUntilShown(running), 0) << running.standardError().constData();
    struct stat folder{};
    EXPECT_EQ(::lstat(QFile::encodeName(privateFolder()).constData(), &folder), 0) << "no private folder";
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_uid, ::geteuid());
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_TRUE(QFileInfo::exists(socketName())) << "no socket in the private folder";
    // Wherever the socket is, from here on.
    const QString socket = QFileInfo::exists(socketName()) ? socketName() : oldSocketName();
    ASSERT_TRUE(QFileInfo::exists(socket));

    // 300 connections of the same user that never say a word.
    std::vector<int> silent;
    const QByteArray name = QFile::encodeName(socket);
    for (int i = 0; i < 300; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            silent.push_back(fd);
        else if (fd >= 0)
            ::close(fd);
    }
    ASSERT_GT(silent.size(), 100u);
    auto closedBy = [](int fd) {
        pollfd wait{fd, POLLIN, 0};
        char byte;
        return ::poll(&wait, 1, 0) > 0 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
    };
    int open = 0;
    const bool allClosed = waitUntil(
        [&] {
            open = 0;
            for (const int fd : silent)
                open += closedBy(fd) ? 0 : 1;
            return open == 0;
        },
        3000);
    EXPECT_TRUE(allClosed) << open << " of " << silent.size() << " silent connections still open after 3 s";
    std::printf("%zu silent connections: %d still open after 3 s\n", silent.size(), open);
    for (const int fd : silent)
        ::close(fd);

    // A second start is still handed over.
    ChildProcess second;
    ASSERT_TRUE(second.start(app.file(QStringLiteral("mirelo")), {}));
    EXPECT_TRUE(second.waitForFinished(ShownWithinMs));
    EXPECT_EQ(second.exitCode(), 0) << second.standardError().constData();
    EXPECT_TRUE(running.isRunning());

    // Ended as a logout ends it: the socket goes with it.
    ::kill(running.pid(), SIGTERM);
    EXPECT_TRUE(running.waitForFinished(20000)) << "SIGTERM did not end the client";
    EXPECT_FALSE(QFileInfo::exists(socket)) << "the socket stayed behind";
}

} // namespace

} // namespace mirelo
