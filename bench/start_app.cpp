// Start-up of the client as its main routine does it, up to the window shown;
// it quits then, before the start-up timer fires.
//
//   mirelo-bench-start-app --app-dir DIR

#include "start_report.h"

#include "message_boxes.h"
#include "mirelo_application.h"
#include "ufrmmain.h"

int main(int argc, char *argv[])
{
    MireloApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(ApplicationTitle));
    QApplication::setApplicationDisplayName(QString::fromLatin1(ApplicationTitle));
    app.setStyleSheet(MireloStyleSheet());

    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--app-dir"));
    MainWindowOptions options;
    options.appPath = at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    Tfrm_main window(options);
    if (!window.isComplete())
        return 1;
    window.show();
    bench::ReportWhenShown(window);
    return app.exec();
}
