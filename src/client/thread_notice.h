#pragma once

// Wakes the thread a ThreadNotice lives on from any other thread.
//
// Worker threads hand their results over through a queue under their own
// std::mutex and then post a notice; the notice's thread is woken through an
// eventfd watched by a socket notifier and takes the results. Unlike a queued
// signal, whose event is allocated on one thread and freed on the other
// inside QtCore (ordered by Qt's futex locks, which ThreadSanitizer cannot
// see), every step of this hand-over is one a thread checker follows: the
// eventfd's write and read, and the queue's lock.

#include <QObject>

class QSocketNotifier;

namespace mirelo {

class ThreadNotice : public QObject
{
    Q_OBJECT
public:
    explicit ThreadNotice(QObject *parent = nullptr);
    ~ThreadNotice() override;
    ThreadNotice(const ThreadNotice &) = delete;
    ThreadNotice &operator=(const ThreadNotice &) = delete;

    // Any thread. Several posts before the notice's thread wakes give one
    // posted(); a post during posted() gives another.
    void post();

signals:
    // On the notice's own thread.
    void posted();

private:
    void wake();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace mirelo
