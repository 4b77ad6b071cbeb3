/*
 * Estimates the surface area of a height grid. Each unit cell becomes two triangles in 3-D, with
 * the sample heights as the third coordinate. TriangleArea gives each triangle's area, and
 * SurfaceArea sums the triangles over the cells that lie inside both the picture and the grid. A
 * selection skips any cell that has an unselected corner.
 */
#include "viewer/core/SurfaceArea.h"

#include "viewer/core/HeightMesh.h"

#include <algorithm>
#include <cmath>

namespace viewer {

double TriangleArea(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3)
{
    // The differences are taken in double before any product, so large nearby float heights keep
    // their precision.
    const double ux = static_cast<double>(x2) - x1, uy = static_cast<double>(y2) - y1, uz = static_cast<double>(z2) - z1;
    const double vx = static_cast<double>(x3) - x1, vy = static_cast<double>(y3) - y1, vz = static_cast<double>(z3) - z1;
    const double cx = uy * vz - uz * vy;
    const double cy = uz * vx - ux * vz;
    const double cz = ux * vy - uy * vx;
    // For the flat triangle (0,0,0), (1,0,0), (0,1,0), the cross product is (0,0,1), so the area
    // is 0.5.
    return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
}

double SurfaceArea(const float* heights, int map_width, int map_height, int columns, int rows,
                   const MaskSelection* selection)
{
    if (!heights) return 0.0;
    // Never beyond the grid: the picture may have changed size since.
    const int cols = std::min(columns, map_width);
    const int rws = std::min(rows, map_height);
    const auto h = [&](int x, int y) {
        return heights[static_cast<std::size_t>(y) * static_cast<std::size_t>(map_width) + static_cast<std::size_t>(x)];
    };
    double sum = 0.0;
    // Each cell needs a right and a lower neighbour, so the last column and row start no cell; a
    // grid one column wide gives 0.
    for (int x = 0; x < cols - 1; ++x) {
        for (int y = 0; y < rws - 1; ++y) {
            if (selection && !(selection->Selected(x, y) && selection->Selected(x + 1, y) &&
                               selection->Selected(x + 1, y + 1) && selection->Selected(x, y + 1)))
                continue;
            const float h00 = h(x, y), h10 = h(x + 1, y), h11 = h(x + 1, y + 1), h01 = h(x, y + 1);
            // Both triangles share the diagonal from (1,0) to (0,1). With h00 = h10 = h01 = 0 and
            // h11 = 1, the cell area is 0.5 + sqrt(3)/2, about 1.366.
            sum += TriangleArea(0, 0, h00, 1, 0, h10, 0, 1, h01);
            sum += TriangleArea(1, 1, h11, 1, 0, h10, 0, 1, h01);
        }
    }
    return sum;
}

} // namespace viewer
