#pragma once

// The moment both start-up programs report: the window has been shown, its
// platform window is exposed and the paint that this caused has run.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>

namespace bench {

inline void ReportWhenShown(QWidget &window)
{
    QTimer::singleShot(0, &window, [&window] {
        QElapsedTimer limit;
        limit.start();
        while (!(window.windowHandle() && window.windowHandle()->isExposed()) && limit.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents(); // the paint requested by the exposure
        std::printf("shown\n");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
}

} // namespace bench
