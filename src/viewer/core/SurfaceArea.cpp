#include "viewer/core/SurfaceArea.h"

#include <Magick++.h>

#include <algorithm>
#include <cmath>

namespace viewer {

SelectionMap ReadSelection(const Magick::Image& mask)
{
    SelectionMap map;
    if (!mask.isValid()) return map;
    map.columns = static_cast<int>(mask.columns());
    map.rows = static_cast<int>(mask.rows());
    map.selected.assign(static_cast<std::size_t>(map.columns) * static_cast<std::size_t>(map.rows), 0);
    const Magick::Color fill = mask.fillColor();
    const Magick::Quantum r = fill.redQuantum(), g = fill.greenQuantum(), b = fill.blueQuantum();
    for (int y = 0; y < map.rows; ++y) {
        const Magick::PixelPacket* row = mask.getConstPixels(0, y, static_cast<unsigned>(map.columns), 1);
        if (!row) continue;
        unsigned char* out = map.selected.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(map.columns);
        for (int x = 0; x < map.columns; ++x) {
            if (row[x].red == r && row[x].green == g && row[x].blue == b) {
                out[x] = 1;
                map.any = true;
            }
        }
    }
    return map;
}

double TriangleArea(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3)
{
    const double ux = static_cast<double>(x2) - x1, uy = static_cast<double>(y2) - y1, uz = static_cast<double>(z2) - z1;
    const double vx = static_cast<double>(x3) - x1, vy = static_cast<double>(y3) - y1, vz = static_cast<double>(z3) - z1;
    const double cx = uy * vz - uz * vy;
    const double cy = uz * vx - ux * vz;
    const double cz = ux * vy - uy * vx;
    return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
}

double SurfaceArea(const float* heights, int map_width, int map_height, int columns, int rows,
                   const SelectionMap* selection)
{
    if (!heights) return 0.0;
    // Never beyond the grid: the picture may have changed size since.
    const int cols = std::min(columns, map_width);
    const int rws = std::min(rows, map_height);
    const bool selected = selection && selection->any;
    const auto h = [&](int x, int y) {
        return heights[static_cast<std::size_t>(y) * static_cast<std::size_t>(map_width) + static_cast<std::size_t>(x)];
    };
    double sum = 0.0;
    for (int x = 0; x < cols - 1; ++x) {
        for (int y = 0; y < rws - 1; ++y) {
            if (selected && !(selection->At(x, y) && selection->At(x + 1, y) && selection->At(x + 1, y + 1) &&
                              selection->At(x, y + 1)))
                continue;
            const float h00 = h(x, y), h10 = h(x + 1, y), h11 = h(x + 1, y + 1), h01 = h(x, y + 1);
            sum += TriangleArea(0, 0, h00, 1, 0, h10, 0, 1, h01);
            sum += TriangleArea(1, 1, h11, 1, 0, h10, 0, 1, h01);
        }
    }
    return sum;
}

} // namespace viewer
