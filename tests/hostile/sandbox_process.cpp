/*
 * Starts the sandbox as a child process, learns its port from what it prints, and reads its
 * command line and memory from /proc. The port stays 0 until the listening line is seen, so
 * isRunning() must hold before the rest is used.
 */
#include "sandbox_process.h"

#include "test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

namespace mirelo {

namespace hostile {

SandboxProcess::SandboxProcess(const QStringList &arguments, const QByteArray &standardInput)
{
    m_process.start(testsupport::sandboxBin(), QStringList{"--host", "127.0.0.1", "--port", "0"} + arguments);
    if (!m_process.waitForStarted(10000))
        return;
    m_process.write(standardInput);
    m_process.closeWriteChannel();
    static const QRegularExpression listening(QStringLiteral("listening on http://[^:]+:(\\d+)"));
    QByteArray seen;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000 && m_process.state() == QProcess::Running) {
        // At most 200 ms a turn, so the child's exit and the 20 s limit are checked even when
        // nothing is printed.
        m_process.waitForReadyRead(200);
        seen += m_process.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(seen));
        if (match.hasMatch()) {
            m_port = quint16(match.captured(1).toUInt());
            return;
        }
    }
}

SandboxProcess::~SandboxProcess()
{
    testsupport::stopProcess(m_process);
}

QByteArray SandboxProcess::commandLine() const
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid()));
    // Empty on failure, so check for that before concluding that an argument is absent.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 SandboxProcess::residentKiB() const
{
    return processStatusKiB(pid(), "VmRSS");
}

qint64 processStatusKiB(qint64 pid, const char *field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        // With "VmRSS", a line "VmRSS:   5120 kB" is cut to "5120 kB" and gives 5120.
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace hostile

} // namespace mirelo
