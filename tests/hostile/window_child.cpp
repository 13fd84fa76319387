// hostile_window_child APPDIR WHEEL_DELTA STEPS [JUMP]: the real main window
// over APPDIR (whose gateway is a test's fixture). It runs the start-up load,
// waits until the page's pictures are done, then scrolls STEPS times by
// WHEEL_DELTA and after each step moves the mouse over the picture of every row
// in view, so that rows paint and the preview loads. With JUMP (pixels), the
// list is first put at JUMP times the step's number, so that the steps reach
// far into a long list (a wheel event moves at most one page). At the end it prints what it saw
// and its own peak resident memory, one "key value" line each.

#include "app/main_window.h"
#include "app/message_boxes.h"
#include "common/app_services.h"
#include "common/client_parts.h"
#include "find_control.h"
#include "views/item_list_view.h"
#include "views/item_row_layout.h"
#include "views/preview_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cstdio>

namespace mirelo {

namespace {

qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void printFigure(const char *key, qint64 value)
{
    std::printf("%s %lld\n", key, static_cast<long long>(value));
}

} // namespace

} // namespace mirelo

using namespace mirelo;

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: hostile_window_child APPDIR WHEEL_DELTA STEPS [JUMP]\n");
        return 1;
    }
    const int wheelDelta = args.at(2).toInt();
    const int steps = args.at(3).toInt();
    const int jump = args.value(4).toInt();
    setMessageBoxHook([](const MessageBoxRequest &request) {
        std::fprintf(stderr, "message box: %s\n", request.text.toUtf8().constData());
    });

    ClientParts parts(AppLayout::portable(args.at(1)));
    MainWindowOptions options;
    options.useTray = false;
    MainWindow window(parts, options);
    if (!window.isComplete()) {
        std::fprintf(stderr, "the window was not made\n");
        return 2;
    }
    window.show();
    // The start-up page from the fixture gateway, at once.
    QTimer *startup = control<QTimer>(window, "trm_load");
    startup->start(0);
    while (startup->isActive())
        QApplication::processEvents(QEventLoop::AllEvents, 20);

    AppServices &services = *window.services();
    const QDeadlineTimer deadline(120000);
    // The page arrives in the background; the wait cursor goes when it and the categories are shown.
    while (QGuiApplication::overrideCursor() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    while (!services.pictures().isIdle() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    printFigure("jobs_left", services.pictures().isIdle() ? 0 : 1);

    ItemListView *tree = control<ItemListView>(window, "itemTree");
    QWidget *viewport = tree->viewport();
    auto hoverRowsInView = [&] {
        viewport->repaint();
        for (int y = 40; y < viewport->height(); y += ItemRowLayout::RowHeight) {
            // Two positions inside the picture: the second is the "every move" case.
            QTest::mouseMove(viewport, QPoint(40, y));
            QTest::mouseMove(viewport, QPoint(44, y + 3));
            QApplication::processEvents();
        }
    };
    hoverRowsInView();
    for (int step = 0; step < steps; ++step) {
        if (jump > 0)
            tree->verticalScrollBar()->setValue(step * jump);
        const QPointF at(300, 100);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, wheelDelta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        QApplication::processEvents();
        hoverRowsInView();
    }

    int loaded = 0;
    for (int i = 0; i < tree->rowCount(); ++i)
        loaded += tree->itemModel()->hasPicture(i) ? 1 : 0;
    printFigure("rows", tree->rowCount());
    printFigure("rows_with_picture", loaded);
    printFigure("scrolled_to", tree->verticalScrollBar()->value());
    printFigure("picture_bytes_held", services.pictureCache().memory().heldBytes());
    printFigure("picture_budget", services.pictureCache().memory().limit());
    const QImage preview = control<PreviewWindow>(window, "frm_imgframe")->picture();
    printFigure("preview_width", preview.width());
    printFigure("preview_height", preview.height());
    printFigure("peak_rss_kb", statusKb("VmHWM:"));
    printFigure("rss_kb", statusKb("VmRSS:"));
    std::fflush(stdout);
    return 0;
}
