#pragma once

// Shared helpers of the tests: temporary application folders, the tools built
// beside the tests, and a sandbox gateway process on a free loopback port.

#include "child_process.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace mirelo {

namespace testsupport {

// Qt's offscreen platform has one 800 x 800 screen, smaller than a desktop
// and than the window's default size: tests that run on it get a
// 1280 x 1024 screen instead. Call before the application object is made.
void useDesktopSizedOffscreenScreen();

// A test program whose own leak check is off (ASAN_OPTIONS with
// detect_leaks=0, read once when it started) still has the processes it
// starts checked: their ASAN_OPTIONS turn leak checking back on. Call first
// in main().
void checkLeaksOfStartedProcesses();

QString packBin();
QString sandboxBin();
QString cliBin();
QString defaultSkin(); // the built default skin archive
// Asks a helper process to end (SIGTERM), then kills it when it has not ended
// within graceMs; returns once it has ended. Nothing happens when it is not running.
void stopProcess(QProcess &process, int graceMs = 5000);

// Runs a program to its end; returns its exit code (-1 when it did not start or
// timed out) and fills the outputs when given.
int runProgram(const QString &program, const QStringList &arguments, QByteArray *out = nullptr,
               QByteArray *err = nullptr, int timeoutMs = 60000);

// A temporary application folder; laid out by "mirelo-pack app-dir" when
// layOut is true (default skin, empty favourites database).
class AppDir
{
public:
    explicit AppDir(bool layOut = true, const QStringList &packOptions = {});
    QString path() const; // with trailing "/"
    QString file(const QString &relative) const { return path() + relative; }
    bool isValid() const { return m_valid; }

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

// mirelo-sandbox on 127.0.0.1 and a free port, stopped at destruction.
class Sandbox
{
public:
    explicit Sandbox(const QStringList &extraArguments = {});
    ~Sandbox();
    bool isRunning() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QString baseUrl() const;    // http://127.0.0.1:PORT
    QString gatewayUrl() const; // http://127.0.0.1:PORT/router/rest?
    QString logFile() const { return m_logFile; }
    QStringList logLines() const; // one line per request served so far

private:
    std::unique_ptr<ChildProcess> m_process;
    QTemporaryDir m_dir;
    QString m_logFile;
    quint16 m_port = 0;
};

} // namespace testsupport

} // namespace mirelo
