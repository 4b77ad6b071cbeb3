#include "workspace/core/ResourcePolicy.h"

#include "workspace/core/MemoryBudget.h"

#include <Magick++.h>

#include <algorithm>
#include <limits>

namespace workspace {
namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

std::int64_t AsLimit(std::uint64_t value) { return static_cast<std::int64_t>(std::min<std::uint64_t>(value, kInt64Max)); }

std::uint64_t ShareOf(std::uint64_t available)
{
    return available / kBudgetShareDenominator * kBudgetShareNumerator;
}

} // namespace

ResourcePolicy PolicyForMemory(std::uint64_t available_bytes) { return PolicyForBudget(ShareOf(available_bytes)); }

ResourcePolicy PolicyForBudget(std::uint64_t budget_bytes)
{
    ResourcePolicy policy;
    policy.budget_bytes = budget_bytes;
    // The largest picture the program could ever show: every shown pixel
    // costs at least a zoomed pixel's share.
    policy.imaging.pixels = AsLimit(policy.budget_bytes / kZoomedBytesPerPixel);
    // The largest side a file format states (PNG's own limit). A lower width
    // or height limit makes the PNG reader fail with "Invalid IHDR data"
    // before the pixel limit or the program can name the real reason.
    policy.imaging.width = 2147483647;
    policy.imaging.height = 2147483647;
    // All pictures together never take more than the whole available memory
    // the budget is a share of (the budget counts what windows keep; the
    // library's working copies come on top for a moment)...
    policy.imaging.memory = AsLimit(budget_bytes / kBudgetShareNumerator * kBudgetShareDenominator);
    // ...and never spill to a disk cache, memory-mapped or not: a picture that
    // does not fit in memory is refused instead of stalling the program
    // while the temporary folder fills up.
    policy.imaging.map = 0;
    policy.imaging.disk = 0;
    return policy;
}

ResourcePolicy MachineResourcePolicy()
{
    ResourcePolicy policy = PolicyForMemory(AvailableMemoryBytes());
    policy.follow_machine = true;
    return policy;
}

void ApplyResourcePolicy(const ResourcePolicy& policy)
{
    using namespace MagickLib;
    SetMagickResourceLimit(PixelsResource, policy.imaging.pixels);
    SetMagickResourceLimit(WidthResource, policy.imaging.width);
    SetMagickResourceLimit(HeightResource, policy.imaging.height);
    SetMagickResourceLimit(MemoryResource, policy.imaging.memory);
    SetMagickResourceLimit(MapResource, policy.imaging.map);
    SetMagickResourceLimit(DiskResource, policy.imaging.disk);
    MemoryBudget& budget = SharedMemoryBudget();
    budget.SetLimit(policy.budget_bytes);
    if (policy.follow_machine) budget.SetAvailableProbe([] { return ShareOf(AvailableMemoryBytes()); });
    else budget.SetAvailableProbe(nullptr);
}

ImagingLimits CurrentImagingLimits()
{
    using namespace MagickLib;
    ImagingLimits limits;
    limits.pixels = GetMagickResourceLimit(PixelsResource);
    limits.width = GetMagickResourceLimit(WidthResource);
    limits.height = GetMagickResourceLimit(HeightResource);
    limits.memory = GetMagickResourceLimit(MemoryResource);
    limits.map = GetMagickResourceLimit(MapResource);
    limits.disk = GetMagickResourceLimit(DiskResource);
    return limits;
}

ImagingCounters CurrentImagingCounters()
{
    using namespace MagickLib;
    return {GetMagickResource(MemoryResource), GetMagickResource(MapResource), GetMagickResource(DiskResource)};
}

} // namespace workspace
