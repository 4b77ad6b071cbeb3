#include "platform/WorkerThread.h"

#include "platform/Guard.h"

#include <QMetaObject>
#include <QThread>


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
        pause_requested_ = false;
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
        pause_requested_ = false;
    }
    gate_.notify_all();
    if (!started_) Start();
}

void WorkerThread::Suspend()
{
    std::lock_guard lock(mutex_);
    paused_ = true;
    pause_requested_ = true;
}

bool WorkerThread::IsSuspended() const
{
    std::lock_guard lock(mutex_);
    return !started_ || paused_;
}

bool WorkerThread::IsHeldAtPause() const { return HeldAtPause() > 0; }

int WorkerThread::HeldAtPause() const
{
    std::lock_guard lock(mutex_);
    return held_;
}

bool WorkerThread::IsFinished() const { return started_ && runner_->isFinished(); }

bool WorkerThread::IsComputing() const { return started_ && !execute_returned_.load(); }

bool WorkerThread::ResultPending() const { return started_ && !handler_begun_.load(); }

void WorkerThread::Terminate() { terminate_requested_ = true; }

ThreadPriority WorkerThread::SetPriority(ThreadPriority priority) { return priority_group_.Set(priority); }

ThreadPriority WorkerThread::Priority() const { return priority_group_.Level(); }

void WorkerThread::WaitAtGate(std::unique_lock<std::mutex>& lock)
{
    if (!paused_) return;
    ++held_;
    gate_.wait(lock, [this] { return !paused_ || abandoned_; });
    --held_;
}

bool WorkerThread::PollTerminated()
{
    // Every helper polls before every candidate: no lock unless a pause was asked.
    if (!pause_requested_.load()) return terminate_requested_.load();
    std::unique_lock lock(mutex_);
    WaitAtGate(lock);
    return terminate_requested_.load();
}

bool WorkerThread::Post(const std::function<void()>& method, const std::shared_ptr<bool>& done)
{
    auto state = sync_;
    {
        std::lock_guard lock(state->mutex);
        if (state->abandoned) return false;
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
    return true;
}

bool WorkerThread::PostReport(const std::function<void()>& method, const std::shared_ptr<bool>& done)
{
    ReportPassedGate();
    return Post(method, done);
}

void WorkerThread::WaitUntilRun(const std::shared_ptr<bool>& done)
{
    auto state = sync_;
    std::unique_lock lock(state->mutex);
    state->done_changed.wait(lock, [&] { return *done || state->abandoned; });
}

void WorkerThread::Synchronize(const std::function<void()>& method)
{
    if (QThread::currentThread() == thread()) {
        Guarded(method);
        return;
    }
    auto done = std::make_shared<bool>(false);
    if (Post(method, done)) WaitUntilRun(done);
}

void WorkerThread::SynchronizeReport(const std::function<void()>& method)
{
    if (QThread::currentThread() == thread()) {
        Guarded(method);
        return;
    }
    auto done = std::make_shared<bool>(false);
    bool posted = false;
    {
        // Gate and post under one lock: once Suspend has returned, a report
        // is either queued already or held here.
        std::unique_lock lock(mutex_);
        WaitAtGate(lock);
        posted = PostReport(method, done);
    }
    if (posted) WaitUntilRun(done);
}

void WorkerThread::Run()
{
    {
        // A worker that computes on its own thread carries the level itself
        // (and cannot be replaced); one with helpers stays at the normal one,
        // so that the helpers it starts begin there.
        std::unique_ptr<PriorityGroup::Membership> membership;
        if (!computes_on_helpers_) membership = std::make_unique<PriorityGroup::Membership>(priority_group_, false);
        try {
            Execute();
        } catch (...) {
            // An exception must not leave the thread: show it in the GUI thread.
            const std::exception_ptr error = std::current_exception();
            Synchronize([error] { ReportException(error); });
        }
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
}

} // namespace platform
