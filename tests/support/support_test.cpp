/*
 * Prepares the environment for test programs, runs helper programs to their end, and owns the
 * temporary folders and the sandbox process that tests work with. Constructors do not throw on a
 * failed setup: they leave m_valid false or m_port 0, so a test has to ask isValid() or
 * isRunning() before relying on the object. Programs are started through ChildProcess, while
 * stopProcess serves callers that hold a plain QProcess.
 */
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

namespace mirelo {

namespace testsupport {

void useDesktopSizedOffscreenScreen()
{
    // Only the bare name is replaced; another platform, or offscreen with its own options, stays
    // as the caller set it.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" MIRELO_SOURCE_DIR "/tests/support/offscreen-desktop.json");
}

void checkLeaksOfStartedProcesses()
{
    // Changes only the environment that later children inherit. Without detect_leaks=0 in the
    // options nothing is touched.
    QByteArray options = qgetenv("ASAN_OPTIONS");
    if (options.contains("detect_leaks=0"))
        qputenv("ASAN_OPTIONS", options.replace("detect_leaks=0", "detect_leaks=1"));
}

QString packBin() { return QStringLiteral(MIRELO_PACK_BIN); }
QString sandboxBin() { return QStringLiteral(MIRELO_SANDBOX_BIN); }
QString cliBin() { return QStringLiteral(MIRELO_CLI_BIN); }
QString defaultSkin() { return QStringLiteral(MIRELO_DEFAULT_SKIN); }

int runProgram(const QString &program, const QStringList &arguments, QByteArray *out, QByteArray *err,
               int timeoutMs)
{
    ChildProcess process;
    if (!process.start(program, arguments))
        return -1;
    // A program that reads its standard input sees the end of it instead of waiting for the
    // timeout.
    process.closeInput();
    if (!process.waitForFinished(timeoutMs))
        return -1; // killed with the process object
    // The early returns above leave out and err as the caller passed them.
    if (out)
        *out = process.standardOutput();
    if (err)
        *err = process.standardError();
    return process.exitCode();
}

AppDir::AppDir(bool layOut, const QStringList &packOptions)
{
    if (!m_dir.isValid())
        return;
    if (!layOut) {
        m_valid = true;
        return;
    }
    QStringList arguments{QStringLiteral("app-dir"), m_dir.path()};
    arguments += packOptions;
    // Any exit code but 0, and the -1 of a failed run, leaves the folder invalid.
    m_valid = runProgram(packBin(), arguments) == 0;
}

QString AppDir::path() const { return QDir(m_dir.path()).absolutePath() + QLatin1Char('/'); }

Sandbox::Sandbox(const QStringList &extraArguments)
{
    m_logFile = m_dir.filePath(QStringLiteral("requests.log"));
    m_process = std::make_unique<ChildProcess>();
    // Port 0 lets the system pick a free port, so the real number has to be read from the
    // program's output.
    QStringList arguments{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                          QStringLiteral("0"), QStringLiteral("--log"), m_logFile};
    arguments += extraArguments;
    if (!m_process->start(sandboxBin(), arguments))
        return;
    m_process->closeInput();
    if (!m_process->waitForOutput("\n", 20000))
        return;
    static const QRegularExpression listening(QStringLiteral("listening on http://[^:]+:(\\d+)"));
    const auto match = listening.match(QString::fromUtf8(m_process->standardOutput()));
    if (match.hasMatch())
        m_port = quint16(match.captured(1).toUInt());
}

void stopProcess(QProcess &process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

Sandbox::~Sandbox()
{
    // Done in the body because members go in reverse order: m_dir, with the log in it, would be
    // removed before m_process.
    if (m_process)
        m_process->stop(3000);
}

QString Sandbox::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
QString Sandbox::gatewayUrl() const { return baseUrl() + QStringLiteral("/router/rest?"); }

QStringList Sandbox::logLines() const
{
    QFile file(m_logFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    // The newline ending the last line yields an empty piece, which is dropped: "a\nb\n" gives two
    // lines.
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    return lines;
}

} // namespace testsupport

} // namespace mirelo
