#pragma once

// mirelo-sandbox as a process of the test's own, for the tests that look at
// the process itself (its memory, its command line).

#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace mirelo {

namespace hostile {

class SandboxProcess
{
public:
    // Starts it on 127.0.0.1 and a free port with the arguments; standardInput
    // is written to it and closed.
    explicit SandboxProcess(const QStringList &arguments, const QByteArray &standardInput = QByteArray());
    ~SandboxProcess();
    bool isRunning() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    QByteArray commandLine() const; // /proc/PID/cmdline
    qint64 residentKiB() const;     // VmRSS of /proc/PID/status, -1 when unknown

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// /proc/PID/status field (in kB), -1 when unknown.
qint64 processStatusKiB(qint64 pid, const char *field);

} // namespace hostile

} // namespace mirelo
