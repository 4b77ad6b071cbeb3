/*
 * Controls the Linux scheduling of a group of threads and spreads the rows of a computation over
 * helper threads. PriorityGroup tracks its member threads by kernel tid and moves them between the
 * idle policy and nice values offset from its creator's nice, capping raises at what CAP_SYS_NICE
 * or RLIMIT_NICE permits. HelperThreads::Run starts one thread per slot, and each thread joins the
 * group as a replaceable member and takes rows from shared counters. A member that refuses a level
 * retires and hands back its unfinished row, and the calling thread starts its replacement,
 * reports finished rows through `done` and joins ended helpers.
 */
#include "platform/core/HelperThreads.h"

#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

namespace platform {

namespace {

// The kernel thread id, not the pthread handle, is what getpriority, setpriority and
// sched_setscheduler address per thread.
pid_t CurrentTid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

int NiceOf(pid_t tid)
{
    // getpriority may legitimately return -1, so errno is cleared and checked; on failure the
    // thread counts as nice 0.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    return errno == 0 ? nice : 0;
}

bool HasCapSysNice()
{
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    // Capability bits are packed in 32-bit words, so the division picks the word and the remainder
    // the bit.
    return (data[CAP_SYS_NICE / 32].effective & (1u << (CAP_SYS_NICE % 32))) != 0;
}

// Puts thread `tid` at `level`; false when the kernel refuses (nothing of the
// refused step is changed: the policy is set before the nice value, and a
// refused policy change leaves the nice alone).
bool ApplyLevel(pid_t tid, ThreadPriority level, int base_nice)
{
    const int policy = ::sched_getscheduler(tid);
    if (policy < 0) return false;
    sched_param param{};
    param.sched_priority = 0;
    if (level == ThreadPriority::Idle) {
        // Nice values mean nothing to the idle policy; entering it is always allowed.
        return policy == SCHED_IDLE || ::sched_setscheduler(tid, SCHED_IDLE, &param) == 0;
    }
    // A non-idle level first brings the thread back to SCHED_OTHER, where nice takes effect; a
    // thread already at the wanted nice is left untouched.
    if (policy != SCHED_OTHER && ::sched_setscheduler(tid, SCHED_OTHER, &param) != 0) return false;
    const int nice = NiceFor(level, base_nice);
    return NiceOf(tid) == nice || ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0;
}

} // namespace

int NiceFor(ThreadPriority level, int base_nice)
{
    int offset = 0;
    switch (level) {
    case ThreadPriority::Idle: offset = 0; break;
    case ThreadPriority::Lowest: offset = 10; break;
    case ThreadPriority::Lower: offset = 5; break;
    case ThreadPriority::Normal: offset = 0; break;
    case ThreadPriority::Higher: offset = -5; break;
    case ThreadPriority::Highest: offset = -10; break;
    case ThreadPriority::TimeCritical: offset = -15; break;
    }
    // With base 15, Lowest gives 19 rather than 25; Idle keeps the base nice, as the idle policy
    // ignores it.
    return std::clamp(base_nice + offset, -20, 19);
}

ThreadPriority ReachableLevel(ThreadPriority wanted, int base_nice, int lowest_nice)
{
    ThreadPriority level = wanted;
    // Moves one enumerator down while the level is above Normal and its nice is below the lowest
    // allowed. With base 0 and lowest -5, a level at nice -10 is refused and one at -5 is kept.
    while (level > ThreadPriority::Normal && NiceFor(level, base_nice) < lowest_nice)
        level = static_cast<ThreadPriority>(static_cast<int>(level) - 1);
    return level;
}

int LowestNiceAllowed()
{
    if (HasCapSysNice()) return -20;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) != 0) return 20;
    // A limit of 25 allows nice down to -5; an unreadable limit returns 20, which steps every
    // raise above Normal down.
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 40) return -20;
    return 20 - static_cast<int>(limit.rlim_cur);
}

// ---- PriorityGroup ----

PriorityGroup::PriorityGroup() : base_nice_(NiceOf(CurrentTid())) {}

