#pragma once

// A virtual X server (Xvfb) on the first free display number, for tests that
// read back what the window system got from a client, with xdotool.

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace mirelo {

// Whether a missing Xvfb fails a test instead of skipping it: CI sets
// MIRELO_REQUIRE_X_SERVER=1, where a skipped window-system test would hide
// that nothing of it ran.
bool xServerRequired();

class XServer
{
public:
    // screen: Xvfb's "WIDTHxHEIGHTxDEPTH".
    explicit XServer(const QString &screen = QStringLiteral("1280x1024x24"));
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool isRunning() const { return !m_display.isEmpty(); }
    QString failure() const { return m_failure; } // why it did not start
    QString display() const { return m_display; } // ":N"

    // The environment of a Qt client drawing on this server through xcb.
    QProcessEnvironment clientEnvironment() const;

    // Runs xdotool on this server; its standard output, trimmed. ok is false
    // when xdotool failed or found nothing.
    QString xdotool(const QStringList &arguments, bool *ok = nullptr) const;
    // The mapped windows of a process, as xdotool ids.
    QStringList visibleWindowsOf(qint64 pid) const;
    // Where a window is on the screen and its size, in the server's pixels;
    // null when xdotool could not tell.
    QRect windowGeometry(const QString &window) const;
    // The title (_NET_WM_NAME) of a window, as the window manager reads it.
    QString windowName(const QString &window) const;

private:
    std::unique_ptr<QProcess> m_process;
    QString m_display;
    QString m_failure;
};

} // namespace mirelo

// Ends a test that needs an X server when there is none: a failure where one
// is required, a skip elsewhere.
#define SKIP_OR_FAIL_WITHOUT_X_SERVER(reason)                                                      \
    do {                                                                                           \
        if (::mirelo::xServerRequired())                                                           \
            GTEST_FAIL() << "no X server, and MIRELO_REQUIRE_X_SERVER=1: " << (reason);            \
        GTEST_SKIP() << (reason);                                                                  \
    } while (false)
