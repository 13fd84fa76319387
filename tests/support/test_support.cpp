/*
 * Runs the helper programs directly on QProcess, with a time limit on each wait. AppDir fills its
 * temporary folder by a RunProgram call that must exit with 0, and Sandbox keeps its server
 * running in the background, learning the port from what the server prints. Failure shows only in
 * state: an AppDir that is not valid, or a Sandbox whose port is still 0.
 */
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

namespace testsupport {

QString PackBin() { return QStringLiteral(MIRELO_PACK_BIN); }
QString SandboxBin() { return QStringLiteral(MIRELO_SANDBOX_BIN); }
QString CliBin() { return QStringLiteral(MIRELO_CLI_BIN); }
QString DefaultSkin() { return QStringLiteral(MIRELO_DEFAULT_SKIN); }

int RunProgram(const QString &program, const QStringList &arguments, QByteArray *out, QByteArray *err,
               int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return -1;
    process.closeWriteChannel();
    // On a timeout the program is killed and waited for, so it is not still running when the
    // QProcess object goes. The outputs are not filled in this case.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (out)
        *out = process.readAllStandardOutput();
    if (err)
        *err = process.readAllStandardError();
    // An exit code means nothing after a crash, so that becomes -1 too; the outputs have been
    // filled by then.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

AppDir::AppDir(bool layOut, const QStringList &packOptions)
{
    if (!m_dir.isValid())
        return;
    // An empty folder needs no packing tool, so it is valid at once.
    if (!layOut) {
        m_valid = true;
        return;
    }
    QStringList arguments{QStringLiteral("app-dir"), m_dir.path()};
    arguments += packOptions;
    m_valid = RunProgram(PackBin(), arguments) == 0;
}

// absolutePath() ends without a slash, so one is added for callers that append a relative name.
QString AppDir::path() const { return QDir(m_dir.path()).absolutePath() + QLatin1Char('/'); }

Sandbox::Sandbox(const QStringList &extraArguments)
{
    m_logFile = m_dir.filePath(QStringLiteral("requests.log"));
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // The server chooses its port itself when given 0, which lets several sandboxes run side by
    // side.
    QStringList arguments{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                          QStringLiteral("0"), QStringLiteral("--log"), m_logFile};
    arguments += extraArguments;
    m_process->start(SandboxBin(), arguments);
    if (!m_process->waitForStarted(10000))
        return;
    static const QRegularExpression listening(QStringLiteral("listening on http://[^:]+:(\\d+)"));
    QByteArray seen;
    QElapsedTimer timer;
    timer.start();
    // Ends on a match, after 20 seconds, or when the server exits early; in the last two cases
    // m_port stays 0.
    while (timer.elapsed() < 20000 && m_process->state() == QProcess::Running) {
        // Short waits let the loop look at the clock and the process state again even when nothing
        // is printed.
        m_process->waitForReadyRead(200);
        seen += m_process->readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(seen));
        if (match.hasMatch()) {
            m_port = quint16(match.captured(1).toUInt());
            return;
        }
    }
}

void StopProcess(QProcess &process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // A polite request first, so the process can end in its own way; kill() follows only after
    // graceMs, and the wait for that is limited to 5 seconds.
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

Sandbox::~Sandbox()
{
    if (m_process)
        StopProcess(*m_process, 3000);
}

QString Sandbox::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
QString Sandbox::gatewayUrl() const { return baseUrl() + QStringLiteral("/router/rest?"); }

QStringList Sandbox::logLines() const
{
    QFile file(m_logFile);
    // A log that cannot be opened, such as one not yet created, counts as no requests.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    return lines;
}

} // namespace testsupport
