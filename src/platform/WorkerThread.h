#pragma once
// The platform's worker-thread class: a computation run on its own thread,
// created suspended, paused and resumed from the GUI thread, given a priority,
// asked to terminate, and able to run code in the GUI thread while it waits.
//
// Pausing is a gate that the worker passes at its polling points, never a
// suspension at an arbitrary point: a thread held inside the allocator or the
// FFT planner would hold locks that the GUI thread may need.
#include "platform/core/HelperThreads.h"
#include "platform/core/ThreadPriority.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace platform {

class WorkerThread : public QObject {
    Q_OBJECT
public:
    // A suspended thread starts at the first Resume; otherwise it starts as soon
    // as the GUI thread's event loop runs, after construction has finished.
    explicit WorkerThread(bool create_suspended);
    // Deleting a thread that still runs asks it to terminate, opens its gate,
    // releases a pending synchronous call and waits for it to end.
    ~WorkerThread() override;

    // ---- GUI thread ----
    // Starts the thread the first time; afterwards lets a paused worker go on.
    void Resume();
    // The worker holds at its next polling point until Resume.
    void Suspend();
    // Not yet started, or paused.
    bool IsSuspended() const;
    // Gives the computing threads the level and returns the one in force:
    // lower than asked when a raise needs a privilege the process lacks (see
    // PriorityGroup), or the previous one when the worker computes on its
    // own thread and the kernel refused the raise.
    ThreadPriority SetPriority(ThreadPriority priority);
    ThreadPriority Priority() const;
    // Requests termination; the worker sees it at its next polling point.
    void Terminate();
    // The worker's run has ended (its termination handler has returned).
    bool IsFinished() const;
    // Started and still inside Execute (its termination handler not reached).
    bool IsComputing() const;
    // Some thread of the worker is waiting at the pause gate right now.
    bool IsHeldAtPause() const;
    // Started, and its termination handler has not begun: the run's result
    // is not taken yet, so nothing may end what stands for the run.
    bool ResultPending() const;
    // How many of its threads (the worker and its helpers) wait there.
    int HeldAtPause() const;

    // Run in the GUI thread after Execute, while the worker waits, with the
    // worker as sender: the handler may still read the worker's members.
    std::function<void(QObject* sender)> OnTerminate;
    // Free the object once its run has ended and its handler has returned.
    std::atomic<bool> FreeOnTerminate{false};

    bool Terminated() const { return terminate_requested_.load(); }

protected:
    // The thread body.
    virtual void Execute() = 0;
    // Polling point of the worker and of its helper threads: holds the
    // calling thread while paused, then tells whether termination was
    // requested (so a pause after a cancel still holds).
    bool PollTerminated();
    // For a worker whose rows run on helper threads: they carry the level,
    // the worker's own thread keeps the normal one. Call in the constructor.
    void ComputeOnHelpers() { computes_on_helpers_ = true; }
    // The level the helper threads follow.
    PriorityGroup& HelperPriority() { return priority_group_; }
    // Runs `method` in the GUI thread and waits until it has run. Exceptions
    // are reported there and do not come back.
    void Synchronize(const std::function<void()>& method);
    // Synchronize for a row's progress, which first passes the pause gate: a
    // paused run shows nothing more until it is resumed. A report that was on
    // its way when Suspend returned is already queued to the GUI thread.
    void SynchronizeReport(const std::function<void()>& method);
    // Runs in the worker thread as a report that has passed the gate is
    // about to be queued; it does nothing here. A test overrides it to hold
    // a report at that point while it presses pause.
    virtual void ReportPassedGate() {}
    // Ends a running thread as the destructor does; derived classes whose
    // Execute uses their own members call it first in their destructor.
    void StopAndWait();

private:
    class Runner;
    struct SyncState;

    void Start();
    void Run();
    // Holds the calling thread while paused; `lock` holds mutex_.
    void WaitAtGate(std::unique_lock<std::mutex>& lock);
    // Queues `method` to the GUI thread; false when it never will run.
    bool Post(const std::function<void()>& method, const std::shared_ptr<bool>& done);
    // Post for a report, which first runs ReportPassedGate.
    bool PostReport(const std::function<void()>& method, const std::shared_ptr<bool>& done);
    void WaitUntilRun(const std::shared_ptr<bool>& done);

    std::unique_ptr<Runner> runner_;
    std::shared_ptr<SyncState> sync_;
    bool started_ = false;

    mutable std::mutex mutex_;
    std::condition_variable gate_;
    bool paused_ = false;
    // Read without the lock on the polling fast path.
    std::atomic<bool> pause_requested_{false};
    int held_ = 0;
    bool abandoned_ = false;
    PriorityGroup priority_group_;
    bool computes_on_helpers_ = false;
    std::atomic<bool> terminate_requested_{false};
    std::atomic<bool> execute_returned_{false};
    std::atomic<bool> handler_begun_{false}; // set in the GUI thread as the handler starts
};

} // namespace platform
