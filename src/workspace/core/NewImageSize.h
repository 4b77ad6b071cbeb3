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

// The widest or highest picture a window can show (Qt's widget limit).
inline constexpr std::int64_t kNewImageMaxSide = 16777215;

// Whether a new width x height picture fits in `memory_bytes` of memory and
// in a window. Non-positive sides never fit.
bool NewImageFits(std::int64_t width, std::int64_t height, std::uint64_t memory_bytes);

} // namespace workspace
