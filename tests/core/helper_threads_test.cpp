#include "platform/core/HelperThreads.h"
#include "platform/core/RowProgress.h"
#include "support/AsOrdinaryUser.h"
#include "support/ThreadState.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using platform::HelperThreads;
using platform::PriorityGroup;
using platform::ThreadPriority;
using testing_support::ThreadState;

TEST(RowProgress, KthFinishedRowReportsTheSerialPercentOfRowKMinusOne)
{
    struct Case {
        int rows;
        std::vector<int> percents;
    };
    for (const Case& c : {Case{4, {0, 25, 50, 75}}, Case{3, {0, 33, 66}}, Case{1, {0}}, Case{7, {0, 14, 28, 42, 57, 71, 85}}}) {
        SCOPED_TRACE(c.rows);
        for (int k = 1; k <= c.rows; ++k) EXPECT_EQ(platform::RowProgressPercent(k, c.rows), c.percents[k - 1]);
    }
    EXPECT_EQ(platform::RowProgressPercent(INT_MAX, INT_MAX), 99); // never 100, no overflow
}

TEST(HelperThreads, EveryRowOnceThenTheOutcomeWithEveryHelperEnded)
{
    struct Case {
        const char* what;
        int rows;
        int helpers;
        int ending_row; // -1: none
        HelperThreads::RowResult ending;
        HelperThreads::Outcome outcome;
    };
    using R = HelperThreads::RowResult;
    using O = HelperThreads::Outcome;
    const Case cases[] = {
        {"all rows", 50, 4, -1, R::Done, O::Finished},
        {"more helpers than rows", 2, 6, -1, R::Done, O::Finished},
        {"one helper", 9, 1, -1, R::Done, O::Finished},
        {"a row stops", 60, 3, 20, R::Stopped, O::Stopped},
        {"a row fails", 60, 3, 20, R::Failed, O::Failed},
        {"the last row stops", 30, 4, 29, R::Stopped, O::Stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HelperThreads pool(c.helpers, nullptr);
        std::atomic<int> running{0};
        std::vector<std::atomic<int>> computed(static_cast<std::size_t>(c.rows));
        std::vector<int> done_rows;
        std::vector<int> done_counts;
        const std::thread::id caller = std::this_thread::get_id();
        bool done_in_caller = true;
        const O outcome = pool.Run(
            c.rows,
            [&](int slot, int row) {
                ++running;
                EXPECT_GE(slot, 0);
                EXPECT_LT(slot, c.helpers);
                ++computed[static_cast<std::size_t>(row)];
                // Helpers that are still busy see the end at their next poll.
                if (row == c.ending_row) {
                    --running;
                    return c.ending;
                }
                for (int i = 0; i < 200 && row > c.ending_row && c.ending_row >= 0; ++i) {
                    if (pool.Stopping()) {
                        --running;
                        return R::Stopped;
                    }
                    std::this_thread::yield();
                }
                --running;
                return R::Done;
            },
            [&](int row, int finished) {
                if (std::this_thread::get_id() != caller) done_in_caller = false;
                done_rows.push_back(row);
                done_counts.push_back(finished);
            });
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(running.load(), 0);
        EXPECT_TRUE(done_in_caller);
        for (std::size_t k = 0; k < done_counts.size(); ++k) EXPECT_EQ(done_counts[k], int(k) + 1);
        for (int row = 0; row < c.rows; ++row) EXPECT_LE(computed[std::size_t(row)].load(), 1) << row;
        if (c.outcome == O::Finished) {
            std::sort(done_rows.begin(), done_rows.end());
            ASSERT_EQ(done_rows.size(), std::size_t(c.rows));
            for (int row = 0; row < c.rows; ++row) EXPECT_EQ(done_rows[std::size_t(row)], row);
            EXPECT_EQ(pool.Started(), c.helpers);
        } else {
            EXPECT_LT(done_rows.size(), std::size_t(c.rows));
            EXPECT_TRUE(std::find(done_rows.begin(), done_rows.end(), c.ending_row) == done_rows.end());
        }
    }
}

TEST(HelperThreads, ExceptionFromTheRowDoneCallbackEndsTheHelpersAndComesBack)
{
    HelperThreads pool(3, nullptr);
    std::atomic<int> running{0};
    EXPECT_THROW(pool.Run(
                     100,
                     [&](int, int) {
                         ++running;
                         for (int i = 0; i < 100 && !pool.Stopping(); ++i) std::this_thread::yield();
                         --running;
                         return pool.Stopping() ? HelperThreads::RowResult::Stopped : HelperThreads::RowResult::Done;
                     },
                     [](int, int finished) {
                         if (finished == 3) throw std::runtime_error("report failed");
                     }),
                 std::runtime_error);
    EXPECT_EQ(running.load(), 0);
}

namespace {

// The last thing a helper thread does: it is held at its very end, after its
// loop and every lock it took, until the test lets it go.
struct ExitGate {
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    int exited = 0;
    bool open = false;
};

struct HeldAtExit {
    explicit HeldAtExit(ExitGate& gate) : gate_(gate) {}
    ~HeldAtExit()
    {
        std::unique_lock lock(gate_.mutex);
        ++gate_.entered;
        gate_.changed.notify_all();
        gate_.changed.wait(lock, [&] { return gate_.open; });
        ++gate_.exited;
        gate_.changed.notify_all();
    }
    ExitGate& gate_;
};

} // namespace

// Whoever frees what the rows used after Run must find no helper left: Run
// returns only once every helper thread has ended, its exit included.
TEST(HelperThreads, RunReturnsOnlyAfterEveryHelperThreadHasEnded)
{
    constexpr int kHelpers = 3;
    ExitGate gate;
    std::atomic<int> started_rows{0};
    std::atomic<pid_t> caller_tid{0};
    std::atomic<bool> returned{false};
    int exited_at_return = -1;
    HelperThreads::Outcome outcome = HelperThreads::Outcome::Failed;
    std::thread caller([&] {
        caller_tid = static_cast<pid_t>(::syscall(SYS_gettid));
        HelperThreads pool(kHelpers, nullptr);
        outcome = pool.Run(kHelpers, [&](int, int) {
            // Held at this thread's exit, after its row and its loop.
            thread_local HeldAtExit held(gate);
            (void)held;
            // Every helper takes exactly one row.
            ++started_rows;
            while (started_rows.load() < kHelpers) std::this_thread::yield();
            return HelperThreads::RowResult::Done;
        }, {});
        {
            std::lock_guard lock(gate.mutex);
            exited_at_return = gate.exited;
        }
        returned = true;
    });
    {
        std::unique_lock lock(gate.mutex);
        gate.changed.wait(lock, [&] { return gate.entered == kHelpers; });
    }
    // Every helper is held at its exit. Run, waiting for them, goes to sleep
    // and stays asleep; one that did not wait returns meanwhile.
    while (!returned.load() && ThreadState(caller_tid.load()) != 'S') std::this_thread::yield();
    {
        std::lock_guard lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
    caller.join();
    EXPECT_EQ(outcome, HelperThreads::Outcome::Finished);
    EXPECT_EQ(exited_at_return, kHelpers) << "Run returned while helper threads were still running";
    // Helpers left running must not outlive the gate they wait at.
    std::unique_lock lock(gate.mutex);
    gate.changed.wait(lock, [&] { return gate.exited == kHelpers; });
}

TEST(ThreadPriority, ReachableLevelKeepsRaisesAboveNormalWithinTheAllowedNice)
{
    struct Case {
        ThreadPriority wanted;
        int base_nice;
        int lowest_nice;
        ThreadPriority reachable;
    };
    const Case cases[] = {
        {ThreadPriority::TimeCritical, 0, 20, ThreadPriority::Normal},  // RLIMIT_NICE 0
        {ThreadPriority::Higher, 0, 20, ThreadPriority::Normal},
        {ThreadPriority::Lowest, 0, 20, ThreadPriority::Lowest},        // lowering needs nothing
        {ThreadPriority::Idle, 0, 20, ThreadPriority::Idle},
        {ThreadPriority::Normal, 5, 20, ThreadPriority::Normal},
        {ThreadPriority::TimeCritical, 0, -20, ThreadPriority::TimeCritical}, // CAP_SYS_NICE
        {ThreadPriority::TimeCritical, 0, -7, ThreadPriority::Higher},  // RLIMIT_NICE 27
        {ThreadPriority::Highest, 0, -10, ThreadPriority::Highest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.wanted));
        EXPECT_EQ(platform::ReachableLevel(c.wanted, c.base_nice, c.lowest_nice), c.reachable);
    }
    EXPECT_EQ(platform::NiceFor(ThreadPriority::Lowest, 15), 19);      // kept within -20 .. 19
    EXPECT_EQ(platform::NiceFor(ThreadPriority::TimeCritical, -10), -20);
    EXPECT_GT(platform::NiceFor(ThreadPriority::Lowest, 0), platform::NiceFor(ThreadPriority::Lower, 0));
}

namespace {

// What the helper that computed a row ran at.
struct Observed {
    std::atomic<int> policy{-1};
    std::atomic<int> nice{INT_MIN};
};

struct PriorityStep {
    ThreadPriority wanted;
    ThreadPriority in_force_unprivileged;
};

// Runs helpers through the levels and checks that the rows computed after
// each change ran at the level in force. 0 when all held; otherwise a code
// naming the step (the child process reports it through its exit status).
int RunPrioritySteps(bool privileged)
{
    const std::vector<PriorityStep> steps = {
        {ThreadPriority::Idle, ThreadPriority::Idle},         // lowered at once
        {ThreadPriority::Lowest, ThreadPriority::Lowest},     // leaving idle: new helpers
        {ThreadPriority::Lower, ThreadPriority::Lower},       // a lower nice: new helpers
        {ThreadPriority::Normal, ThreadPriority::Normal},
        {ThreadPriority::Higher, ThreadPriority::Normal},     // needs a privilege
        {ThreadPriority::TimeCritical, ThreadPriority::Normal},
        {ThreadPriority::Lowest, ThreadPriority::Lowest},
        {ThreadPriority::Idle, ThreadPriority::Idle},
        {ThreadPriority::Normal, ThreadPriority::Normal},
    };
    constexpr int kHelpers = 3;
    constexpr int kBatch = 3 * kHelpers;
    const int rows = static_cast<int>(steps.size()) * kBatch + kHelpers;
    errno = 0;
    const int base_nice = getpriority(PRIO_PROCESS, 0);

    PriorityGroup group;
    HelperThreads pool(kHelpers, &group);
    std::vector<Observed> observed(static_cast<std::size_t>(rows));
    std::atomic<int> released{0};
    std::atomic<int> finished{0};
    std::thread worker([&] {
        pool.Run(rows, [&](int, int row) {
            while (row >= released.load()) std::this_thread::yield();
            Observed& o = observed[static_cast<std::size_t>(row)];
            o.policy = sched_getscheduler(0);
            errno = 0;
            o.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
            ++finished;
            return HelperThreads::RowResult::Done;
        }, nullptr);
    });
    int code = 0;
    for (std::size_t i = 0; i < steps.size() && code == 0; ++i) {
        const ThreadPriority expected = privileged ? steps[i].wanted : steps[i].in_force_unprivileged;
        const ThreadPriority in_force = group.Set(steps[i].wanted);
        if (in_force != expected || group.Level() != expected) {
            code = 10 + static_cast<int>(i);
            break;
        }
        const int first = released.load();
        released = first + kBatch;
        while (finished.load() < first + kBatch) std::this_thread::yield();
        // A helper may have taken one row before the change and checked for
        // retirement just before it: from the third round of rows on, every
        // row was computed at the level in force.
        for (int row = first + 2 * kHelpers; row < first + kBatch; ++row) {
            const Observed& o = observed[static_cast<std::size_t>(row)];
            const bool idle = expected == ThreadPriority::Idle;
            if (idle ? o.policy != SCHED_IDLE
                     : (o.policy != SCHED_OTHER || o.nice != platform::NiceFor(expected, base_nice)))
                code = 40 + static_cast<int>(i);
        }
    }
    released = rows;
    worker.join();
    return code;
}

// A thread that computes on its own and cannot be replaced keeps its level
// when a raise is refused, and Set says so. 0 when all held, else 70 + step.
int RunFixedMemberSteps(bool privileged)
{
    struct Step {
        ThreadPriority wanted;
        ThreadPriority in_force_unprivileged;
    };
    const Step steps[] = {
        {ThreadPriority::Lower, ThreadPriority::Lower},
        {ThreadPriority::Normal, ThreadPriority::Lower}, // refused: the thread keeps its nice
        {ThreadPriority::Idle, ThreadPriority::Idle},
        {ThreadPriority::Lowest, ThreadPriority::Idle},  // leaving idle is refused
    };
    PriorityGroup group;
    std::mutex mutex;
    bool joined = false, leave = false;
    std::condition_variable changed;
    std::thread member([&] {
        PriorityGroup::Membership membership(group, false);
        std::unique_lock lock(mutex);
        joined = true;
        changed.notify_all();
        changed.wait(lock, [&] { return leave; });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return joined; });
    }
    int code = 0;
    for (int i = 0; i < int(std::size(steps)) && code == 0; ++i) {
        const ThreadPriority expected = privileged ? steps[i].wanted : steps[i].in_force_unprivileged;
        if (group.Set(steps[i].wanted) != expected || group.Level() != expected) code = 70 + i;
    }
    {
        std::lock_guard lock(mutex);
        leave = true;
    }
    changed.notify_all();
    member.join();
    return code;
}

} // namespace

