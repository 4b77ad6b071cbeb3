/*
 * Works on a row-major float grid: finds its highest and lowest heights, scales it to one grey
 * byte per sample, and looks up a single sample. Every function takes the width and height
 * separately, and a null grid or an empty size gives an empty or neutral result.
 */
#include "viewer/core/HeightGrid.h"

#include <cmath>

namespace viewer {

namespace {
std::size_t SampleCount(int width, int height)
{
    // A zero or negative size means no samples. The product is taken in size_t, so a large grid
    // does not overflow int.
    if (width <= 0 || height <= 0) return 0;
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}
} // namespace

GridExtremes FindExtremes(const float* grid, int width, int height)
{
    GridExtremes e;
    if (!grid) return e;
    const std::size_t n = SampleCount(width, height);
    for (std::size_t i = 0; i < n; ++i) {
        const float v = grid[i];
        // The extremes start at 0, so the all-positive grid {5, 7} yields a minimum of 0 and a
        // maximum of 7.
        if (v > e.max_height) e.max_height = v;
        if (v < e.min_height) e.min_height = v;
    }
    return e;
}

std::vector<unsigned char> MakeGreyMap(const float* grid, int width, int height, GridExtremes extremes)
{
    const std::size_t n = SampleCount(width, height);
    std::vector<unsigned char> grey(n, 0);
    if (!grid || extremes.max_height == extremes.min_height) return grey;
    const double low = extremes.min_height;
    const double range = static_cast<double>(extremes.max_height) - low;
    for (std::size_t i = 0; i < n; ++i) {
        // Rounding down before the division: a range below 1 gives fewer levels.
        const double t = std::floor((static_cast<double>(grid[i]) - low) * 255.0);
        grey[i] = static_cast<unsigned char>(std::trunc(t / range));
    }
    return grey;
}

std::optional<float> HeightAt(const float* grid, int width, int height, int x, int y)
{
    if (!grid || x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
    // The grid is row-major: the sample index is y * width + x.
    return grid[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
}

} // namespace viewer
