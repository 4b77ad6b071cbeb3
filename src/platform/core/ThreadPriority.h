#pragma once
// The seven priority levels a user can give a long computation, from idle to
// time-critical, and how each maps onto Linux scheduling.
namespace platform {

enum class ThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest, TimeCritical };

// Idle is the SCHED_IDLE policy; every other level is SCHED_OTHER with a nice
// value relative to `base_nice` (the nice the program started with), kept in
// -20 .. 19. Normal is base_nice itself.
int NiceFor(ThreadPriority level, int base_nice);

// The highest level not above `wanted` that a thread may reach when the
// lowest nice value it may set is `lowest_nice` (levels up to Normal need no
// privilege: a new thread starts at base_nice).
ThreadPriority ReachableLevel(ThreadPriority wanted, int base_nice, int lowest_nice);

// The lowest nice value the calling thread may set: -20 with CAP_SYS_NICE,
// otherwise 20 - RLIMIT_NICE (so 20, no raise at all, with the usual limit 0).
int LowestNiceAllowed();

} // namespace platform
