// Mirelo: the main routine.

#include "app/demo_gateway.h"
#include "app/main_window.h"
#include "app/message_boxes.h"
#include "app/mirelo_application.h"
#include "app/shown_report.h"
#include "app/single_instance.h"
#include "app/termination_signals.h"
#include "cmdline/program_command_line.h"
#include "common/app_layout.h"
#include "common/app_services.h"
#include "common/client_parts.h"

#include <cstdio>

namespace mirelo {

namespace {

// Read before the application object exists, so that --help and --version
// work without a display. Qt's own options are taken and left to Qt.
std::optional<int> readCommandLine(int argc, char **argv)
{
    ProgramCommandLine commandLine(QStringLiteral("mirelo"), QStringLiteral(
        "usage: mirelo [Qt options]\n"
        "The Mirelo shopping guide: search goods and browse categories of the platform's affiliate\n"
        "service, open items in the browser and keep favourites. Installed, it starts its demo\n"
        "gateway; beside a skin archive it uses that folder's skin and settings.\n"
        "  -h, --help       this text\n"
        "  -v, --version    the version\n"
        "Qt's options are taken too, e.g. -platform NAME, -style NAME, -reverse.\n"));
    QCommandLineParser &parser = commandLine.parser();
    for (const char *name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
                             "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display", "geometry",
                             "style", "stylesheet", "name", "title", "dialogs", "fontengine"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : {"reverse", "nograb", "dograb", "widgetcount", "testability"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    if (const std::optional<int> status = commandLine.parse(ProgramCommandLine::argumentsOf(argc, argv)))
        return status;
    if (!parser.positionalArguments().isEmpty())
        return commandLine.usageError(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    return std::nullopt;
}

} // namespace

} // namespace mirelo

using namespace mirelo;

int main(int argc, char *argv[])
{
    if (const std::optional<int> status = readCommandLine(argc, argv))
        return *status;
    MireloApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);

    const QString programFolder = QCoreApplication::applicationDirPath();
    const AppLayout layout = AppLayout::detect(programFolder);
    SingleInstance instance(layout.appFolder());
    if (instance.handOverToRunningCopy())
        return 0; // the running copy shows its window
    // The composition root: the skin and the services, made before the
    // window and released after it.
    ClientParts parts(layout);
    MainWindow window(parts);
    if (!window.isComplete()) {
        // Without the parts that creation did not make, no command can work:
        // report the error and end cleanly.
        // Also on standard error, for a start from a terminal or a script.
        std::fprintf(stderr, "mirelo: %s\n", qUtf8Printable(window.creationError()));
        showErrorBox(window.creationError());
        return 1;
    }
    // Started from the menu with the default skin, an installed client brings
    // its own demo gateway; it outlives the window only until main() returns.
    // The skin's demo addresses then follow the port it was given; when it
    // cannot be started they lead nowhere (port 0), never to whoever listens
    // on the skin's port.
    DemoGateway demo;
    AppServices &services = parts.services();
    const QString gateway = services.requests().gatewayUrl();
    if (const quint16 skinPort = DemoGateway::sandboxPort(gateway); skinPort != 0 && !layout.isPortable()) {
        const bool started = demo.startFor(gateway, programFolder + QStringLiteral("/mirelo-sandbox"));
        services.settings().moveOrigin(DemoGateway::origin(skinPort), DemoGateway::origin(started ? demo.port() : 0));
    }
    window.show();
    QObject::connect(&instance, &SingleInstance::showRequested, &window, [&window] {
        if (window.isMinimized())
            window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    reportShownWhenAsked(window); // start-up timing, only when the environment asks
    const TerminationSignals quitOnSignal;
    return app.exec();
}
