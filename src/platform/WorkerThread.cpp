#include "platform/WorkerThread.h"

#include "platform/Guard.h"

#include <QMetaObject>
#include <QThread>

#include <sched.h>

namespace platform {

class WorkerThread::Runner final : public QThread {
public:
    explicit Runner(WorkerThread* owner) : owner_(owner) {}

protected:
    void run() override { owner_->Run(); }

private:
    WorkerThread* owner_;
};

// Shared with every pending synchronous call, so that a call posted to an
// object that is then deleted cannot leave its worker waiting for ever.
struct WorkerThread::SyncState {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool abandoned = false;
};

WorkerThread::WorkerThread(bool create_suspended)
    : runner_(std::make_unique<Runner>(this)), sync_(std::make_shared<SyncState>())
{
    // Queued, so that the derived object is complete before Execute runs.
    connect(runner_.get(), &QThread::finished, this, [this] {
        if (FreeOnTerminate.load()) deleteLater();
    }, Qt::QueuedConnection);
    if (!create_suspended)
        QMetaObject::invokeMethod(this, [this] { if (!started_) Start(); }, Qt::QueuedConnection);
}

WorkerThread::~WorkerThread() { StopAndWait(); }

void WorkerThread::StopAndWait()
{
    if (!started_ || runner_->isFinished()) {
        runner_->wait();
        return;
    }
    terminate_requested_ = true;
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        paused_ = false;
    }
    gate_.notify_all();
    {
        std::lock_guard lock(sync_->mutex);
        sync_->abandoned = true;
    }
    sync_->done_changed.notify_all();
    runner_->wait();
}

void WorkerThread::Start()
{
    started_ = true;
    runner_->start();
}

void WorkerThread::Resume()
{
    {
        std::lock_guard lock(mutex_);
        paused_ = false;
    }
    gate_.notify_all();
    if (!started_) Start();
}

void WorkerThread::Suspend()
{
    std::lock_guard lock(mutex_);
    paused_ = true;
}

bool WorkerThread::IsSuspended() const
{
    std::lock_guard lock(mutex_);
    return !started_ || paused_;
}

bool WorkerThread::IsHeldAtPause() const
{
    std::lock_guard lock(mutex_);
    return held_;
}

bool WorkerThread::IsFinished() const { return started_ && runner_->isFinished(); }

bool WorkerThread::IsComputing() const { return started_ && !execute_returned_.load(); }

bool WorkerThread::ResultPending() const { return started_ && !handler_begun_.load(); }

void WorkerThread::Terminate() { terminate_requested_ = true; }

void WorkerThread::SetPriority(ThreadPriority priority)
{
    std::lock_guard lock(mutex_);
    priority_ = priority;
    ApplyPriorityLocked();
}

ThreadPriority WorkerThread::Priority() const
{
    std::lock_guard lock(mutex_);
    return priority_;
}

void WorkerThread::ApplyPriorityLocked()
{
    // Only while the worker is inside Run is its handle valid (Qt's threads
    // are detached). Leaving Idle must put the thread back on the normal
    // policy itself: QThread::setPriority never takes it off the idle one.
    if (!alive_) return;
    sched_param param{};
    param.sched_priority = 0;
    pthread_setschedparam(native_, priority_ == ThreadPriority::Idle ? SCHED_IDLE : SCHED_OTHER, &param);
}

bool WorkerThread::PollTerminated()
{
    std::unique_lock lock(mutex_);
    if (paused_) {
        held_ = true;
        gate_.wait(lock, [this] { return !paused_ || abandoned_; });
        held_ = false;
    }
    return terminate_requested_.load();
}

void WorkerThread::Synchronize(const std::function<void()>& method)
{
    if (QThread::currentThread() == thread()) {
        Guarded(method);
        return;
    }
    auto state = sync_;
    auto done = std::make_shared<bool>(false);
    {
        std::lock_guard lock(state->mutex);
        if (state->abandoned) return;
    }
    // The functor runs in the GUI thread, or never if this object is deleted
    // first (Qt drops calls queued to a deleted object; the worker is then
    // released through `abandoned`). It holds its own copy of the method, as
    // an abandoned worker no longer keeps the original alive.
    QMetaObject::invokeMethod(this, [state, done, method] {
        Guarded(method);
        {
            std::lock_guard lock(state->mutex);
            *done = true;
        }
        state->done_changed.notify_all();
    }, Qt::QueuedConnection);
    std::unique_lock lock(state->mutex);
    state->done_changed.wait(lock, [&] { return *done || state->abandoned; });
}

void WorkerThread::Run()
{
    {
        std::lock_guard lock(mutex_);
        native_ = pthread_self();
        alive_ = true;
        if (priority_ != ThreadPriority::Normal) ApplyPriorityLocked();
    }
    try {
        Execute();
    } catch (...) {
        // An exception must not leave the thread: show it in the GUI thread.
        const std::exception_ptr error = std::current_exception();
        Synchronize([error] { ReportException(error); });
    }
    execute_returned_ = true;
    if (OnTerminate) {
        auto handler = OnTerminate;
        Synchronize([this, handler] {
            handler_begun_ = true;
            handler(this);
        });
    }
    handler_begun_ = true; // no handler, or an abandoned call
    std::lock_guard lock(mutex_);
    alive_ = false;
}

} // namespace platform
