#pragma once
// Helper threads that compute the rows of a scan under the control of the
// worker thread that started them, and the priority level they carry.
//
// The worker calls HelperThreads::Run: it starts the helpers, hands out the
// rows in increasing order, runs the row-done callback in its own thread for
// each finished row (so that it alone talks to the GUI), replaces helpers that
// must retire, and returns only after every helper has ended, on every path.
// The row function polls termination and the pause gate itself, at its own
// polling points; it also polls LeaveRow() so that one helper's stop or
// failure ends the others at their next polling point.
//
// The level is carried by the computing threads, never by the worker: a
// lower level applies at once; a raise that the kernel refuses (an ordinary
// user may not lower a nice value nor leave SCHED_IDLE) retires the helper at
// its next polling point, in the middle of its row, and the worker starts a
// new one, which takes the worker's own (normal) policy and nice, lowers
// itself to the level and computes that row afresh. Levels above Normal need
// CAP_SYS_NICE or RLIMIT_NICE; without them the level in force is the highest
// one reachable, and Set says which.
#include "platform/core/ThreadPriority.h"

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>

namespace platform {

// One thread of a priority group.
struct PriorityMember {
    pid_t tid = 0;
    bool replaceable = false;
    // Set under the group's lock, read by the member at its polling points.
    std::atomic<bool> retire{false};
};

class PriorityGroup {
public:
    // The level starts at Normal, the nice value of the constructing thread.
    PriorityGroup();
    PriorityGroup(const PriorityGroup&) = delete;
    PriorityGroup& operator=(const PriorityGroup&) = delete;

    // Any thread. Returns the level in force from now on: `wanted`, or the
    // highest level reachable without the privilege the process lacks, or
    // (when a member that cannot be replaced refused it) the previous level.
    ThreadPriority Set(ThreadPriority wanted);
    ThreadPriority Level() const;

    // Membership of the calling thread for its lifetime: it takes the group's
    // level at once and follows every Set. A replaceable member whose raise is
    // refused is marked to retire; one that is not keeps its level.
    class Membership {
    public:
        Membership(PriorityGroup& group, bool replaceable);
        ~Membership();
        Membership(const Membership&) = delete;
        Membership& operator=(const Membership&) = delete;
        // A raise was refused: leave the row now, a new thread takes it over.
        bool MustRetire() const;

    private:
        PriorityGroup& group_;
        std::list<PriorityMember>::iterator self_;
    };

private:
    mutable std::mutex mutex_;
    std::list<PriorityMember> members_;
    ThreadPriority level_ = ThreadPriority::Normal;
    int base_nice_ = 0;
};

// How many helpers a scan should start: the CPUs this process may run on
// (sched_getaffinity), no more than `memory_bytes` holds at
// `bytes_per_helper` each, at least 1.
int HelperCount(std::size_t bytes_per_helper, std::uint64_t memory_bytes);

class HelperThreads {
public:
    enum class RowResult { Done, Stopped, Failed };
    enum class Outcome { Finished, Stopped, Failed };
    // Computes `row` on a helper thread with the state of `slot` (0 .. helpers-1;
    // one thread at a time uses a slot, a replacement takes over its slot).
    // It returns Stopped as soon as LeaveRow() says so; a row left that way by
    // a retiring helper is computed again, from its start, by another thread.
    using RowFunction = std::function<RowResult(int slot, int row)>;
    // Runs in the worker's thread after each finished row; `finished` counts
    // the rows finished so far, 1 .. rows, whatever their order.
    using RowDone = std::function<void(int row, int finished)>;

    // `group` may be null (helpers keep the worker's level).
    HelperThreads(int helpers, PriorityGroup* group);
    ~HelperThreads();
    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;

    // Computes rows 0 .. rows-1, each once, unless a row stops or fails: then
    // no further row is handed out, Stopping() turns true, and the outcome is
    // Failed if any row failed (or no helper could be started), else Stopped.
    // An exception from `done` ends the helpers and is passed on.
    Outcome Run(int rows, const RowFunction& row, const RowDone& done);

    // Any thread: the run is ending.
    bool Stopping() const { return stopping_.load(std::memory_order_relaxed); }
    // A helper thread, at its polling points: the row must be left now, as the
    // run is ending or as this helper must give it to a replacement.
    bool LeaveRow() const;
    int Helpers() const { return helpers_; }
    // Helpers started during the last run, replacements included.
    int Started() const { return started_; }

private:
    struct Shared;
    int helpers_;
    PriorityGroup* group_;
    std::atomic<bool> stopping_{false};
    int started_ = 0;
};

} // namespace platform
