#include "workspace/core/ScreenView.h"

#include "platform/core/RgbPicture.h"

#include <algorithm>
#include <stdexcept>

namespace workspace {
namespace {

bool NotBlack(const Magick::PixelPacket& p) { return (p.red | p.green | p.blue) != 0; }

bool SameColour(const Magick::PixelPacket& a, const Magick::PixelPacket& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The edge filter's response in one sample: eight times the centre minus
// the eight neighbours, exact in integers as in the library's filter.
template <Magick::Quantum Magick::PixelPacket::*Sample>
bool PositiveEdge(const Magick::PixelPacket* above, const Magick::PixelPacket* row, const Magick::PixelPacket* below,
                  std::size_t left, std::size_t x, std::size_t right)
{
    const std::int64_t around = static_cast<std::int64_t>(above[left].*Sample) + above[x].*Sample +
                                above[right].*Sample + row[left].*Sample + row[right].*Sample +
                                below[left].*Sample + below[x].*Sample + below[right].*Sample;
    return 8 * static_cast<std::int64_t>(row[x].*Sample) > around;
}

} // namespace

bool OnOutlineFrame(std::size_t x, std::size_t y, std::size_t columns, std::size_t rows)
{
    if (columns < 3 || rows < 3) return false;
    const std::size_t w3 = columns - 3, h3 = rows - 3;
    // Both lines of the smallest frame have no length: the library sets its one point.
    if (w3 == 0 && h3 == 0) return x == 0 && y == 0;
    if (x > w3 + 1 || y > h3 + 1) return false;
    if (x == w3 + 1 && y == h3 + 1) return false;
    return x <= 1 || y <= 1 || x >= w3 || y >= h3;
}

bool TraceOutline(const Magick::Image& zoomed_mask, ScreenOutline& outline)
{
    outline.points.clear();
    const std::size_t columns = zoomed_mask.columns(), rows = zoomed_mask.rows();
    outline.columns = columns;
    outline.rows = rows;
    if (columns == 0 || rows == 0) return true;
    Magick::Image shared = zoomed_mask; // shares the pixels; the view only reads
    Magick::Pixels view(shared);
    const bool matte = zoomed_mask.matte();
    const bool filtered = columns >= 3 && rows >= 3;
    // Three rows at a time: the one traced and its neighbours (the border row repeated).
    std::vector<Magick::PixelPacket> window(columns * 3);
    Magick::PixelPacket* lines[3] = {window.data(), window.data() + columns, window.data() + 2 * columns};
    const auto read_row = [&](std::size_t y, Magick::PixelPacket* into) {
        const Magick::PixelPacket* source = view.getConst(0, static_cast<long>(y), columns, 1);
        if (!source) throw std::runtime_error("Cannot read the selection mask");
        std::copy(source, source + columns, into);
    };
    read_row(0, lines[1]);
    std::copy(lines[1], lines[1] + columns, lines[0]);
    for (std::size_t y = 0; y < rows; ++y) {
        if (y + 1 < rows) read_row(y + 1, lines[2]);
        else std::copy(lines[1], lines[1] + columns, lines[2]);
        const Magick::PixelPacket* above = lines[0];
        const Magick::PixelPacket* row = lines[1];
        const Magick::PixelPacket* below = lines[2];
        for (std::size_t x = 0; x < columns; ++x) {
            const Magick::PixelPacket& p = row[x];
            // The library would blend a pixel that is not fully opaque.
            if (matte && p.opacity != 0) return false;
            if (!NotBlack(p)) continue;
            bool on = true;
            if (filtered && !OnOutlineFrame(x, y, columns, rows)) {
                const std::size_t left = x > 0 ? x - 1 : 0, right = x + 1 < columns ? x + 1 : x;
                // Inside an area of one colour the response is zero: the common case, decided at once.
                if (SameColour(p, row[left]) && SameColour(p, row[right]) && SameColour(p, above[left]) &&
                    SameColour(p, above[x]) && SameColour(p, above[right]) && SameColour(p, below[left]) &&
                    SameColour(p, below[x]) && SameColour(p, below[right]))
                    on = false;
                else
                    on = PositiveEdge<&Magick::PixelPacket::red>(above, row, below, left, x, right) ||
                         PositiveEdge<&Magick::PixelPacket::green>(above, row, below, left, x, right) ||
                         PositiveEdge<&Magick::PixelPacket::blue>(above, row, below, left, x, right);
            }
            if (on)
                outline.points.push_back(
                    {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), ScreenPixel(p.red, p.green, p.blue)});
        }
        std::rotate(lines, lines + 1, lines + 3);
    }
    return true;
}

bool MaskAllBlack(const Magick::Image& mask)
{
    const std::size_t columns = mask.columns(), rows = mask.rows();
    Magick::Image shared = mask; // shares the pixels; the view only reads
    Magick::Pixels view(shared);
    const bool matte = mask.matte();
    for (std::size_t y = 0; y < rows; ++y) {
        const Magick::PixelPacket* row = view.getConst(0, static_cast<long>(y), columns, 1);
        if (!row) throw std::runtime_error("Cannot read the selection mask");
        for (std::size_t x = 0; x < columns; ++x)
            if (NotBlack(row[x]) || (matte && row[x].opacity != 0)) return false;
    }
    return true;
}

void ExportPictureForScreen(const Magick::Image& zoomed_picture, std::uint32_t* destination)
{
    const std::size_t columns = zoomed_picture.columns(), rows = zoomed_picture.rows();
    if (columns == 0 || rows == 0) return;
    // A copy shares the pixels; only an ink picture is converted, in its own copy.
    Magick::Image rgb = platform::RgbCopy(zoomed_picture);
    rgb.write(0, 0, static_cast<unsigned int>(columns), static_cast<unsigned int>(rows), "BGRA", Magick::CharPixel,
              destination);
    if (!rgb.matte()) return;
    // A picture with transparency shows its colours opaque.
    for (std::size_t i = 0; i < columns * rows; ++i) destination[i] |= 0xFF000000u;
}

namespace {

// Calls visit(index of the point, bitmap pixel) for each point of the
// outline shifted by (dx, dy) that lies inside the bitmap.
template <class Visit>
void ForEachShownPoint(std::uint32_t* bitmap, std::size_t columns, std::size_t rows, std::size_t stride,
                       const ScreenOutline& outline, int dx, int dy, Visit visit)
{
    const std::size_t count = outline.points.size();
    for (std::size_t i = 0; i < count; ++i) {
        const OutlinePoint& p = outline.points[i];
        const std::int64_t x = static_cast<std::int64_t>(p.x) + dx, y = static_cast<std::int64_t>(p.y) + dy;
        if (x < 0 || y < 0 || x >= static_cast<std::int64_t>(columns) || y >= static_cast<std::int64_t>(rows)) continue;
        visit(i, bitmap[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)]);
    }
}

} // namespace

void DrawOutline(std::uint32_t* bitmap, std::size_t columns, std::size_t rows, std::size_t stride,
                 const ScreenOutline& outline, int dx, int dy, std::uint32_t* saved)
{
    ForEachShownPoint(bitmap, columns, rows, stride, outline, dx, dy, [&](std::size_t i, std::uint32_t& pixel) {
        saved[i] = pixel;
        pixel = outline.points[i].pixel;
    });
}

void RestoreUnderOutline(std::uint32_t* bitmap, std::size_t columns, std::size_t rows, std::size_t stride,
                         const ScreenOutline& outline, int dx, int dy, const std::uint32_t* saved)
{
    ForEachShownPoint(bitmap, columns, rows, stride, outline, dx, dy,
                      [&](std::size_t i, std::uint32_t& pixel) { pixel = saved[i]; });
}

} // namespace workspace
