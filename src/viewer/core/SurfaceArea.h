#pragma once
// The surface area of a height grid: two triangles per cell, over the cells
// whose four corners are selected when there is a selection.
namespace viewer {

class MaskSelection;

// Half the length of the cross product of (2 - 1) and (3 - 1).
double TriangleArea(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3);

// Sum of the cell areas over the cells that lie inside both the picture
// (columns x rows) and the grid (map_width x map_height). With a selection
// (give none when nothing is selected) only cells whose four corners it
// selects count.
double SurfaceArea(const float* heights, int map_width, int map_height, int columns, int rows,
                   const MaskSelection* selection);

} // namespace viewer
