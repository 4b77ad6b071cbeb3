#pragma once
// The image window's view in 8 bits, as the screen shows it: the zoomed
// picture exported once and kept, and the selection's outline as the list of
// the screen pixels it covers, drawn over that export. The pixels are those
// of the library's composition (ImageDocument's BuildOutline, ComposeView and
// ExportForScreen), reached without its whole-picture work at 16 bits on
// every redraw.
#include <Magick++.h>

#include "workspace/core/ImageDocument.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace workspace {

// The byte the library's 8-bit export gives for a sample (it truncates).
constexpr std::uint8_t ScreenByte(Magick::Quantum q) { return static_cast<std::uint8_t>(q / 257u); }
// A screen pixel (blue, green, red, 0xFF in memory order) of red, green, blue samples.
constexpr std::uint32_t ScreenPixel(Magick::Quantum red, Magick::Quantum green, Magick::Quantum blue)
{
    return 0xFF000000u | (static_cast<std::uint32_t>(ScreenByte(red)) << 16) |
           (static_cast<std::uint32_t>(ScreenByte(green)) << 8) | ScreenByte(blue);
}

// One pixel of the outline at the zoomed size and the colour it shows.
struct OutlinePoint {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t pixel = 0;
    bool operator==(const OutlinePoint&) const = default;
};

// The outline of a selection at the zoomed size, row by row, left to right.
struct ScreenOutline {
    std::size_t columns = 0;
    std::size_t rows = 0;
    std::vector<OutlinePoint> points;
    // What the outline holds in memory.
    std::uint64_t Bytes() const { return static_cast<std::uint64_t>(points.capacity()) * sizeof(OutlinePoint); }
};

// The view's wholly transparent pixels. The library's composition shows
// them black, whatever colour is stored under them and whatever outline
// lies over them. Empty when the view has none.
struct ClearPixels {
    std::size_t columns = 0;
    std::vector<bool> clear; // row by row, when not empty
    bool Any() const { return !clear.empty(); }
    bool At(std::size_t x, std::size_t y) const { return !clear.empty() && clear[y * columns + x]; }
    // What the map holds in memory.
    std::uint64_t Bytes() const { return static_cast<std::uint64_t>(clear.capacity() / 8); }
};

// Whether a pixel of the frame that closes the outline along the border:
// two pixels wide along the left and top edges and along the column and row
// three and two in from the right and bottom (the frame lines run three in,
// and the library's anti-aliased stroke covers one more), never the corner
// beyond both.
bool OnOutlineFrame(std::size_t x, std::size_t y, std::size_t columns, std::size_t rows);

// Traces the outline of the zoomed mask (the mask already scaled to the
// view's size): a pixel is on it when it is not black and either lies on the
// frame or has a positive edge-filter response (eight times its sample minus
// its eight neighbours', the border repeated outward) in red, green or blue.
// Views under three pixels a side show every pixel that is not black. Its
// colour is the zoomed mask's. False when the rule does not hold for this
// mask (a pixel not fully opaque): the caller composes with the library.
bool TraceOutline(const Magick::Image& zoomed_mask, ScreenOutline& outline);

// The size the library's scale gives a picture of columns x rows for a zoom
// geometry: within the box, the aspect ratio kept as the library keeps it.
ZoomBox ScaledSize(std::size_t columns, std::size_t rows, const Magick::Geometry& geometry);

// The rows of a picture scaled to columns x rows, sample for sample as the
// library's scale makes them (box filter, rounded to the nearest sample),
// one after the other from the top: the scaled picture without a picture of
// it. Red, green, blue and, for a picture with transparency, opacity (0
// otherwise). The source must stay as it is while rows are taken.
class ScaledRows {
public:
    ScaledRows(const Magick::Image& source, std::size_t columns, std::size_t rows);
    ~ScaledRows();
    ScaledRows(const ScaledRows&) = delete;
    ScaledRows& operator=(const ScaledRows&) = delete;
    // Writes the next row (`columns` pixels); throws when the source cannot be read.
    void Next(Magick::PixelPacket* into);

private:
    // The samples the source has: with transparency (every sample and the
    // weights of the pixels not wholly transparent), without (red, green,
    // blue), or red alone with green equal to it and no blue (a mask of
    // yellow, black and their blends). A sample that is zero throughout
    // adds nothing to any sum, and one equal to another throughout sums as
    // it does, so leaving them out changes no result.
    enum class Samples { All, Colours, Red };
    template <int kColours, bool kOpacity>
    void ReadSourceRow();
    template <int kColours, bool kOpacity>
    void NextRow(Magick::PixelPacket* into);
    Magick::Image source_;
    std::unique_ptr<Magick::Pixels> view_;
    std::size_t columns_, rows_;
    Samples samples_ = Samples::All;
    // Per sample (red, green, blue, opacity): the source row read last, the
    // sums of the rows before it, the row scaled down the columns and across.
    std::vector<double> x_vector_[4], y_vector_[4], scanline_[4], scaled_[4];
    // How much of each column's sum came from pixels not wholly transparent;
    // without transparency the same for every column.
    std::vector<double> y_weight_;
    double uniform_weight_ = 0.0;
    long next_source_row_ = 0, rows_read_ = 0;
    bool next_row_ = true;
    double y_span_ = 1.0, y_scale_ = 0.0;
};

// ExportPictureForScreen of the picture scaled to columns x rows by the
// library, made straight from the picture, a row at a time. False, nothing
// written, for a picture that is not red, green and blue (inks are
// converted after the scaling, by the library).
bool ExportScaledForScreen(const Magick::Image& picture, std::size_t columns, std::size_t rows,
                           std::uint32_t* destination, ClearPixels& clear);

// TraceOutline of the mask scaled to columns x rows by the library, without
// a picture of the scaled mask. False for a mask with transparency: the
// caller composes with the library.
bool TraceScaledOutline(const Magick::Image& mask, std::size_t columns, std::size_t rows, ScreenOutline& outline);

// Whether the mask has no outline at any zoom: every pixel black and
// opaque, so its zoomed copy is black everywhere too. Spares the scaling.
bool MaskAllBlack(const Magick::Image& mask);

// Exports the zoomed picture as the view shows it where no outline lies
// (red, green and blue, inks converted; the fourth byte 0xFF), columns x rows
// 32-bit pixels; the picture itself is left as it is. Wholly transparent
// pixels are black and listed in `clear`.
void ExportPictureForScreen(const Magick::Image& zoomed_picture, std::uint32_t* destination, ClearPixels& clear);

// Draws the outline's pixels shifted by (dx, dy) into a screen bitmap of
// columns x rows pixels (`stride` pixels a row), first keeping the pixel
// under each point in `saved` (one entry a point); points that fall outside,
// or on a wholly transparent pixel of the view (`clear`), are left out.
void DrawOutline(std::uint32_t* bitmap, std::size_t columns, std::size_t rows, std::size_t stride,
                 const ScreenOutline& outline, int dx, int dy, const ClearPixels& clear, std::uint32_t* saved);
// Puts back the pixels that DrawOutline kept when it drew the same outline
// at the same shift over the same view.
void RestoreUnderOutline(std::uint32_t* bitmap, std::size_t columns, std::size_t rows, std::size_t stride,
                         const ScreenOutline& outline, int dx, int dy, const ClearPixels& clear,
                         const std::uint32_t* saved);

} // namespace workspace
