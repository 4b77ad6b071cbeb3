// A raise of the helpers' priority is in force at once, in the middle of their
// rows, also for an ordinary user, who may not raise a thread's priority: the
// helpers that cannot follow hand their rows to new threads.
#include "platform/core/HelperThreads.h"

#include "../support/AsOrdinaryUser.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <thread>
#include <vector>

using platform::HelperThreads;
using platform::PriorityGroup;
using platform::ThreadPriority;

namespace {

constexpr int kHelpers = 3;

// What the thread computing a slot's row saw of itself at its last poll.
struct SlotState {
    std::atomic<pid_t> tid{0};
    std::atomic<int> policy{-1};
    std::atomic<int> nice{INT_MIN};
};

// Every slot is computed by a thread at the level: `idle`, or the normal
// policy at `base_nice`.
bool AllAt(const std::array<SlotState, kHelpers>& slots, bool idle, int base_nice)
{
    for (const SlotState& s : slots) {
        if (s.tid.load() == 0) return false;
        if (idle ? s.policy.load() != SCHED_IDLE : (s.policy.load() != SCHED_OTHER || s.nice.load() != base_nice))
            return false;
    }
    return true;
}

template <class Condition>
void WaitUntil(Condition condition)
{
    while (!condition()) std::this_thread::yield();
}

// Helpers in rows that only end when released: lowered to Idle, then raised
// to Normal while every row is still running. 0 when the raise was in force
// on every row being computed before any row ended, then every row finished
// once; otherwise the step that failed. A hang (a helper never following)
// ends the child by its guard.
int RaiseInsideRows()
{
    errno = 0;
    const int base_nice = getpriority(PRIO_PROCESS, 0);
    PriorityGroup group;
    HelperThreads pool(kHelpers, &group);
    std::array<SlotState, kHelpers> slots;
    std::atomic<bool> released{false};
    std::atomic<int> rows_done{0};
    HelperThreads::Outcome outcome = HelperThreads::Outcome::Failed;
    std::thread worker([&] {
        outcome = pool.Run(
            kHelpers,
            [&](int slot, int) {
                SlotState& s = slots[static_cast<std::size_t>(slot)];
                // A long row: a poll as the scans make them, between steps.
                while (!released.load()) {
                    if (pool.LeaveRow()) return HelperThreads::RowResult::Stopped;
                    const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
                    s.policy = sched_getscheduler(0);
                    errno = 0;
                    s.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
                    s.tid = tid;
                    std::this_thread::yield();
                }
                return HelperThreads::RowResult::Done;
            },
            [&](int, int) { ++rows_done; });
    });
    int code = 0;
    WaitUntil([&] { return AllAt(slots, false, base_nice); });
    if (group.Set(ThreadPriority::Idle) != ThreadPriority::Idle) code = 1;
    if (code == 0) WaitUntil([&] { return AllAt(slots, true, base_nice); });
    if (code == 0 && group.Set(ThreadPriority::Normal) != ThreadPriority::Normal) code = 2;
    if (code == 0) WaitUntil([&] { return AllAt(slots, false, base_nice); });
    if (code == 0 && rows_done.load() != 0) code = 3; // followed at a row's end, not in it
    released = true;
    worker.join();
    if (code == 0 && outcome != HelperThreads::Outcome::Finished) code = 4;
    if (code == 0 && rows_done.load() != kHelpers) code = 5; // each row reported once
    return code;
}

} // namespace

TEST(PriorityRaise, TheRaisedLevelIsInForceOnEveryRowBeingComputed)
{
    if (geteuid() != 0) {
        EXPECT_EQ(RaiseInsideRows(), 0);
        return;
    }
    // As root the helpers follow by themselves; as `nobody` new helpers take
    // the rows over.
    EXPECT_EQ(RaiseInsideRows(), 0);
    const int code = testing_support::RunAsOrdinaryUser(
        [] {
            if (platform::LowestNiceAllowed() != 20) return 9;
            return RaiseInsideRows();
        },
        30);
    // 1, 2: Set named another level; 3: the level followed only as rows ended;
    // 4, 5: the run did not finish every row once; -3: a helper never followed.
    EXPECT_EQ(code, 0);
}
