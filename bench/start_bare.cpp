// The reference for start-up: a bare Qt main window of the client's size,
// built the same way and reporting its first exposure through the same hook
// as the client (MIRELO_REPORT_SHOWN).

#include "app/shown_report.h"

#include <QApplication>
#include <QMainWindow>

using namespace mirelo;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(900, 650);
    window.show();
    reportShownWhenAsked(window);
    return app.exec();
}
