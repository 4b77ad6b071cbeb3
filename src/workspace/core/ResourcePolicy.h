#pragma once
// The resource policy of the process, set once at start-up from the machine:
// the imaging library's own limits (pixels per picture, width, height,
// memory, memory-mapped and disk cache) and the limit of the shared memory
// budget. Any picture that fits the machine opens; anything larger is
// refused before it is decoded, and the library never writes a disk cache.
#include <cstdint>

namespace workspace {

struct ImagingLimits {
    std::int64_t pixels = 0; // per picture
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t memory = 0; // bytes of pixel caches on the heap, all pictures together
    std::int64_t map = 0;    // bytes of memory-mapped pixel caches
    std::int64_t disk = 0;   // bytes of pixel caches on disk
};

struct ResourcePolicy {
    std::uint64_t budget_bytes = 0;
    // Whether the budget also follows what the machine has available as the
    // program runs (false in tests, which set a budget of their own).
    bool follow_machine = false;
    ImagingLimits imaging;
};

// The share of the available memory the program's pictures may take: the
// rest stays for the program itself, the library's working buffers and the
// other programs of the machine.
inline constexpr std::uint64_t kBudgetShareNumerator = 3;
inline constexpr std::uint64_t kBudgetShareDenominator = 4;

// The policy whose shared budget is `budget_bytes`, the library's limits
// derived from it.
ResourcePolicy PolicyForBudget(std::uint64_t budget_bytes);
// The policy for a machine with `available_bytes` of memory available.
ResourcePolicy PolicyForMemory(std::uint64_t available_bytes);
// The policy for this machine as it is now.
ResourcePolicy MachineResourcePolicy();

// Sets the library's limits and the shared budget's limit (and, with
// follow_machine, its probe of the machine's available memory).
void ApplyResourcePolicy(const ResourcePolicy& policy);

// The library's limits as they stand.
ImagingLimits CurrentImagingLimits();

// The library's process-wide counters of pixel-cache bytes in use.
struct ImagingCounters {
    std::int64_t memory = 0;
    std::int64_t map = 0;
    std::int64_t disk = 0;
};
ImagingCounters CurrentImagingCounters();

} // namespace workspace
