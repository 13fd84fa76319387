#include "app/demo_gateway.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace mirelo {

namespace {

constexpr int startWaitMs = 5000;

} // namespace

DemoGateway::~DemoGateway()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(startWaitMs)) {
        m_process.kill();
        m_process.waitForFinished(startWaitMs);
    }
}

quint16 DemoGateway::sandboxPort(const QString &gatewayUrl)
{
    const QUrl url(gatewayUrl, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host() != QLatin1String("127.0.0.1")
        || url.path() != QLatin1String("/router/rest") || !url.userInfo().isEmpty())
        return 0;
    const int port = url.port(0);
    return port > 0 && port < 65536 ? static_cast<quint16>(port) : 0;
}

QString DemoGateway::origin(quint16 port)
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

bool DemoGateway::startFor(const QString &gatewayUrl, const QString &sandboxProgram)
{
    if (sandboxPort(gatewayUrl) == 0 || isRunning() || !QFileInfo(sandboxProgram).isExecutable())
        return false;
    m_process.setProgram(sandboxProgram);
    m_process.setArguments({QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                            QStringLiteral("0")});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A client that is killed runs no destructor; the kernel then ends the
    // sandbox with it instead of leaving it on the port. A client killed
    // before the request took effect has left already: the sandbox ends too.
    const pid_t client = ::getpid();
    m_process.setChildProcessModifier([client] {
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != client)
            ::_exit(1);
    });
    m_process.start();
    if (!m_process.waitForStarted(startWaitMs))
        return false;
    // It prints its address once it listens; the first request follows a
    // second later, but an answer must not depend on that.
    while (m_process.state() == QProcess::Running && !m_process.canReadLine())
        if (!m_process.waitForReadyRead(startWaitMs))
            break;
    static const QRegularExpression listening(QStringLiteral("^listening on http://127\\.0\\.0\\.1:(\\d{1,5})\n$"));
    const QRegularExpressionMatch match = listening.match(QString::fromLatin1(m_process.readLine()));
    const uint port = match.hasMatch() ? match.captured(1).toUInt() : 0;
    if (port == 0 || port > 65535) {
        m_process.kill();
        m_process.waitForFinished(startWaitMs);
        return false;
    }
    m_port = quint16(port);
    return true;
}

} // namespace mirelo
