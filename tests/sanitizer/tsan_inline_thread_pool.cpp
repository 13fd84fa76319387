// Linked into every program of the ThreadSanitizer tree, never into a shipped
// build. Debian's Qt is not instrumented, and its thread pool hands tasks to
// pooled threads through futexes that ThreadSanitizer cannot see: every task
// QtGui splits a large fill, conversion or smooth scaling into (its only use of
// the pool) was reported as a race on memory only Qt touches, and the only
// suppression that matched was QtGui as a whole, which would also hide a race
// between our code and Qt's allocator.
//
// This definition stands in for QThreadPool::start(std::function) (the
// program's own symbol is found before QtCore's) and runs the task at once on
// the calling thread. That is what Qt itself does for a small area or when the
// caller is a pooled thread, so the pictures are the same; every access Qt
// makes for the task is then checked on the thread that asked for it.

#include <QThreadPool>
#include <functional>

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    Q_UNUSED(priority);
    functionToRun();
}
