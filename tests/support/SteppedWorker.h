#pragma once
// A worker for tests of the thread protocol: it polls once per step that the
// test releases, so that every state is reached without relying on timing.
#include "platform/WorkerThread.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <functional>
#include <semaphore>
#include <stdexcept>

namespace testing_support {

class SteppedWorker : public platform::WorkerThread {
public:
    SteppedWorker() : WorkerThread(true) {}
    ~SteppedWorker() override { StopAndWait(); }

    void Step() { steps.release(); }

    std::counting_semaphore<1000> steps{0};
    std::atomic<int> polls{0};
    std::atomic<int> policy{-1};
    std::atomic<bool> saw_termination{false};
    std::atomic<bool> ended{false};
    bool free_on_terminate = false;
    bool synchronize_each_step = false;
    std::atomic<int> synchronized_value{0};
    std::atomic<bool> synchronized_in_gui_thread{true};
    bool throw_at_end = false;
    // Each step stands for a finished row: no poll, only its progress report.
    bool report_each_step = false;
    std::atomic<int> reports{0};
    // Runs in the worker thread while a report has passed the pause gate and
    // is not posted yet. Set it before the step that it should catch.
    std::function<void()> report_passed_gate;

protected:
    void ReportPassedGate() override
    {
        if (report_passed_gate) report_passed_gate();
    }

    void Execute() override
    {
        if (free_on_terminate) FreeOnTerminate = true;
        for (;;) {
            steps.acquire();
            if (report_each_step) {
                SynchronizeReport([this] { ++reports; });
                if (Terminated()) break;
                continue;
            }
            const bool stop = PollTerminated();
            policy = sched_getscheduler(0);
            if (synchronize_each_step) {
                const int before = synchronized_value.load();
                Synchronize([this] {
                    if (QThread::currentThread() != qApp->thread()) synchronized_in_gui_thread = false;
                    ++synchronized_value;
                });
                // The call has run by the time Synchronize returns.
                if (synchronized_value.load() != before + 1) synchronized_in_gui_thread = false;
            }
            ++polls;
            if (stop) break;
        }
        saw_termination = true;
        ended = true;
        if (throw_at_end) throw std::runtime_error("worker failed");
    }
};

// Ends a stepped worker that is still running.
inline void Finish(SteppedWorker& worker)
{
    worker.Terminate();
    worker.Resume();
    worker.Step();
    ASSERT_TRUE(WaitFor([&] { return worker.IsFinished(); }));
}

} // namespace testing_support
