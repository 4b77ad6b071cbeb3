#pragma once
// The height grid as the height-map window sees it: its extremes, its grey
// picture and the height under a picture pixel.
#include <optional>
#include <vector>

namespace viewer {

// Largest and smallest height; both start at 0, so the range always holds 0.
struct GridExtremes {
    float max_height = 0.0f;
    float min_height = 0.0f;
};

GridExtremes FindExtremes(const float* grid, int width, int height);

// One grey byte per sample, row-major: (v - min) * 255 rounded down, then
// divided by the range and truncated. All zero when the range is empty.
std::vector<unsigned char> MakeGreyMap(const float* grid, int width, int height, GridExtremes extremes);

// The height at column x, row y, or nothing when the point lies outside the
// grid (the picture may have been cropped, resized or rotated since).
std::optional<float> HeightAt(const float* grid, int width, int height, int x, int y);

} // namespace viewer