ThreadPriority PriorityGroup::Set(ThreadPriority wanted)
{
    // A replaceable member that refuses the level is marked to retire rather than hold the group
    // back. A non-replaceable one that refuses keeps level_ unchanged, so the previous level is
    // returned.
    const ThreadPriority level = ReachableLevel(wanted, base_nice_, LowestNiceAllowed());
    std::lock_guard lock(mutex_);
    bool kept = false;
    for (PriorityMember& member : members_) {
        const bool applied = ApplyLevel(member.tid, level, base_nice_);
        if (member.replaceable)
            member.retire = !applied;
        else if (!applied)
            kept = true;
    }
    if (!kept) level_ = level;
    return level_;
}

ThreadPriority PriorityGroup::Level() const
{
    std::lock_guard lock(mutex_);
    return level_;
}

PriorityGroup::Membership::Membership(PriorityGroup& group, bool replaceable) : group_(group)
{
    std::lock_guard lock(group_.mutex_);
    self_ = group_.members_.emplace(group_.members_.end());
    self_->tid = CurrentTid();
    self_->replaceable = replaceable;
    // A new thread starts at its creator's level: only a lowering is asked here.
    ApplyLevel(self_->tid, group_.level_, group_.base_nice_);
}

PriorityGroup::Membership::~Membership()
{
    std::lock_guard lock(group_.mutex_);
    group_.members_.erase(self_);
}

bool PriorityGroup::Membership::MustRetire() const { return self_->retire.load(std::memory_order_relaxed); }

// ---- helper count ----

int HelperCount(std::size_t bytes_per_helper, std::uint64_t memory_bytes)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int cpus = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
    // With no readable affinity the count falls back to hardware_concurrency, at least 1.
    if (cpus < 1) cpus = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (bytes_per_helper == 0) return cpus;
    // With 8 CPUs, 1 GiB of memory and 300 MiB per helper, the result is 3; it is always between 1
    // and the CPU count.
    const std::uint64_t fit = memory_bytes / bytes_per_helper;
    return static_cast<int>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(fit, static_cast<std::uint64_t>(cpus))));
}

// ---- HelperThreads ----

namespace {

// The membership of the helper running on this thread, if any.
thread_local const PriorityGroup::Membership* current_membership = nullptr;

} // namespace

struct HelperThreads::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> finished_rows;   // not yet passed to `done`
    std::vector<int> ended_slots;     // helpers that have left their loop
    std::vector<bool> retired;        // per slot: ended to be replaced
    std::vector<int> left_rows;       // left by retiring helpers, to be computed again
    std::atomic<int> left_count{0};
    std::atomic<int> next_row{0};
    bool failed = false;

    // The next row to compute: one left by a retiring helper first.
    int TakeRow()
    {
        // The atomic count spares the lock when no row was handed back. A value at or above `rows`
        // from next_row makes the helper end.
        if (left_count.load() > 0) {
            std::lock_guard lock(mutex);
            if (!left_rows.empty()) {
                const int row = left_rows.back();
                left_rows.pop_back();
                --left_count;
                return row;
            }
        }
        return next_row.fetch_add(1);
    }
};

bool HelperThreads::LeaveRow() const
{
    // A row function polls this to leave a row early, when the run stops or its own helper must
    // retire; a thread without a membership sees only the stop.
    return Stopping() || (current_membership && current_membership->MustRetire());
}

HelperThreads::HelperThreads(int helpers, PriorityGroup* group) : helpers_(std::max(1, helpers)), group_(group) {}

HelperThreads::~HelperThreads() = default;

