/*
 * Runs a helper program over three pipes and collects its output without a reader thread. Output
 * moves only while waitForFinished, waitForOutput or stop is looping over readFor, which appends
 * to m_out and m_err and sets a descriptor to -1 when that output ends. The exit status arrives
 * separately through reap, which sets m_ended once. One object stands for one child: nothing
 * resets m_ended or the collected output.
 */
#include "child_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace mirelo {

namespace testsupport {

ChildProcess::~ChildProcess()
{
    // Once reaped, the pid may belong to another process, so it must not be signalled any more.
    if (m_pid > 0 && !m_ended) {
        ::kill(m_pid, SIGKILL);
        reap(true);
    }
    closeFd(m_in);
    closeFd(m_outFd);
    closeFd(m_errFd);
}

bool ChildProcess::start(const QString &program, const QStringList &arguments)
{
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return false;
    // Everything the child needs is made before the fork.
    // execv does not search PATH: a bare name ("chattr") is looked up here.
    const QString found = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    std::vector<QByteArray> strings;
    strings.push_back(QFile::encodeName(found.isEmpty() ? program : found));
    for (const QString &argument : arguments)
        strings.push_back(argument.toLocal8Bit());
    // argv only points into the buffers of strings, so strings must stay alive and unchanged until
    // execv.
    std::vector<char *> argv;
    for (QByteArray &s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    m_pid = ::fork();
    // The dup2 copies lack close-on-exec, so they survive execv while the original pipe ends
    // close. When execv fails, start still returns true and the failure shows as exit code 127.
    if (m_pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    m_in = in[1];
    m_outFd = out[0];
    m_errFd = err[0];
    if (m_pid < 0) {
        closeFd(m_in);
        closeFd(m_outFd);
        closeFd(m_errFd);
        return false;
    }
    return true;
}

void ChildProcess::closeInput()
{
    closeFd(m_in);
}

bool ChildProcess::isRunning()
{
    reap(false);
    return m_pid > 0 && !m_ended;
}

void ChildProcess::readFor(int timeoutMs)
{
    // poll skips negative descriptors, so with both outputs closed this is a plain sleep of
    // timeoutMs.
    pollfd fds[2] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
    if (::poll(fds, 2, timeoutMs) <= 0)
        return;
    QByteArray *sinks[2] = {&m_out, &m_err};
    int *owners[2] = {&m_outFd, &m_errFd};
    for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buffer[16384];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0)
            sinks[i]->append(buffer, n);
        else if (n == 0 || errno != EINTR)
            closeFd(*owners[i]); // end of that output
    }
}

bool ChildProcess::waitForFinished(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_outFd >= 0 || m_errFd >= 0) {
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            return false;
        readFor(int(std::min<qint64>(left, 100)));
    }
    // Both outputs ended: the child has ended or closed them itself.
    while (!m_ended && timer.elapsed() < timeoutMs) {
        reap(false);
        if (!m_ended)
            ::usleep(2000);
    }
    return m_ended;
}

bool ChildProcess::waitForOutput(const QByteArray &pattern, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!m_out.contains(pattern)) {
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0 || (m_outFd < 0 && m_errFd < 0))
            return false;
        readFor(int(std::min<qint64>(left, 100)));
    }
    return true;
}

void ChildProcess::stop(int graceMs)
{
    if (!isRunning())
        return;
    ::kill(m_pid, SIGTERM);
    QElapsedTimer timer;
    timer.start();
    // Reading goes on during the grace time, so a child blocked on a full pipe can still reach its
    // exit.
    while (timer.elapsed() < graceMs && isRunning())
        readFor(20);
    if (isRunning()) {
        ::kill(m_pid, SIGKILL);
        reap(true);
    }
}

void ChildProcess::reap(bool block)
{
    if (m_pid <= 0 || m_ended)
        return;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    // With WNOHANG, 0 means the child is still running.
    if (done != m_pid)
        return;
    m_ended = true;
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool processHasEnded(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray stat = file.readAll();
    // The name in parentheses may itself hold a ')', so the last one counts: in "42 (a) b) Z 1"
    // the state letter stands two characters after it.
    const qsizetype afterName = stat.lastIndexOf(')');
    return afterName < 0 || stat.mid(afterName + 2, 1) == "Z";
}

} // namespace testsupport

} // namespace mirelo
