#include "workspace/core/ScreenView.h"

#include "platform/core/RgbPicture.h"

#include <algorithm>
#include <stdexcept>
#include <string>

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

namespace {

// The outline of a zoomed mask whose rows `read_row(y, into)` gives, from
// the top one after the other; false once a pixel is not fully opaque.
template <class ReadRow>
bool TraceRows(std::size_t columns, std::size_t rows, bool matte, ScreenOutline& outline, ReadRow read_row)
{
    outline.points.clear();
    outline.columns = columns;
    outline.rows = rows;
    if (columns == 0 || rows == 0) return true;
    const bool filtered = columns >= 3 && rows >= 3;
    // Three rows at a time: the one traced and its neighbours (the border row repeated).
    std::vector<Magick::PixelPacket> window(columns * 3);
    Magick::PixelPacket* lines[3] = {window.data(), window.data() + columns, window.data() + 2 * columns};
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

} // namespace

bool TraceOutline(const Magick::Image& zoomed_mask, ScreenOutline& outline)
{
    const std::size_t columns = zoomed_mask.columns(), rows = zoomed_mask.rows();
    Magick::Image shared = zoomed_mask; // shares the pixels; the view only reads
    Magick::Pixels view(shared);
    return TraceRows(columns, rows, zoomed_mask.matte(), outline, [&](std::size_t y, Magick::PixelPacket* into) {
        const Magick::PixelPacket* source = view.getConst(0, static_cast<long>(y), columns, 1);
        if (!source) throw std::runtime_error("Cannot read the selection mask");
        std::copy(source, source + columns, into);
    });
}

ZoomBox ScaledSize(std::size_t columns, std::size_t rows, const Magick::Geometry& geometry)
{
    // The library's scale sizes its result from the geometry text this way.
    long x = 0, y = 0;
    unsigned long width = columns, height = rows;
    const std::string text = geometry;
    MagickLib::GetMagickGeometry(text.c_str(), &x, &y, &width, &height);
    return {width, height};
}

ScaledRows::ScaledRows(const Magick::Image& source, std::size_t columns, std::size_t rows)
    : source_(source), columns_(columns), rows_(rows)
{
    const std::size_t source_columns = source_.columns();
    view_ = std::make_unique<Magick::Pixels>(source_);
    x_vector_.resize(source_columns);
    y_vector_.resize(source_columns);
    y_weight_.resize(source_columns);
    if (source_.rows() != rows_) scanline_.resize(source_columns);
    scaled_.resize(columns_);
    y_scale_ = static_cast<double>(rows_) / static_cast<double>(source_.rows());
}

ScaledRows::~ScaledRows() = default;

void ScaledRows::ReadSourceRow()
{
    const std::size_t source_columns = source_.columns();
    const Magick::PixelPacket* p = view_->getConst(0, next_source_row_++, source_columns, 1);
    if (!p) throw std::runtime_error("Cannot read the picture");
    for (std::size_t x = 0; x < source_columns; ++x) {
        // A wholly transparent pixel brings no colour.
        if (p[x].opacity == MaxRGB) x_vector_[x] = {0, 0, 0, double(MaxRGB)};
        else x_vector_[x] = {double(p[x].red), double(p[x].green), double(p[x].blue), double(p[x].opacity)};
    }
}

void ScaledRows::Next(Magick::PixelPacket* into)
{
    // The library's scale, step for step and in its order of operations, so
    // that every sum rounds as it does there. A sum that came partly from
    // wholly transparent pixels (or whose weights add up to a hair below
    // one) is divided by the weight of the others.
    constexpr double kTop = MaxRGBDouble;
    const auto clamp = [&](double v) { return v > kTop ? kTop : v; };
    const auto counts = [&](double opacity) { return kTop > opacity; };
    const auto normalise = [](Sum& sum, double weight) {
        if (weight > 0.0 && weight < 1.0) {
            const double factor = 1.0 / weight;
            sum.red *= factor;
            sum.green *= factor;
            sum.blue *= factor;
        }
    };
    const std::size_t source_columns = source_.columns(), source_rows = source_.rows();
    if (columns_ == source_columns && rows_ == source_rows) {
        // At the picture's own size the library copies it as it is.
        const Magick::PixelPacket* p = view_->getConst(0, next_source_row_++, source_columns, 1);
        if (!p) throw std::runtime_error("Cannot read the picture");
        for (std::size_t x = 0; x < columns_; ++x) {
            into[x] = p[x];
            into[x].opacity = 0;
        }
        return;
    }
    const double row_scale = static_cast<double>(rows_) / static_cast<double>(source_rows);
    const Sum* scanline = x_vector_.data();
    if (rows_ == source_rows) {
        ReadSourceRow();
    } else {
        while (y_scale_ < y_span_) {
            if (next_row_ && rows_read_ < static_cast<long>(source_rows)) {
                ReadSourceRow();
                ++rows_read_;
            }
            for (std::size_t x = 0; x < source_columns; ++x) {
                const Sum& v = x_vector_[x];
                if (counts(v.opacity)) y_weight_[x] += y_scale_;
                y_vector_[x].red += y_scale_ * v.red;
                y_vector_[x].green += y_scale_ * v.green;
                y_vector_[x].blue += y_scale_ * v.blue;
                y_vector_[x].opacity += y_scale_ * v.opacity;
            }
            y_span_ -= y_scale_;
            y_scale_ = row_scale;
            next_row_ = true;
        }
        if (next_row_ && rows_read_ < static_cast<long>(source_rows)) {
            ReadSourceRow();
            ++rows_read_;
            next_row_ = false;
        }
        for (std::size_t x = 0; x < source_columns; ++x) {
            const Sum& v = x_vector_[x];
            double weight = y_weight_[x];
            if (counts(v.opacity)) weight += y_span_;
            Sum pixel{y_vector_[x].red + y_span_ * v.red, y_vector_[x].green + y_span_ * v.green,
                      y_vector_[x].blue + y_span_ * v.blue, y_vector_[x].opacity + y_span_ * v.opacity};
            normalise(pixel, weight);
            scanline_[x] = {clamp(pixel.red), clamp(pixel.green), clamp(pixel.blue), clamp(pixel.opacity)};
            y_vector_[x] = Sum();
            y_weight_[x] = 0.0;
        }
        scanline = scanline_.data();
        y_scale_ -= y_span_;
        if (y_scale_ <= 0) {
            y_scale_ = row_scale;
            next_row_ = true;
        }
        y_span_ = 1.0;
    }
    // Rounded as the library rounds: to the nearest, through a 32-bit integer
    // cut to 16 bits.
    const auto sample = [](double v) { return static_cast<Magick::Quantum>(static_cast<std::int32_t>(v + 0.5)); };
    const auto put = [&](std::size_t x, const Sum& t) {
        into[x].red = sample(t.red);
        into[x].green = sample(t.green);
        into[x].blue = sample(t.blue);
        into[x].opacity = 0;
    };
    if (columns_ == source_columns) {
        for (std::size_t x = 0; x < columns_; ++x) put(x, scanline[x]);
        return;
    }
    const double column_scale = static_cast<double>(columns_) / static_cast<double>(source_columns);
    Sum pixel;
    double weight = 0.0;
    bool next_column = false;
    double x_span = 1.0;
    const Sum* s = scanline;
    Sum* t = scaled_.data();
    // The column finished is divided by its weight as the next one starts.
    const auto advance = [&] {
        normalise(*t, weight);
        pixel = Sum();
        weight = 0.0;
        ++t;
    };
    for (std::size_t x = 0; x < source_columns; ++x) {
        double x_scale = column_scale;
        while (x_scale >= x_span) {
            if (next_column) advance();
            if (counts(s->opacity)) weight += x_span;
            x_scale -= x_span;
            next_column = true;
            pixel.red += x_span * s->red;
            pixel.green += x_span * s->green;
            pixel.blue += x_span * s->blue;
            pixel.opacity += x_span * s->opacity;
            x_span = 1.0;
            *t = {clamp(pixel.red), clamp(pixel.green), clamp(pixel.blue), clamp(pixel.opacity)};
        }
        if (x_scale > 0.0) {
            if (next_column) {
                advance();
                next_column = false;
            }
            if (counts(s->opacity)) weight += x_scale;
            pixel.opacity += x_scale * s->opacity;
            x_span -= x_scale;
            pixel.red += x_scale * s->red;
            pixel.green += x_scale * s->green;
            pixel.blue += x_scale * s->blue;
        }
        ++s;
    }
    if (x_span > 0.0) {
        --s;
        pixel.red += x_span * s->red;
        pixel.green += x_span * s->green;
        pixel.blue += x_span * s->blue;
        pixel.opacity += x_span * s->opacity;
    }
    if (!next_column && static_cast<std::size_t>(t - scaled_.data()) < columns_)
        *t = {clamp(pixel.red), clamp(pixel.green), clamp(pixel.blue), clamp(pixel.opacity)};
    for (std::size_t x = 0; x < columns_; ++x) put(x, scaled_[x]);
}

bool ExportScaledForScreen(const Magick::Image& picture, std::size_t columns, std::size_t rows,
                           std::uint32_t* destination)
{
    if (picture.colorSpace() != Magick::RGBColorspace) return false;
    if (columns == 0 || rows == 0 || picture.columns() == 0 || picture.rows() == 0) return true;
    ScaledRows scaled(picture, columns, rows);
    std::vector<Magick::PixelPacket> row(columns);
    for (std::size_t y = 0; y < rows; ++y) {
        scaled.Next(row.data());
        std::uint32_t* out = destination + y * columns;
        for (std::size_t x = 0; x < columns; ++x) out[x] = ScreenPixel(row[x].red, row[x].green, row[x].blue);
    }
    return true;
}

bool TraceScaledOutline(const Magick::Image& mask, std::size_t columns, std::size_t rows, ScreenOutline& outline)
{
    if (mask.matte()) return false;
    ScaledRows scaled(mask, columns, rows);
    return TraceRows(columns, rows, false, outline, [&](std::size_t, Magick::PixelPacket* into) { scaled.Next(into); });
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
