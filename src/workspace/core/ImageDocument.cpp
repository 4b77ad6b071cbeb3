#include "workspace/core/ImageDocument.h"

#include "platform/core/RgbPicture.h"
#include "workspace/core/MemoryBudget.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <new>
#include <stdexcept>

namespace workspace {
namespace {

// Red, green and blue of a colour as the library's samples.
struct Rgb {
    Magick::Quantum red, green, blue;
    explicit Rgb(const Magick::Color& c) : red(c.redQuantum()), green(c.greenQuantum()), blue(c.blueQuantum()) {}
    bool matches(const Magick::PixelPacket& p) const { return p.red == red && p.green == green && p.blue == blue; }
};

// Calls visit(x, y, pixel) for every pixel of the picture, row by row through
// a read-only view; stops when visit returns false.
template <class Visit>
void ForEachPixel(const Magick::Image& picture, Visit visit)
{
    const std::size_t columns = picture.columns(), rows = picture.rows();
    if (columns == 0 || rows == 0) return;
    Magick::Image shared = picture; // shares the pixels; the view only reads
    Magick::Pixels view(shared);
    for (std::size_t y = 0; y < rows; ++y) {
        const Magick::PixelPacket* row = view.getConst(0, static_cast<long>(y), columns, 1);
        if (!row) throw std::runtime_error("Cannot read the selection mask");
        for (std::size_t x = 0; x < columns; ++x)
            if (!visit(x, y, row[x])) return;
    }
}

} // namespace

ZoomBox ZoomedBox(std::size_t columns, std::size_t rows, float zoom)
{
    const long double z = zoom;
    const auto side = [z](std::size_t n) -> std::uint64_t {
        const long double product = std::floor(static_cast<long double>(n) * z);
        return product > 0 ? static_cast<std::uint64_t>(product) : 0;
    };
    return {side(columns), side(rows)};
}

Magick::Geometry ZoomGeometry(const ZoomBox& box)
{
    const auto side = [](std::uint64_t n) {
        return static_cast<unsigned int>(std::clamp<std::uint64_t>(n, 1, 0xFFFFFFFFu));
    };
    return Magick::Geometry(side(box.columns), side(box.rows));
}

float ZoomInStep(float zoom, std::size_t columns, std::size_t rows, std::uint64_t pixel_budget)
{
    if (!(zoom < kZoomInLimit)) return zoom;
    const float next = static_cast<float>(static_cast<double>(zoom) * kZoomInFactor);
    const ZoomBox box = ZoomedBox(columns, rows, next);
    if (box.columns > kMaxZoomedSide || box.rows > kMaxZoomedSide) return zoom;
    // Both sides are below 2^24, so the product cannot overflow.
    if (box.columns * box.rows > pixel_budget) return zoom;
    return next;
}

float ZoomOutStep(float zoom, std::size_t columns, std::size_t rows)
{
    const float next = static_cast<float>(static_cast<double>(zoom) * kZoomOutFactor);
    const ZoomBox box = ZoomedBox(columns, rows, next);
    if (box.columns < 1 || box.rows < 1) return zoom;
    return next;
}

std::uint64_t ZoomStepBytes(std::size_t columns, std::size_t rows, float zoom)
{
    const ZoomBox box = ZoomedBox(columns, rows, zoom);
    if (box.columns == columns && box.rows == rows) return 0;
    return ZoomedBytes(box.columns, box.rows);
}

int ZoomPercent(float zoom) { return static_cast<int>(std::floor(static_cast<long double>(zoom) * 100)); }

int SelectedPercent(std::uint64_t selected, std::uint64_t total)
{
    if (total == 0) return 0;
    // selected <= total, and a mask is far below 2^57 pixels: no overflow.
    return static_cast<int>(100 * selected / total);
}

void RequireReadablePixels(const Magick::Image& picture)
{
    if (picture.columns() == 0 || picture.rows() == 0) throw std::bad_alloc();
    try {
        Magick::Image shared = picture; // shares the pixels; the view only reads
        Magick::Pixels view(shared);
        if (!view.getConst(0, 0, 1, 1)) throw std::bad_alloc();
    } catch (const Magick::Exception&) {
        throw std::bad_alloc();
    }
}

namespace {

// Makes the picture's pixels its own now, or throws std::bad_alloc. A copy
// shares its pixels until its first write; when memory has run out, the
// library's pixel operations (quantize among them) report that once for
// every pixel, to standard error, and go on.
void OwnPixels(Magick::Image& picture)
{
    picture.modifyImage();
    try {
        Magick::Pixels view(picture);
        if (!view.get(0, 0, 1, 1)) throw std::bad_alloc();
        view.sync();
    } catch (const Magick::Exception&) {
        throw std::bad_alloc();
    }
}

} // namespace

void ResetMask(Magick::Image& mask, const Magick::Image& picture)
{
    // The old mask stays until the new one is whole: a reset that runs out
    // of memory leaves the window its selection.
    // The picture's attributes with pixels of its own, none copied: every
    // pixel is erased to black below, so neither copying the picture's
    // pixels nor reducing them to two colours first would change one of them.
    MagickLib::ExceptionInfo exception;
    MagickLib::GetExceptionInfo(&exception);
    MagickLib::Image* blank =
        MagickLib::CloneImage(picture.constImage(), picture.columns(), picture.rows(), 1u, &exception);
    MagickLib::DestroyExceptionInfo(&exception);
    if (!blank) throw std::bad_alloc();
    // Each pixel its own colour: a palette mask would keep its palette
    // colours through the erase.
    blank->storage_class = MagickLib::DirectClass;
    Magick::Image fresh(blank);
    try {
        fresh.backgroundColor(Magick::Color("black"));
        fresh.erase();
        // The mask holds red, green and blue: a CMYK mask would keep black
        // where the outline's transparency goes.
        if (fresh.colorSpace() != Magick::RGBColorspace) {
            platform::ToRgb(fresh);
            fresh.backgroundColor(Magick::Color("black"));
            fresh.erase();
        }
        fresh.fillColor(Magick::Color("yellow"));
        fresh.quantizeColors(2);
        fresh.strokeWidth(0);
        // Nothing but memory fails here; a failed step leaves no readable pixels.
        OwnPixels(fresh);
    } catch (const Magick::Exception&) {
        throw std::bad_alloc();
    }
    mask = fresh;
}

bool MaskHasSelection(const Magick::Image& mask)
{
    const Rgb fill(mask.fillColor());
    bool found = false;
    ForEachPixel(mask, [&](std::size_t, std::size_t, const Magick::PixelPacket& p) {
        found = fill.matches(p);
        return !found;
    });
    return found;
}

std::uint64_t CountSelected(const Magick::Image& mask)
{
    const Rgb fill(mask.fillColor());
    std::uint64_t count = 0;
    ForEachPixel(mask, [&](std::size_t, std::size_t, const Magick::PixelPacket& p) {
        count += fill.matches(p) ? 1 : 0;
        return true;
    });
    return count;
}

SelectionRect MaskBounds(const Magick::Image& mask)
{
    SelectionRect r{static_cast<int>(mask.columns()), static_cast<int>(mask.rows()), 0, 0};
    const Rgb fill(mask.fillColor());
    ForEachPixel(mask, [&](std::size_t x, std::size_t y, const Magick::PixelPacket& p) {
        if (fill.matches(p)) {
            const int col = static_cast<int>(x), row = static_cast<int>(y);
            r.left = std::min(r.left, col);
            r.top = std::min(r.top, row);
            r.right = std::max(r.right, col);
            r.bottom = std::max(r.bottom, row);
        }
        return true;
    });
    return r;
}

bool PixelSelected(const Magick::Image& mask, long x, long y)
{
    if (x < 0 || y < 0 || x >= static_cast<long>(mask.columns()) || y >= static_cast<long>(mask.rows()))
        return false;
    return mask.pixelColor(x, y) == mask.fillColor();
}

void BuildOutline(Magick::Image& outline, Magick::Image& work, const Magick::Image& mask,
                  const Magick::Geometry& zoomed)
{
    const Magick::Color black("black");
    outline = mask;
    outline.scale(zoomed);
    RequireReadablePixels(outline);
    outline.strokeWidth(1.0);
    outline.strokeColor(mask.fillColor());
    const long w3 = static_cast<long>(outline.columns()) - 3;
    const long h3 = static_cast<long>(outline.rows()) - 3;
    // The edge filter refuses pictures narrower or lower than 3 pixels; at
    // that size every selected pixel is outline.
    if (outline.columns() >= 3 && outline.rows() >= 3) {
        outline.edge(1.0);
        // The frame closes the outline where the selection meets the border.
        std::list<Magick::Drawable> frame;
        frame.push_back(Magick::DrawableLine(0, 0, w3, 0));
        frame.push_back(Magick::DrawableLine(w3, 0, w3, h3));
        frame.push_back(Magick::DrawableLine(w3, h3, 0, h3));
        frame.push_back(Magick::DrawableLine(0, h3, 0, 0));
        outline.draw(frame);
    }
    work = mask;
    work.scale(zoomed);
    RequireReadablePixels(work);
    outline.transparent(black);
    // What is still opaque takes the zoomed mask's colour: "yellow" inside the
    // selection, "black" outside, which then goes.
    outline.composite(work, 0, 0, Magick::InCompositeOp);
    outline.transparent(black);
}

void ComposeView(Magick::Image& view, const Magick::Image& zoomed, const Magick::Image& outline, int dx, int dy)
{
    view = zoomed;
    if (view.columns() == 0 || view.rows() == 0) return;
    // The screen and the outline are RGB; a CMYK picture is shown as such.
    platform::ToRgb(view);
    if (outline.columns() == 0 || outline.rows() == 0) return;
    // The composition shows a wholly transparent pixel black whatever colour
    // is stored under it. Where a shifted outline leaves part of the view
    // uncovered, a clear layer over the whole view gives that part the same.
    const bool covers_view = dx == 0 && dy == 0 && outline.columns() >= view.columns() && outline.rows() >= view.rows();
    if (view.matte() && !covers_view) {
        Magick::Image clear(Magick::Geometry(view.columns(), view.rows()), Magick::Color(0, 0, 0, MaxRGB));
        clear.matte(true);
        view.composite(clear, 0, 0, Magick::AtopCompositeOp);
    }
    view.composite(outline, dx, dy, Magick::AtopCompositeOp);
}

void ExportForScreen(Magick::Image& picture, void* destination)
{
    if (picture.columns() == 0 || picture.rows() == 0) return;
    // Without the transparency flag the fourth byte is 0xFF, as a 32-bit RGB
    // bitmap needs; the colours are the picture's own.
    if (picture.matte()) picture.matte(false);
    picture.write(0, 0, static_cast<unsigned int>(picture.columns()), static_cast<unsigned int>(picture.rows()),
                  "BGRA", Magick::CharPixel, destination);
}

} // namespace workspace
