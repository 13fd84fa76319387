/*
 * Starts a virtual X server and a trayer panel on it, then answers questions about the windows
 * there by running command-line tools and reading their text. The constructor goes through
 * programs, server and panel in that order and stops at the first problem, whose text in m_failure
 * is what ready() tests. Queries and clicks go through tool(), which runs one program to its end
 * in environment(), so each call blocks the caller. window() turns the text into an XWindow, and
 * insideTray() repeats it up the chain of parents.
 */
#include "x_session.h"

#include "test_support.h"
#include "x_server.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace mirelo {

namespace traytest {

namespace {

// Gives the form the tools take after -id: 4194305 becomes "0x400001".
QString hexId(quint32 id)
{
    return QStringLiteral("0x%1").arg(id, 0, 16);
}

quint32 parseId(const QString &text)
{
    bool ok = false;
    // Base 0 lets the prefix decide, so "0x400001" is read as hexadecimal. An empty text, as from
    // a pattern that did not match, fails and gives 0.
    const quint32 id = text.toUInt(&ok, 0);
    return ok ? id : 0;
}

int fieldValue(const QString &text, const char *name)
{
    // The name goes into the pattern unescaped and case counts, so "Width" does not match "Border
    // width". The sign is optional because a window may start left of or above the screen. A
    // missing field reads as 0.
    const QRegularExpression re(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
    return re.match(text).captured(1).toInt();
}

} // namespace

XSession::XSession()
{
    for (const char *program : {"Xvfb", "trayer", "xdotool", "xwininfo", "xprop"}) {
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) {
            m_failure = QStringLiteral("%1 is not installed (scripts/install-deps)").arg(QLatin1String(program));
            return;
        }
    }

    m_server = std::make_unique<XServer>();
    if (!m_server->isRunning()) {
        m_failure = m_server->failure();
        return;
    }
    m_display = m_server->display();

    // The result is not needed here: a failure leaves its text in m_failure, and ready() turns
    // false.
    startTray();
}

bool XSession::startTray()
{
    m_trayer = std::make_unique<QProcess>();
    m_trayer->setProcessEnvironment(environment());
    // Error output is merged in so that the failure text below can quote what trayer wrote on
    // either channel.
    m_trayer->setProcessChannelMode(QProcess::MergedChannels);
    m_trayer->start(QStringLiteral("trayer"),
                    {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                     QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"),
                     QStringLiteral("200"), QStringLiteral("--heighttype"), QStringLiteral("pixel"),
                     QStringLiteral("--height"), QStringLiteral("32")});
    if (!m_trayer->waitForStarted(10000)) {
        m_failure = QStringLiteral("trayer did not start: ") + m_trayer->errorString();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // Asks about every 100 ms for up to 20 seconds, and gives up early when trayer has ended by
    // itself.
    while (clock.elapsed() < 20000 && m_trayer->state() == QProcess::Running) {
        if (!tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"),
                                              QStringLiteral("trayer")}).trimmed().isEmpty())
            return true; // its panel is there; whether it took the tray selection, Qt tells
        QThread::msleep(100);
    }
    m_failure = QStringLiteral("trayer showed no panel: ") + QString::fromLocal8Bit(m_trayer->readAll());
    return false;
}

void XSession::stopTray()
{
    if (m_trayer)
        testsupport::stopProcess(*m_trayer);
    // Dropping the process object keeps a second stopTray() or the destructor from stopping it
    // again.
    m_trayer.reset();
}

XSession::~XSession()
{
    // trayer goes before its display (m_server, destroyed after this body).
    if (m_trayer)
        testsupport::stopProcess(*m_trayer);
}

QProcessEnvironment XSession::environment() const
{
    // With no server object, as when a program is missing, this is the system's own environment,
    // so check ready() before any query.
    QProcessEnvironment env = m_server ? m_server->clientEnvironment() : QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

QByteArray XSession::tool(const QString &program, const QStringList &arguments, bool *ok) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    // waitForFinished() is reached only after a successful start. The output is returned even on
    // failure, so a caller that must tell an empty answer from an error passes ok.
    const bool finished = process.waitForStarted(10000) && process.waitForFinished(20000);
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAllStandardOutput();
}

XWindow XSession::window(quint32 id) const
{
    XWindow info;
    bool ok = false;
    const QString text = QString::fromLocal8Bit(tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hexId(id)}, &ok));
    if (!ok)
        return info;
    info.found = true;
    info.id = id;
    info.geometry = QRect(fieldValue(text, "Absolute upper-left X"), fieldValue(text, "Absolute upper-left Y"),
                          fieldValue(text, "Width"), fieldValue(text, "Height"));
    // Both flags stay false for a window that is mapped while one of its ancestors is not;
    // xwininfo calls that IsUnViewable.
    info.viewable = text.contains(QLatin1String("Map State: IsViewable"));
    info.unmapped = text.contains(QLatin1String("Map State: IsUnMapped"));
    // The parent is printed only with -children, hence the second run. If that run fails, parent
    // is 0.
    const QString tree =
        QString::fromLocal8Bit(tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hexId(id), QStringLiteral("-children")}));
    static const QRegularExpression parent(QStringLiteral("Parent window id: (0x[0-9a-fA-F]+)"));
    info.parent = parseId(parent.match(tree).captured(1));
    return info;
}

QString XSession::wmClass(quint32 id) const
{
    return QString::fromLocal8Bit(
        tool(QStringLiteral("xprop"), {QStringLiteral("-id"), hexId(id), QStringLiteral("WM_CLASS")}));
}

bool XSession::insideTray(quint32 id) const
{
    // Up the parents to the root: the icon must sit in a window of trayer.
    quint32 current = window(id).parent;
    // Each level costs two runs of xwininfo and one of xprop. The limit of 16 levels ends the walk
    // even if the windows change during it.
    for (int depth = 0; current != 0 && depth < 16; ++depth) {
        const XWindow up = window(current);
        if (!up.found)
            return false;
        if (up.parent == 0) // the root window
            return false;
        // The quotes make this match a whole WM_CLASS string, not a longer name that contains it.
        if (wmClass(current).contains(QLatin1String("\"trayer\"")))
            return true;
        current = up.parent;
    }
    return false;
}

QList<quint32> XSession::windowsOf(qint64 pid, bool onlyVisible) const
{
    QStringList arguments{QStringLiteral("search")};
    if (onlyVisible)
        arguments << QStringLiteral("--onlyvisible");
    arguments << QStringLiteral("--pid") << QString::number(pid);
    QList<quint32> ids;
    for (const QByteArray &line : tool(QStringLiteral("xdotool"), arguments).split('\n')) {
        bool ok = false;
        // xdotool prints one decimal id per line. The empty piece after the last line break is no
        // number and is dropped.
        const quint32 id = line.trimmed().toUInt(&ok);
        if (ok)
            ids << id;
    }
    return ids;
}

bool XSession::click(const QPoint &global, int button, int count) const
{
    bool ok = false;
    // Move and click are one xdotool command, so the click follows at the new place. Buttons are X
    // numbers, 1 for left and 3 for right. The result tells that xdotool succeeded, not that a
    // window reacted.
    tool(QStringLiteral("xdotool"),
         {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
          QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count), QStringLiteral("--delay"),
          QStringLiteral("80"), QString::number(button)},
         &ok);
    return ok;
}

} // namespace traytest

} // namespace mirelo
