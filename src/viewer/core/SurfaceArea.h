#pragma once
// The surface area of a height grid: two triangles per cell, over the cells
// whose four corners are selected when there is a selection.
#include <vector>

namespace Magick { class Image; }

namespace viewer {

// Which pixels of a selection mask equal its fill colour, row-major.
struct SelectionMap {
    int columns = 0;
    int rows = 0;
    std::vector<unsigned char> selected;
    bool any = false;  // at least one pixel selected

    bool At(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < columns && y < rows &&
               selected[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(x)] != 0;
    }
};

// Reads the whole mask once (red, green and blue compared with the fill colour).
SelectionMap ReadSelection(const Magick::Image& mask);

// Half the length of the cross product of (2 - 1) and (3 - 1).
double TriangleArea(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3);

// Sum of the cell areas over the cells that lie inside both the picture
// (columns x rows) and the grid (map_width x map_height); with a selection
// that selects anything, only cells whose four corners are selected count.
double SurfaceArea(const float* heights, int map_width, int map_height, int columns, int rows,
                   const SelectionMap* selection);

} // namespace viewer
