#include "app/shown_report.h"

#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>

namespace mirelo {

namespace {

void writeShownLine(const QString &path)
{
    // steady_clock is CLOCK_MONOTONIC, which a parent process can read too.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write("shown " + QByteArray::number(ns) + '\n');
}

// Waits for the window's first exposure. The widget paints synchronously while
// its platform window handles that exposure, so the line is written from the
// event loop right after it, once the first frame is in the backing store.
class FirstExposure : public QObject
{
public:
    FirstExposure(QWindow *window, QString path) : QObject(window), m_window(window), m_path(std::move(path))
    {
        if (window->isExposed())
            reportSoon();
        else
            window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose) {
            m_window->removeEventFilter(this);
            reportSoon();
        }
        return false;
    }

private:
    void reportSoon()
    {
        QTimer::singleShot(0, this, [this] {
            writeShownLine(m_path);
            deleteLater();
        });
    }

    QWindow *m_window;
    QString m_path;
};

} // namespace

void reportShownWhenAsked(QWidget &window)
{
    const QString path = qEnvironmentVariable("MIRELO_REPORT_SHOWN");
    if (path.isEmpty() || !window.windowHandle())
        return;
    new FirstExposure(window.windowHandle(), path);
}

} // namespace mirelo