TEST(PriorityGroup, EachLevelAnOrdinaryUserPicksIsInForceOrTheLevelInForceIsSaid)
{
    if (geteuid() != 0) {
        EXPECT_EQ(RunPrioritySteps(platform::LowestNiceAllowed() <= -15), 0);
        EXPECT_EQ(RunFixedMemberSteps(platform::LowestNiceAllowed() <= -15), 0);
        return;
    }
    // As root: once with the privilege, then as `nobody` in a child process.
    EXPECT_EQ(RunPrioritySteps(true), 0);
    EXPECT_EQ(RunFixedMemberSteps(true), 0);
    const int code = testing_support::RunAsOrdinaryUser(
        [] {
            if (platform::LowestNiceAllowed() != 20) return 3;
            const int code = RunPrioritySteps(false);
            return code != 0 ? code : RunFixedMemberSteps(false);
        },
        60);
    // 10 + step: Set named the wrong level; 40 + step: a row ran at another
    // level; 70 + step: a thread that cannot be replaced was said to change.
    EXPECT_EQ(code, 0);
}

TEST(HelperCount, AsManyAsTheCpusAllowAndTheGivenMemoryHoldsButAtLeastOne)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    const int cpus = CPU_COUNT(&set);
    struct Case { std::size_t per_helper; std::uint64_t memory; int expected; };
    for (const Case& c : {Case{100, 0, 1}, Case{100, 99, 1}, Case{100, 250, std::min(2, cpus)},
                          Case{100, 1'000'000, cpus}, Case{0, 0, cpus}})
        EXPECT_EQ(platform::HelperCount(c.per_helper, c.memory), c.expected) << c.per_helper << " " << c.memory;
}

