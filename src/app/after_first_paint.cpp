/*
 * An event filter waits for the window's Show, moves to its platform window until that is exposed,
 * then queues the step once and deletes itself.
 */
#include "app/after_first_paint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace mirelo {

namespace {

// The platform window exists from the show on; it is watched from then on
// for its first exposure.
class FirstPaintWatch : public QObject
{
public:
    FirstPaintWatch(QWidget &window, QObject *context, std::function<void()> step)
        : QObject(context), m_window(&window), m_step(std::move(step))
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show && m_window->windowHandle()) {
            m_window->removeEventFilter(this);
            m_handle = m_window->windowHandle();
            if (m_handle->isExposed())
                runSoon();
            else
                m_handle->installEventFilter(this);
        } else if (watched == m_handle && event->type() == QEvent::Expose && m_handle->isExposed()) {
            m_handle->removeEventFilter(this);
            // The filter sees the exposure before the platform window handles it, so running the
            // step here would hold up the paint; the zero timer puts it off until control is back
            // in the event loop.
            runSoon();
        }
        return false;
    }

private:
    void runSoon()
    {
        QTimer::singleShot(0, this, [this] {
            // Held in a local, the step can finish even if it destroys the context, and this watch
            // as its child.
            const std::function<void()> step = std::move(m_step);
            deleteLater();
            step();
        });
    }

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    std::function<void()> m_step;
};

} // namespace

void runAfterFirstPaint(QWidget &window, QObject *context, std::function<void()> step)
{
    new FirstPaintWatch(window, context, std::move(step));
}

} // namespace mirelo