HelperThreads::Outcome HelperThreads::Run(int rows, const RowFunction& row_function, const RowDone& done)
{
    stopping_ = false;
    started_ = 0;
    if (rows <= 0) return Outcome::Finished;
    Shared shared;
    shared.retired.assign(static_cast<std::size_t>(helpers_), false);
    std::vector<std::thread> threads(static_cast<std::size_t>(helpers_));

    auto body = [this, &shared, &row_function, rows](int slot) {
        bool retire = false;
        {
            std::unique_ptr<PriorityGroup::Membership> membership;
            if (group_) membership = std::make_unique<PriorityGroup::Membership>(*group_, true);
            current_membership = membership.get();
            while (!Stopping()) {
                // Checked before taking a row, so a helper marked to retire takes none.
                if (membership && membership->MustRetire()) {
                    retire = true;
                    break;
                }
                const int row = shared.TakeRow();
                if (row >= rows) break;
                RowResult result = RowResult::Failed;
                try {
                    result = row_function(slot, row);
                } catch (...) {
                    result = RowResult::Failed;
                }
                std::lock_guard lock(shared.mutex);
                if (result == RowResult::Done) {
                    shared.finished_rows.push_back(row);
                } else if (result == RowResult::Stopped && membership && membership->MustRetire() && !Stopping()) {
                    // Left for the replacement, which computes it again.
                    shared.left_rows.push_back(row);
                    ++shared.left_count;
                    retire = true;
                    shared.changed.notify_all();
                    break;
                } else {
                    if (result == RowResult::Failed) shared.failed = true;
                    stopping_ = true;
                }
                shared.changed.notify_all();
            }
            current_membership = nullptr;
        }
        // Reached after the membership is destroyed, so the thread's tid has left the group before
        // the slot is reported.
        std::lock_guard lock(shared.mutex);
        shared.retired[static_cast<std::size_t>(slot)] = retire;
        shared.ended_slots.push_back(slot);
        shared.changed.notify_all();
    };

    auto start = [&](int slot) {
        try {
            // std::thread throws std::system_error when no thread can be created; the slot then
            // stays empty.
            threads[static_cast<std::size_t>(slot)] = std::thread(body, slot);
            ++started_;
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };

    int running = 0;
    for (int slot = 0; slot < helpers_; ++slot)
        if (start(slot)) ++running;
    // With no helper started, no row can ever be computed and the run returns Failed.
    bool start_failed = running == 0;

    std::exception_ptr error;
    int finished = 0;
    std::unique_lock lock(shared.mutex);
    while (running > 0 || !shared.finished_rows.empty()) {
        shared.changed.wait(lock, [&] { return !shared.finished_rows.empty() || !shared.ended_slots.empty(); });
        std::vector<int> rows_done;
        rows_done.swap(shared.finished_rows);
        std::vector<int> ended;
        ended.swap(shared.ended_slots);
        // The lock is released while joining and calling `done`, so helpers can keep finishing
        // rows meanwhile.
        lock.unlock();
        for (int slot : ended) {
            threads[static_cast<std::size_t>(slot)].join();
            --running;
        }
        for (int row : rows_done) {
            ++finished;
            // Once `done` has thrown, later rows are still counted but not passed on; the
            // exception is rethrown after all helpers have ended.
            if (error) continue;
            try {
                if (done) done(row, finished);
            } catch (...) {
                error = std::current_exception();
                stopping_ = true;
            }
        }
        // A retired helper hands its slot to a new thread started here, so
        // that it takes this thread's policy and nice.
        for (int slot : ended) {
            lock.lock();
            const bool replace = shared.retired[static_cast<std::size_t>(slot)];
            // A replacement starts only while rows remain, either handed back or never taken.
            const bool rows_left = !shared.left_rows.empty() || shared.next_row.load() < rows;
            lock.unlock();
            if (replace && !Stopping() && rows_left) {
                if (start(slot))
                    ++running;
                else if (running == 0)
                    start_failed = true;
            }
        }
        lock.lock();
    }
    lock.unlock();
    stopping_ = true;
    if (error) std::rethrow_exception(error);
    if (shared.failed || start_failed) return Outcome::Failed;
    // Any failed row or helper start gives Failed even if rows finished; otherwise fewer finished
    // rows than `rows` means the run was stopped.
    return finished == rows ? Outcome::Finished : Outcome::Stopped;
}

} // namespace platform
