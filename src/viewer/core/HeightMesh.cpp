/*
 * Builds, once per mesh draw, a flat table of which lattice corners the selection mask selects.
 * Each lookup during drawing is then an index into the table rather than a pixel read. The
 * constructor reads one mask row per lattice row and compares the pixel at each lattice column
 * with the mask's fill colour. Selected maps a grid column and row back to a table entry.
 */
#include "viewer/core/HeightMesh.h"

#include <Magick++.h>

#include <algorithm>

namespace viewer {

// A step below 1 is taken as 1, so the divisions below never divide by zero.
MaskSelection::MaskSelection(const Magick::Image* mask, int grid_width, int grid_height, int step)
    : step_(std::max(step, 1))
{
    if (!mask || grid_width <= 0 || grid_height <= 0) return;
    const int mask_columns = static_cast<int>(mask->columns());
    const int mask_rows = static_cast<int>(mask->rows());
    if (mask_columns <= 0 || mask_rows <= 0) return;
    // Only corners inside both the grid and the mask can be selected.
    const int columns = std::min(grid_width, mask_columns);
    const int rows = std::min(grid_height, mask_rows);
    // With 10 usable columns and step 3, this gives (10 - 1) / 3 + 1 = 4 lattice columns: 0, 3, 6
    // and 9.
    lattice_columns_ = (columns - 1) / step_ + 1;
    lattice_rows_ = (rows - 1) / step_ + 1;
    selected_.assign(static_cast<std::size_t>(lattice_columns_) * lattice_rows_, 0);

    const Magick::PixelPacket fill = mask->fillColor();
    for (int lr = 0; lr < lattice_rows_; ++lr) {
        // Only mask rows at lattice positions are fetched. A row whose fetch fails stays all
        // unselected.
        const Magick::PixelPacket* line = mask->getConstPixels(0, lr * step_, mask_columns, 1);
        if (!line) continue;
        for (int lc = 0; lc < lattice_columns_; ++lc) {
            // (lattice_columns_ - 1) * step_ is at most columns - 1, which is below mask_columns,
            // so the index stays inside the fetched row.
            const Magick::PixelPacket& p = line[lc * step_];
            selected_[static_cast<std::size_t>(lr) * lattice_columns_ + lc] =
                p.red == fill.red && p.green == fill.green && p.blue == fill.blue;
        }
    }
}

bool MaskSelection::Selected(int column, int row) const
{
    // Only multiples of the step are lattice corners: with step 3, column 4 is never selected.
    if (column < 0 || row < 0 || column % step_ != 0 || row % step_ != 0) return false;
    const int lc = column / step_;
    const int lr = row / step_;
    if (lc >= lattice_columns_ || lr >= lattice_rows_) return false;
    return selected_[static_cast<std::size_t>(lr) * lattice_columns_ + lc] != 0;
}

} // namespace viewer
