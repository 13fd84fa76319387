// hostile_window_place_child APPDIR [X Y]: the real main window over APPDIR.
// Once it is shown it prints where it was placed ("frame X Y W H", "size W H"
// without the frame, "maximized 0|1"); with X Y it is then moved there, as a
// user drags it. The window is then closed, which keeps its place in window.ini.

#include "app/main_window.h"
#include "app/message_boxes.h"
#include "common/client_parts.h"

#include <QApplication>
#include <QTest>
#include <cstdio>

using namespace mirelo;

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 2 && args.size() != 4) {
        std::fprintf(stderr, "usage: hostile_window_place_child APPDIR [X Y]\n");
        return 1;
    }
    setMessageBoxHook([](const MessageBoxRequest &request) {
        std::fprintf(stderr, "message box: %s\n", request.text.toUtf8().constData());
    });
    ClientParts parts(AppLayout::portable(args.at(1)));
    MainWindowOptions options;
    options.useTray = false;
    {
        MainWindow window(parts, options);
        if (!window.isComplete()) {
            std::fprintf(stderr, "the window was not made\n");
            return 2;
        }
        window.show();
        if (!QTest::qWaitForWindowExposed(&window, 10000))
            return 3;
        QTest::qWait(50);
        const QRect frame = window.frameGeometry();
        std::printf("frame %d %d %d %d\nsize %d %d\nmaximized %d\n", frame.x(), frame.y(), frame.width(),
                    frame.height(), window.width(), window.height(), window.isMaximized() ? 1 : 0);
        std::fflush(stdout);
        if (args.size() == 4) {
            window.move(args.at(2).toInt(), args.at(3).toInt());
            QTest::qWait(50);
        }
    }
    return 0;
}
