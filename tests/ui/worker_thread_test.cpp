#include "platform/WorkerThread.h"
#include "support/ScriptedUi.h"
#include "support/SteppedWorker.h"
#include "support/ThreadState.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QPointer>
#include <QThread>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <semaphore>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using platform::ThreadPriority;
using testing_support::Finish;
using testing_support::SteppedWorker;
using testing_support::WaitFor;

TEST(WorkerThread, StartsOnlyAtResume)
{
    SteppedWorker worker;
    worker.Step();
    EXPECT_TRUE(worker.IsSuspended());
    EXPECT_FALSE(worker.IsFinished());
    worker.Resume();
    EXPECT_FALSE(worker.IsSuspended());
    ASSERT_TRUE(WaitFor([&] { return worker.polls == 1; }));
    Finish(worker);
}

TEST(WorkerThread, PauseHoldsAtTheNextPollUntilResume)
{
    SteppedWorker worker;
    worker.Resume();
    worker.Step();
    ASSERT_TRUE(WaitFor([&] { return worker.polls == 1; }));

    worker.Suspend();
    EXPECT_TRUE(worker.IsSuspended());
    worker.Step();
    ASSERT_TRUE(WaitFor([&] { return worker.IsHeldAtPause(); }));
    EXPECT_EQ(worker.polls, 1);

    worker.Resume();
    ASSERT_TRUE(WaitFor([&] { return worker.polls == 2; }));
    EXPECT_FALSE(worker.IsHeldAtPause());
    Finish(worker);
}

TEST(WorkerThread, PauseAfterTerminationRequestStillHolds)
{
    SteppedWorker worker;
    worker.Resume();
    worker.Terminate();
    worker.Suspend();
    worker.Step();
    ASSERT_TRUE(WaitFor([&] { return worker.IsHeldAtPause(); }));
    EXPECT_FALSE(worker.saw_termination);
    EXPECT_FALSE(worker.IsFinished());

    worker.Resume();
    ASSERT_TRUE(WaitFor([&] { return worker.IsFinished(); }));
    EXPECT_TRUE(worker.saw_termination);
    EXPECT_EQ(worker.polls, 1);
}

// A row that finishes after the pause took hold is shown only after Resume:
// the bar of a paused run stands still.
TEST(WorkerThread, ProgressReportsPassThePauseGate)
{
    SteppedWorker worker;
    worker.report_each_step = true;
    worker.Resume();
    worker.Step();
    ASSERT_TRUE(WaitFor([&] { return worker.reports == 1; }));

    worker.Suspend();
    worker.Step();
    ASSERT_TRUE(WaitFor([&] { return worker.HeldAtPause() == 1 || worker.reports == 2; }));
    testing_support::ProcessDeferredDeletes();
    EXPECT_EQ(worker.reports, 1);
    EXPECT_EQ(worker.HeldAtPause(), 1);

    worker.Resume();
    ASSERT_TRUE(WaitFor([&] { return worker.reports == 2; }));
    EXPECT_EQ(worker.HeldAtPause(), 0);
    Finish(worker);
}

// "Pause" pressed while a finished row's report has passed the gate but is
// not posted yet: Suspend returns only once that report is queued, so what
// the GUI shows right after the pause is all it shows until Resume.
TEST(WorkerThread, ReportOnItsWayIsQueuedBeforeSuspendReturns)
{
    // Before the worker, which may still be in its hook if a check fails.
    const pid_t gui_thread = testing_support::CurrentThreadId();
    std::atomic<bool> at_post{false}, pausing{false}, shown_after_pause{false}, held_too_long{false};
    SteppedWorker worker;
    worker.report_each_step = true;
    worker.Resume();
    worker.Step();
    ASSERT_TRUE(WaitFor([&] { return worker.reports == 1; }));

    // The report waits between the gate and the post until the GUI thread's
    // Suspend has returned and the GUI has shown what was queued by then, or
    // until that Suspend is asleep, waiting for the report to be posted.
    worker.report_passed_gate = [&] {
        at_post = true;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!shown_after_pause && !(pausing && testing_support::ThreadState(gui_thread) == 'S')) {
            if (std::chrono::steady_clock::now() > give_up) {
                held_too_long = true;
                return;
            }
            std::this_thread::yield();
        }
    };
    worker.Step();
    ASSERT_TRUE(WaitFor([&] { return at_post.load(); }));

    pausing = true;
    worker.Suspend();
    testing_support::ProcessDeferredDeletes();
    const int shown = worker.reports;
    shown_after_pause = true;

    ASSERT_TRUE(WaitFor([&] { return worker.reports == 2; }));
    EXPECT_EQ(shown, 2) << "the row's report reached the GUI after Suspend had returned";
    EXPECT_FALSE(held_too_long);
    EXPECT_TRUE(worker.IsSuspended());

    worker.Resume();
    Finish(worker);
}

