#pragma once
// The surface mesh of a height grid: quadrilaterals every `step` samples,
// integer heights, grey by height, yellow where the selection mask selects.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace Magick { class Image; }

namespace viewer {

// Which lattice corners (columns and rows that are multiples of the step) of
// a grid the selection mask selects. A corner is selected when its mask pixel
// has the mask's fill colour (red, green and blue equal). A corner outside
// the mask (after a crop, resize or rotation the mask and the grid differ in
// size) is not selected, and no mask selects nothing.
class MaskSelection {
public:
    MaskSelection(const Magick::Image* mask, int grid_width, int grid_height, int step);
    bool Selected(int column, int row) const;

private:
    int step_ = 1;
    int lattice_columns_ = 0;
    int lattice_rows_ = 0;
    std::vector<unsigned char> selected_;
};

// A sample's height as drawn: truncated toward zero. Values that no integer
// holds (not a number, beyond the int range) are drawn at 0 or at the limit.
inline int TruncateHeight(float value)
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return std::numeric_limits<int>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

struct MeshCorner {
    int x, y, z;      // vertex, centred on the origin in x and z
    float grey;       // 0 when the range is 0, else (v - min) / range
    bool selected;    // drawn (grey, grey, 0) when selected, else (grey, grey, grey)
};

struct HeightMeshInput {
    const float* data = nullptr;  // row-major, width x height
    int width = 0;
    int height = 0;
    int step = 3;
    float min_height = 0;
    float height_range = 0;
};

// Calls emit(MeshCorner) four times per quadrilateral, corners in the order
// (x, z), (x, z + s), (x + s, z + s), (x + s, z), for x and z multiples of
// the step while x < width - step and z < height - step: up to step - 1
// columns and rows at the far edges are not drawn. A step below 1 draws
// nothing (the loops would never advance).
template <class Emit>
void ForEachMeshCorner(const HeightMeshInput& in, const MaskSelection& selection, Emit&& emit)
{
    if (!in.data || in.step < 1) return;
    const int s = in.step;
    const int half_w = in.width / 2;
    const int half_h = in.height / 2;
    auto corner = [&](int c, int r) {
        const float v = in.data[static_cast<std::size_t>(r) * static_cast<std::size_t>(in.width) + c];
        const float grey = in.height_range == 0 ? 0.0f : (v - in.min_height) / in.height_range;
        emit(MeshCorner{c - half_w, TruncateHeight(v), r - half_h, grey, selection.Selected(c, r)});
    };
    for (int x = 0; x < in.width - s; x += s)
        for (int z = 0; z < in.height - s; z += s) {
            corner(x, z);
            corner(x, z + s);
            corner(x + s, z + s);
            corner(x + s, z);
        }
}

// The height grid that a view owns: allocated with malloc, released with
// free. Adopting the grid already held keeps it (the height-map window may
// hand over the same pointer again); adopting another releases the old one,
// which its giver no longer reads once it has handed over a new grid.
class OwnedGrid {
public:
    void Adopt(float* data)
    {
        if (data != grid_.get()) grid_.reset(data);
    }
    // Lets go of the grid without releasing it.
    float* Release() { return grid_.release(); }
    float* get() const { return grid_.get(); }

private:
    struct FreeDeleter {
        void operator()(float* p) const { std::free(p); }
    };
    std::unique_ptr<float, FreeDeleter> grid_;
};

} // namespace viewer
