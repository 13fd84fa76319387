// The reference for start-up: a bare Qt main window of the same size, built
// and run the same way, up to the window shown.

#include "start_report.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(900, 650);
    window.show();
    bench::ReportWhenShown(window);
    return app.exec();
}
