#pragma once

// The default skin talks to the local sandbox gateway on loopback. Started
// from the desktop menu, an installed client has nobody to start that
// sandbox, so it starts the installed mirelo-sandbox itself, but only when
// the skin's gateway is the sandbox's own loopback address and nothing
// answers there yet; the sandbox ends with the client. A distributor's skin
// names another gateway and never starts it.

#include <QProcess>
#include <QString>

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

    // Starts sandboxProgram for gatewayUrl when that is the sandbox's loopback
    // address and no server listens on its port; waits until it listens.
    // True when a sandbox was started.
    bool startFor(const QString &gatewayUrl, const QString &sandboxProgram);

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

private:
    QProcess m_process;
};
