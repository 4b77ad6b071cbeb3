#pragma once
// The platform's worker-thread class: a computation run on its own thread,
// created suspended, paused and resumed from the GUI thread, given a priority,
// asked to terminate, and able to run code in the GUI thread while it waits.
//
// Pausing is a gate that the worker passes at its polling points, never a
// suspension at an arbitrary point: a thread held inside the allocator or the
// FFT planner would hold locks that the GUI thread may need.
#include <QObject>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace platform {

// The seven levels, from idle to time-critical. Linux's normal scheduler gives
// threads no static priority, so only Idle changes how the thread is scheduled
// (the idle policy); every other level keeps or brings back the normal policy.
enum class ThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest, TimeCritical };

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
    void SetPriority(ThreadPriority priority);
    ThreadPriority Priority() const;
    // Requests termination; the worker sees it at its next polling point.
    void Terminate();
    // The worker's run has ended (its termination handler has returned).
    bool IsFinished() const;
    // Started and still inside Execute (its termination handler not reached).
    bool IsComputing() const;
    // The worker is waiting at the pause gate right now.
    bool IsHeldAtPause() const;
    // Started, and its termination handler has not begun: the run's result
    // is not taken yet, so nothing may end what stands for the run.
    bool ResultPending() const;

    // Run in the GUI thread after Execute, while the worker waits, with the
    // worker as sender: the handler may still read the worker's members.
    std::function<void(QObject* sender)> OnTerminate;
    // Free the object once its run has ended and its handler has returned.
    std::atomic<bool> FreeOnTerminate{false};

    bool Terminated() const { return terminate_requested_.load(); }

protected:
    // The thread body.
    virtual void Execute() = 0;
    // Worker side polling point: holds while paused, then tells whether
    // termination was requested (so a pause after a cancel still holds).
    bool PollTerminated();
    // Runs `method` in the GUI thread and waits until it has run. Exceptions
    // are reported there and do not come back.
    void Synchronize(const std::function<void()>& method);
    // Ends a running thread as the destructor does; derived classes whose
    // Execute uses their own members call it first in their destructor.
    void StopAndWait();

private:
    class Runner;
    struct SyncState;

    void Start();
    void Run();
    void ApplyPriorityLocked();

    std::unique_ptr<Runner> runner_;
    std::shared_ptr<SyncState> sync_;
    bool started_ = false;

    mutable std::mutex mutex_;
    std::condition_variable gate_;
    bool paused_ = false;
    bool held_ = false;
    bool abandoned_ = false;
    bool alive_ = false;         // the worker is inside Run: native_ is valid
    pthread_t native_{};
    ThreadPriority priority_ = ThreadPriority::Normal;
    std::atomic<bool> terminate_requested_{false};
    std::atomic<bool> execute_returned_{false};
    std::atomic<bool> handler_begun_{false}; // set in the GUI thread as the handler starts
};

} // namespace platform
