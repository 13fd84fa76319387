// mirelo-sandbox: a local stand-in for the open platform's gateway, picture
// servers and item pages, for the demo, the tests and the benchmarks.

#include "cmdline/program_command_line.h"
#include "options.h"
#include "server.h"

#include <QCoreApplication>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

using namespace mirelo;

int main(int argc, char **argv)
{
    // Stop signals are taken by one thread with sigwait; every other thread,
    // including the server's pool, inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // The application object gives the image plugins (JPEG) their search path.
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    ProgramCommandLine commandLine(QStringLiteral("mirelo-sandbox"), sandboxUsage());
    // The sandbox reads its own options; the shared parser answers only
    // --help and --version, wherever they stand.
    for (const QString &argument : std::as_const(arguments)) {
        if (argument == QLatin1String("--"))
            break;
        if (QStringList{"-h", "--help", "-v", "--version"}.contains(argument))
            return commandLine.parse(QStringList(argument)).value_or(0);
    }
    SandboxOptions options;
    QString error;
    if (!parseSandboxOptions(arguments, &options, &error))
        return commandLine.usageError(error);

    SandboxServer server(options);
    if (!server.bind(&error)) {
        QTextStream(stderr) << "mirelo-sandbox: " << error << "\n";
        return 1;
    }
    std::printf("listening on http://%s:%d\n", options.host.toUtf8().constData(), server.port());
    std::fflush(stdout);

    std::thread signalWaiter([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });
    const bool served = server.run();
    // When the server ended on its own, wake the waiter so it can be joined.
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    return served ? 0 : 1;
}
