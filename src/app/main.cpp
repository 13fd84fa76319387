// Mirelo: the main routine.

#include "app_layout.h"
#include "demo_gateway.h"
#include "message_boxes.h"
#include "mirelo_application.h"
#include "shown_report.h"
#include "app_services.h"
#include "main_window.h"

int main(int argc, char *argv[])
{
    MireloApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);

    const QString programFolder = QCoreApplication::applicationDirPath();
    MainWindowOptions options;
    options.layout = AppLayout::detect(programFolder);
    MainWindow window(options);
    if (!window.isComplete()) {
        // Without the parts that creation did not make, no command can work:
        // report the error and end cleanly.
        showErrorBox(window.creationError());
        return 1;
    }
    // Started from the menu with the default skin, an installed client brings
    // its own demo gateway; it outlives the window only until main() returns.
    // The skin's demo addresses then follow the port it was given; when it
    // cannot be started they lead nowhere (port 0), never to whoever listens
    // on the skin's port.
    DemoGateway demo;
    const QString gateway = window.services()->requests().gatewayUrl();
    if (const quint16 skinPort = DemoGateway::sandboxPort(gateway); skinPort != 0 && !options.layout->isPortable()) {
        const bool started = demo.startFor(gateway, programFolder + QStringLiteral("/mirelo-sandbox"));
        window.services()->settings().moveOrigin(DemoGateway::origin(skinPort),
                                                 DemoGateway::origin(started ? demo.port() : 0));
    }
    window.show();
    reportShownWhenAsked(window); // start-up timing, only when the environment asks
    return app.exec();
}
