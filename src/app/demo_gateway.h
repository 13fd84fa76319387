#pragma once

// The default skin talks to the local sandbox gateway on loopback. Started
// from the desktop menu, an installed client has nobody to start that
// sandbox, so it starts the installed mirelo-sandbox itself when the skin's
// gateway is the sandbox's loopback address. The sandbox listens on a port
// the kernel gives and says which: a listener already on the skin's port may
// be anyone's (another user's, taking every request with the app key and
// feeding back items and links), so the client never talks to it. The
// sandbox ends with the client. A distributor's skin names another gateway
// and never starts it.

#include <QProcess>
#include <QString>

namespace mirelo {

class DemoGateway
{
public:
    DemoGateway() = default;
    ~DemoGateway(); // stops a sandbox it started
    DemoGateway(const DemoGateway &) = delete;
    DemoGateway &operator=(const DemoGateway &) = delete;

    // The port of a gateway address of the form http://127.0.0.1:PORT/router/rest?,
    // 0 for any other address.
    static quint16 sandboxPort(const QString &gatewayUrl);

    // Starts sandboxProgram on a port of the kernel's choosing when gatewayUrl
    // is the sandbox's loopback address; waits until it listens. True when a
    // sandbox was started; port() is then where it listens.
    bool startFor(const QString &gatewayUrl, const QString &sandboxProgram);

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    quint16 port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); } // 0 when none runs

    // The origin (scheme, host and port) of the sandbox's addresses on port.
    static QString origin(quint16 port);

private:
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace mirelo
