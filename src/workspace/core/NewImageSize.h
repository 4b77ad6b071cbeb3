#pragma once
// The largest picture the New command will ask the imaging library for.
// With 16-bit samples every picture copy costs 8 bytes a pixel, and a new
// window at once holds the picture, its mask, the zoomed copy, the outline,
// the scratch picture and the screen bitmap, plus the library's temporaries
// while it builds the outline: about 64 bytes for each pixel. Beyond half of
// the machine's memory the library would spill to its disk cache and stall
// the program instead of failing, so such sizes are refused up front.
#include <cstdint>

namespace workspace {

inline constexpr std::uint64_t kNewImageBytesPerPixel = 64;

// Bytes of physical memory of this machine; 4 GiB when it cannot be told.
std::uint64_t PhysicalMemoryBytes();

// Whether a new width x height picture fits in `memory_bytes` of memory.
// Non-positive sides never fit.
bool NewImageFits(std::int64_t width, std::int64_t height, std::uint64_t memory_bytes);

} // namespace workspace
