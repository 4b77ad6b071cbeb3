#pragma once
// Waiting for another thread in a test: processes the GUI thread's events
// until the condition holds. The deadline only keeps a broken test from
// hanging; no test measures time.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <thread>

namespace testing_support {

// How long a test waits for the window system (a window exposed or active)
// before it calls itself broken: QTest's own 5 s runs out on a loaded machine.
constexpr int kWindowSystemDeadlineMs = 20000;

template <class Condition>
bool WaitFor(Condition condition, int deadline_ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > deadline_ms) return false;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::yield();
    }
    return true;
}

inline void ProcessDeferredDeletes()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace testing_support
