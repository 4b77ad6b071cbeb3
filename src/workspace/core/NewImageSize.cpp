#include "workspace/core/NewImageSize.h"

namespace workspace {

bool NewImageFits(std::int64_t width, std::int64_t height, std::uint64_t memory_bytes)
{
    if (width <= 0 || height <= 0 || width > kNewImageMaxSide || height > kNewImageMaxSide) return false;
    const std::uint64_t budget = memory_bytes / 2 / kNewImageBytesPerPixel;
    // Compared as a quotient, so no product can overflow.
    return static_cast<std::uint64_t>(width) <= budget / static_cast<std::uint64_t>(height);
}

} // namespace workspace
