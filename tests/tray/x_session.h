#pragma once

// A private X display for the tray tests: the tests' virtual X server (Xvfb),
// with Debian's trayer as the system tray, and the X tools the tests use to
// look at windows (xwininfo, xprop) and to act as the user (xdotool).

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <memory>

namespace mirelo {

class XServer;

namespace traytest {

// What the X server says about one window.
struct XWindow
{
    bool found = false;
    quint32 id = 0;
    QRect geometry; // absolute (root) coordinates
    bool viewable = false;
    bool unmapped = false;
    quint32 parent = 0;
};

class XSession
{
public:
    XSession(); // starts Xvfb and trayer; see ready() and failure()
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    bool ready() const { return m_failure.isEmpty(); }
    QString failure() const { return m_failure; }
    QString display() const { return m_display; } // ":N"
    // The system environment with this display, the xcb platform and no
    // session bus (so Qt embeds its tray icon by XEmbed into trayer).
    QProcessEnvironment environment() const;

    XWindow window(quint32 id) const;
    // True when an ancestor of the window is trayer's own window.
    bool insideTray(quint32 id) const;
    // Windows that a process made (_NET_WM_PID), optionally only viewable ones.
    QList<quint32> windowsOf(qint64 pid, bool onlyVisible = false) const;

    // Ends trayer, as a panel that quits would; startTray() starts it again
    // and waits for its panel (false with failure() set when it does not come).
    void stopTray();
    bool startTray();

    // The user's pointer: moves to the point and clicks the button count times.
    bool click(const QPoint &global, int button, int count = 1) const;

private:
    QByteArray tool(const QString &program, const QStringList &arguments, bool *ok = nullptr) const;
    QString wmClass(quint32 id) const;

    std::unique_ptr<XServer> m_server;
    std::unique_ptr<QProcess> m_trayer;
    QString m_display;
    QString m_failure;
};

} // namespace traytest

} // namespace mirelo
