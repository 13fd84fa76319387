#include "x_server.h"

#include "test_support.h"

#include <QElapsedTimer>
#include <QMap>
#include <QStandardPaths>

namespace mirelo {

bool xServerRequired()
{
    return qEnvironmentVariable("MIRELO_REQUIRE_X_SERVER") == QLatin1String("1");
}


XServer::XServer(const QString &screen)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        m_failure = QStringLiteral("Xvfb is not installed");
        return;
    }
    // -displayfd makes the server take the first free display number and
    // write it to the given descriptor: parallel tests never collide.
    // -noreset: by default the server resets when its last client leaves, and
    // a client that connects meanwhile is refused ("could not connect to
    // display"), as the next start of a client after the previous one ended.
    m_process = std::make_unique<QProcess>();
    m_process->start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                               QStringLiteral("-noreset")});
    if (!m_process->waitForStarted(10000)) {
        m_failure = QStringLiteral("Xvfb did not start: ") + m_process->errorString();
        return;
    }
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (!out.contains('\n') && timer.elapsed() < 20000 && m_process->state() == QProcess::Running) {
        m_process->waitForReadyRead(200);
        out += m_process->readAllStandardOutput();
    }
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (!ok) {
        m_failure = QStringLiteral("Xvfb gave no display number: ") +
                    QString::fromLocal8Bit(m_process->readAllStandardError()).trimmed();
        return;
    }
    m_display = QStringLiteral(":%1").arg(number);
    // Running once a client is served: the first test's client must not be
    // the one that finds the server still starting.
    bool served = QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(); // nothing to ask with
    while (!served && timer.elapsed() < 20000 && m_process->state() == QProcess::Running)
        xdotool({QStringLiteral("getdisplaygeometry")}, &served);
    if (!served) {
        m_failure = QStringLiteral("Xvfb on %1 serves no client").arg(m_display);
        m_display.clear();
    }
}

XServer::~XServer()
{
    if (m_process)
        testsupport::stopProcess(*m_process);
}

QProcessEnvironment XServer::clientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

QString XServer::xdotool(const QStringList &arguments, bool *ok) const
{
    QProcess process;
    process.setProcessEnvironment(clientEnvironment());
    process.start(QStringLiteral("xdotool"), arguments);
    const bool finished = process.waitForStarted(10000) && process.waitForFinished(20000);
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QStringList XServer::visibleWindowsOf(qint64 pid) const
{
    bool ok = false;
    const QString found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                   QString::number(pid)},
                                  &ok);
    if (!ok)
        return {};
    return found.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QRect XServer::windowGeometry(const QString &window) const
{
    bool ok = false;
    const QString shell = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}, &ok);
    if (!ok)
        return {};
    QMap<QString, int> values;
    for (const QString &line : shell.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            values.insert(line.left(equals), line.mid(equals + 1).toInt());
    }
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                 values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
}

QString XServer::windowName(const QString &window) const
{
    return xdotool({QStringLiteral("getwindowname"), window});
}

} // namespace mirelo
