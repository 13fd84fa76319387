// Mirelo: the main routine.

#include "message_boxes.h"
#include "ufrmmain.h"
#include "mirelo_application.h"
#include "shown_report.h"

int main(int argc, char *argv[])
{
    MireloApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);

    Tfrm_main window;
    if (!window.isComplete()) {
        // Without the parts that creation did not make, no command can work:
        // report the error and end cleanly.
        ShowErrorBox(window.creationError());
        return 1;
    }
    window.show();
    ReportShownWhenAsked(window); // start-up timing, only when the environment asks
    return app.exec();
}