TEST(WorkerThread, SynchronizeRunsInTheGuiThreadWhileTheWorkerWaits)
{
    SteppedWorker worker;
    worker.synchronize_each_step = true;
    worker.Resume();
    for (int i = 0; i < 3; ++i) worker.Step();
    ASSERT_TRUE(WaitFor([&] { return worker.polls == 3; }));
    EXPECT_EQ(worker.synchronized_value, 3);
    EXPECT_TRUE(worker.synchronized_in_gui_thread);
    Finish(worker);
}

TEST(WorkerThread, TerminationHandlerRunsInTheGuiThreadBeforeTheWorkerEnds)
{
    struct Case {
        bool free_on_terminate;
        bool throw_at_end;
    };
    for (const Case& c : {Case{true, false}, Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "free " << c.free_on_terminate << " throw " << c.throw_at_end);
        testing_support::ScriptedUi ui;
        auto* worker = new SteppedWorker;
        worker->free_on_terminate = c.free_on_terminate;
        worker->throw_at_end = c.throw_at_end;
        QPointer<SteppedWorker> guard(worker);
        int handler_runs = 0;
        worker->OnTerminate = [&](QObject* sender) {
            ++handler_runs;
            EXPECT_EQ(sender, guard.data());
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            // The worker has left Execute but waits for the handler.
            EXPECT_TRUE(guard->ended);
            EXPECT_FALSE(guard->IsFinished());
        };
        worker->Resume();
        worker->Terminate();
        worker->Step();
        ASSERT_TRUE(WaitFor([&] { return handler_runs == 1; }));
        if (c.free_on_terminate) {
            ASSERT_TRUE(WaitFor([&] { return guard.isNull(); }));
        } else {
            ASSERT_TRUE(WaitFor([&] { return worker->IsFinished(); }));
            testing_support::ProcessDeferredDeletes();
            EXPECT_FALSE(guard.isNull());
            delete worker;
        }
        EXPECT_EQ(handler_runs, 1);
        if (c.throw_at_end) {
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(ui.boxes[0].text, QStringLiteral("worker failed"));
        } else {
            EXPECT_TRUE(ui.boxes.empty());
        }
    }
}

TEST(WorkerThread, DeletingARunningWorkerEndsItWithoutHanging)
{
    struct Case {
        const char* what;
        bool pause;
        bool synchronize;
    };
    for (const Case& c : {Case{"held at pause", true, false}, Case{"waiting in a synchronous call", false, true}}) {
        SCOPED_TRACE(c.what);
        auto* worker = new SteppedWorker;
        worker->synchronize_each_step = c.synchronize;
        worker->Resume();
        if (c.pause) worker->Suspend();
        worker->Step();
        if (c.pause) {
            ASSERT_TRUE(WaitFor([&] { return worker->IsHeldAtPause(); }));
        }
        // The synchronous call is queued but not run: no events are processed.
        for (int i = 0; i < 1000; ++i) worker->Step();
        delete worker;
    }
    testing_support::ProcessDeferredDeletes();
}

TEST(WorkerThread, IdleAndBackRestoresTheNormalPolicy)
{
    struct Step {
        ThreadPriority priority;
        int policy;
    };
    const std::vector<Step> steps = {
        {ThreadPriority::Idle, SCHED_IDLE},   {ThreadPriority::Normal, SCHED_OTHER},
        {ThreadPriority::Idle, SCHED_IDLE},   {ThreadPriority::Lowest, SCHED_OTHER},
        {ThreadPriority::Idle, SCHED_IDLE},   {ThreadPriority::TimeCritical, SCHED_OTHER},
        {ThreadPriority::Higher, SCHED_OTHER},
    };
    SteppedWorker worker;
    // A priority chosen before the start applies from the start.
    worker.SetPriority(ThreadPriority::Idle);
    worker.Resume();
    worker.Step();
    ASSERT_TRUE(WaitFor([&] { return worker.polls == 1; }));
    EXPECT_EQ(worker.policy, SCHED_IDLE);
    // Without the privilege a running thread cannot leave the idle policy:
    // it stays there, and the level it reports says so.
    const bool privileged = platform::LowestNiceAllowed() <= -15;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const ThreadPriority in_force = privileged ? steps[i].priority : ThreadPriority::Idle;
        EXPECT_EQ(worker.SetPriority(steps[i].priority), in_force);
        EXPECT_EQ(worker.Priority(), in_force);
        worker.Step();
        ASSERT_TRUE(WaitFor([&] { return worker.polls == int(i) + 2; }));
        EXPECT_EQ(worker.policy, privileged ? steps[i].policy : SCHED_IDLE);
    }
    Finish(worker);
}
