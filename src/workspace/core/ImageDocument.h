#pragma once
// What the image window does to its pictures, without any window: the
// zoomed size and the zoom steps, the selection mask and its outline, and the
// composed view exported for the screen.
#include <Magick++.h>

#include <cstddef>
#include <cstdint>

namespace workspace {

// ---- Zoom ----

// floor(columns x zoom) by floor(rows x zoom), the products in extended
// precision.
struct ZoomBox {
    std::uint64_t columns = 0;
    std::uint64_t rows = 0;
};
ZoomBox ZoomedBox(std::size_t columns, std::size_t rows, float zoom);

// The scale geometry of a zoom box. The library keeps the aspect ratio inside
// it. A side below one pixel is raised to one: the library's geometry text
// degenerates at zero.
Magick::Geometry ZoomGeometry(const ZoomBox& box);

constexpr float kZoomInLimit = 16.0f;
constexpr double kZoomInFactor = 1.2;
constexpr double kZoomOutFactor = 0.8333333333333334; // the double nearest 1 / 1.2

// The widest or highest zoomed picture the window can show (Qt's widget limit).
constexpr std::uint64_t kMaxZoomedSide = 16777215;

// The zoom after one Zoom + step: zoom x 1.2 while the zoom is below 16 and
// the zoomed picture stays within `pixel_budget` zoomed pixels (what the
// shared memory budget has left for one) and the side limit;
// otherwise the zoom unchanged.
float ZoomInStep(float zoom, std::size_t columns, std::size_t rows, std::uint64_t pixel_budget);
// The zoom after one Zoom - step: zoom / 1.2 unless a zoomed side would fall
// below one pixel, then the zoom unchanged.
float ZoomOutStep(float zoom, std::size_t columns, std::size_t rows);

// What a zoom step to `zoom` must find left in the shared budget: its zoomed
// copy, made while the old one is still held; nothing at the picture's own
// size, where the zoomed copy shares the picture's pixels.
std::uint64_t ZoomStepBytes(std::size_t columns, std::size_t rows, float zoom);

// floor(zoom x 100), as the caption shows it.
int ZoomPercent(float zoom);
// floor(100 x selected / total) in 64-bit integers; 0 when total is 0.
int SelectedPercent(std::uint64_t selected, std::uint64_t total);

// Throws std::bad_alloc unless the picture's pixels can be read. At a
// resource limit the library's scale and sample return without an exception
// and leave a picture whose pixel cache is not open.
void RequireReadablePixels(const Magick::Image& picture);

// ---- Selection mask ----
// A mask pixel is selected when its red, green and blue equal the mask's fill
// colour ("yellow" between operations); unselected pixels are "black".

// The mask of a picture: its size, background "black", fill "yellow", stroke
// width 0, nothing selected. Throws std::bad_alloc at the first step that
// finds no memory, the mask then as it was.
void ResetMask(Magick::Image& mask, const Magick::Image& picture);
bool MaskHasSelection(const Magick::Image& mask);
std::uint64_t CountSelected(const Magick::Image& mask);

// Inclusive bounds of the selected pixels; (columns, rows, 0, 0) when none.
struct SelectionRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
SelectionRect MaskBounds(const Magick::Image& mask);

// Whether the mask pixel at (x, y) is selected; false outside the mask.
bool PixelSelected(const Magick::Image& mask, long x, long y);

// The outline of the selection at the zoomed size: "yellow" on the edge
// pixels inside the selection (closed along the picture's border), transparent
// elsewhere. `work` is scratch space; its content afterwards has no meaning.
void BuildOutline(Magick::Image& outline, Magick::Image& work, const Magick::Image& mask,
                  const Magick::Geometry& zoomed);

// `view` := `zoomed` with `outline` composited over it at (dx, dy). Wholly
// transparent pixels come out black, also where the shifted outline does
// not reach.
void ComposeView(Magick::Image& view, const Magick::Image& zoomed, const Magick::Image& outline, int dx,
                 int dy);

// Writes the picture as 8-bit blue, green, red, 0xFF rows (columns x rows x 4
// bytes, top row first), the byte order of a 32-bit RGB screen bitmap, in one
// library call. The picture loses its transparency flag.
void ExportForScreen(Magick::Image& picture, void* destination);

} // namespace workspace
