#pragma once

// A helper program run by a test (the sandbox, mirelo-pack, mirelo-cli),
// started with fork and exec from the test's own code.
//
// QProcess is not used for these: ThreadSanitizer loses track of the locking
// of a thread that has started a child through QProcess (an int only ever
// touched under one std::mutex is then reported as a race; a program of a
// few lines shows it), so every window test under ThreadSanitizer reported
// races that cannot happen. A plain fork is followed correctly.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace mirelo {

namespace testsupport {

class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess(); // a child still running is killed and reaped
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // Starts program with arguments; standard input, output and error are pipes.
    bool start(const QString &program, const QStringList &arguments);
    void closeInput();
    bool isRunning();
    pid_t pid() const { return m_pid; }

    // Reads what the child writes for up to timeoutMs, or until it has ended
    // and its output is all read; false when it is still running then.
    bool waitForFinished(int timeoutMs);
    // Reads standard output until it holds pattern or timeoutMs passed.
    bool waitForOutput(const QByteArray &pattern, int timeoutMs);
    // SIGTERM, then SIGKILL when the child has not ended within graceMs.
    void stop(int graceMs);

    QByteArray standardOutput() const { return m_out; }
    QByteArray standardError() const { return m_err; }
    // The exit status of a child that ended normally, -1 otherwise.
    int exitCode() const { return m_exitCode; }

private:
    // Reads whatever is ready within timeoutMs; true when a pipe delivered.
    void readFor(int timeoutMs);
    void reap(bool block);
    void closeFd(int &fd);

    pid_t m_pid = -1;
    int m_in = -1, m_outFd = -1, m_errFd = -1;
    bool m_ended = false;
    int m_exitCode = -1;
    QByteArray m_out, m_err;
};

// Whether any process (not only a child of this one) has ended: it is gone,
// or a zombie nobody has waited for yet (an orphan waits for its reaper so,
// holding no port or file any more).
bool processHasEnded(qint64 pid);

} // namespace testsupport

} // namespace mirelo
