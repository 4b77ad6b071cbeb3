#include "workspace/core/NewImageSize.h"

#include <unistd.h>

namespace workspace {

std::uint64_t PhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return std::uint64_t{4} << 30;  // a modest machine
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

bool NewImageFits(std::int64_t width, std::int64_t height, std::uint64_t memory_bytes)
{
    if (width <= 0 || height <= 0) return false;
    const std::uint64_t budget = memory_bytes / 2 / kNewImageBytesPerPixel;
    // Compared as a quotient, so no product can overflow.
    return static_cast<std::uint64_t>(width) <= budget / static_cast<std::uint64_t>(height);
}

} // namespace workspace
