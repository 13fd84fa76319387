#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <functional>

namespace mirelo {

namespace bench {

// Runs the GUI event loop until done() holds, looking every millisecond;
// false when timeoutMs passed first.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QElapsedTimer clock;
    clock.start();
    bool met = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done()) {
            met = true;
            loop.quit();
        } else if (clock.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    tick.start();
    loop.exec();
    return met;
}

// Runs the event loop until the window's loads are over: its wait cursor is gone.
inline bool waitUntilLoadsDone(int timeoutMs)
{
    return waitUntil([] { return QGuiApplication::overrideCursor() == nullptr; }, timeoutMs);
}

} // namespace bench

} // namespace mirelo
