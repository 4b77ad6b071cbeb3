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
    const std::size_t source_columns = source_.columns(), source_rows = source_.rows();
    view_ = std::make_unique<Magick::Pixels>(source_);
    // Which samples the source has, in one pass over it.
    bool opacity = false, red_alone = true;
    for (std::size_t y = 0; y < source_rows && !opacity; ++y) {
        const Magick::PixelPacket* p = view_->getConst(0, static_cast<long>(y), source_columns, 1);
        if (!p) throw std::runtime_error("Cannot read the picture");
        for (std::size_t x = 0; x < source_columns; ++x) {
            opacity = opacity || p[x].opacity != 0;
            red_alone = red_alone && p[x].green == p[x].red && p[x].blue == 0;
        }
    }
    samples_ = opacity ? Samples::All : red_alone ? Samples::Red : Samples::Colours;
    const int used = samples_ == Samples::All ? 4 : samples_ == Samples::Colours ? 3 : 1;
    // Opacity is the fourth sample; red alone needs one.
    for (int k = 0; k < 4; ++k) {
        const bool kept = k < used;
        x_vector_[k].assign(kept ? source_columns : 0, 0.0);
        y_vector_[k].assign(kept ? source_columns : 0, 0.0);
        if (source_rows != rows_) scanline_[k].assign(kept ? source_columns : 0, 0.0);
        scaled_[k].assign(kept ? columns_ : 0, 0.0);
    }
    if (opacity) y_weight_.assign(source_columns, 0.0);
    y_scale_ = static_cast<double>(rows_) / static_cast<double>(source_rows);
}

ScaledRows::~ScaledRows() = default;

template <int kColours, bool kOpacity>
void ScaledRows::ReadSourceRow()
{
    const std::size_t source_columns = source_.columns();
    const Magick::PixelPacket* p = view_->getConst(0, next_source_row_++, source_columns, 1);
    if (!p) throw std::runtime_error("Cannot read the picture");
    for (std::size_t x = 0; x < source_columns; ++x) {
        // A wholly transparent pixel brings no colour.
        const bool clear = kOpacity && p[x].opacity == MaxRGB;
        x_vector_[0][x] = clear ? 0.0 : double(p[x].red);
        if constexpr (kColours > 1) {
            x_vector_[1][x] = clear ? 0.0 : double(p[x].green);
            x_vector_[2][x] = clear ? 0.0 : double(p[x].blue);
        }
        if constexpr (kOpacity) x_vector_[3][x] = double(p[x].opacity);
    }
}

void ScaledRows::Next(Magick::PixelPacket* into)
{
    const std::size_t source_columns = source_.columns(), source_rows = source_.rows();
    if (columns_ == source_columns && rows_ == source_rows) {
        // At the picture's own size the library copies it as it is.
        const Magick::PixelPacket* p = view_->getConst(0, next_source_row_++, source_columns, 1);
        if (!p) throw std::runtime_error("Cannot read the picture");
        const bool opacity = samples_ == Samples::All;
        for (std::size_t x = 0; x < columns_; ++x) {
            into[x] = p[x];
            if (!opacity) into[x].opacity = 0;
        }
        return;
    }
    switch (samples_) {
    case Samples::All: NextRow<3, true>(into); break;
    case Samples::Colours: NextRow<3, false>(into); break;
    case Samples::Red: NextRow<1, false>(into); break;
    }
}

template <int kColours, bool kOpacity>
void ScaledRows::NextRow(Magick::PixelPacket* into)
{
    // The library's scale, step for step and in its order of operations, so
    // that every sum rounds as it does there. A sum that came partly from
    // wholly transparent pixels (or whose weights add up to a hair below
    // one) is divided by the weight of the others.
    constexpr int kSums = kOpacity ? 4 : kColours; // opacity is the fourth
    constexpr double kTop = MaxRGBDouble;
    const auto clamp = [](double v) { return v > kTop ? kTop : v; };
    const auto factor_of = [](double weight) { return weight > 0.0 && weight < 1.0 ? 1.0 / weight : 0.0; };
    const std::size_t source_columns = source_.columns(), source_rows = source_.rows();
    const double row_scale = static_cast<double>(rows_) / static_cast<double>(source_rows);
    const std::vector<double>* line = x_vector_;
    if (rows_ == source_rows) {
        ReadSourceRow<kColours, kOpacity>();
    } else {
        while (y_scale_ < y_span_) {
            if (next_row_ && rows_read_ < static_cast<long>(source_rows)) {
                ReadSourceRow<kColours, kOpacity>();
                ++rows_read_;
            }
            if constexpr (kOpacity) {
                for (std::size_t x = 0; x < source_columns; ++x)
                    if (kTop > x_vector_[3][x]) y_weight_[x] += y_scale_;
            } else {
                uniform_weight_ += y_scale_;
            }
            for (int k = 0; k < kSums; ++k) {
                double* sums = y_vector_[k].data();
                const double* values = x_vector_[k].data();
                for (std::size_t x = 0; x < source_columns; ++x) sums[x] += y_scale_ * values[x];
            }
            y_span_ -= y_scale_;
            y_scale_ = row_scale;
            next_row_ = true;
        }
        if (next_row_ && rows_read_ < static_cast<long>(source_rows)) {
            ReadSourceRow<kColours, kOpacity>();
            ++rows_read_;
            next_row_ = false;
        }
        const double uniform_factor = factor_of(uniform_weight_ + y_span_);
        for (std::size_t x = 0; x < source_columns; ++x) {
            double factor = uniform_factor;
            if constexpr (kOpacity) {
                double weight = y_weight_[x];
                if (kTop > x_vector_[3][x]) weight += y_span_;
                factor = factor_of(weight);
                y_weight_[x] = 0.0;
            }
            for (int k = 0; k < kSums; ++k) {
                double v = y_vector_[k][x] + y_span_ * x_vector_[k][x];
                if (k < 3 && factor != 0.0) v *= factor;
                scanline_[k][x] = clamp(v);
                y_vector_[k][x] = 0.0;
            }
        }
        uniform_weight_ = 0.0;
        line = scanline_;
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
    const auto put = [&](const std::vector<double>* from, std::size_t x) {
        into[x].red = sample(from[0][x]);
        if constexpr (kColours > 1) {
            into[x].green = sample(from[1][x]);
            into[x].blue = sample(from[2][x]);
        } else {
            into[x].green = into[x].red;
            into[x].blue = 0;
        }
        into[x].opacity = kOpacity ? sample(from[3][x]) : 0;
    };
    if (columns_ == source_columns) {
        for (std::size_t x = 0; x < columns_; ++x) put(line, x);
        return;
    }
    const double column_scale = static_cast<double>(columns_) / static_cast<double>(source_columns);
    double pixel[4] = {0, 0, 0, 0};
    double weight = 0.0;
    bool next_column = false;
    double x_span = 1.0;
    std::size_t t = 0;
    // The column finished is divided by its weight as the next one starts.
    const auto advance = [&] {
        const double factor = factor_of(weight);
        if (factor != 0.0)
            for (int k = 0; k < kColours; ++k) scaled_[k][t] *= factor;
        for (double& v : pixel) v = 0.0;
        weight = 0.0;
        ++t;
    };
    const auto store = [&] {
        for (int k = 0; k < kSums; ++k) scaled_[k][t] = clamp(pixel[k]);
    };
    const auto counts = [&](std::size_t x) {
        if constexpr (kOpacity) return kTop > line[3][x];
        else return true;
    };
    for (std::size_t x = 0; x < source_columns; ++x) {
        double x_scale = column_scale;
        while (x_scale >= x_span) {
            if (next_column) advance();
            if (counts(x)) weight += x_span;
            x_scale -= x_span;
            next_column = true;
            for (int k = 0; k < kSums; ++k) pixel[k] += x_span * line[k][x];
            x_span = 1.0;
            store();
        }
        if (x_scale > 0.0) {
            if (next_column) {
                advance();
                next_column = false;
            }
            if (counts(x)) weight += x_scale;
            x_span -= x_scale;
            for (int k = 0; k < kSums; ++k) pixel[k] += x_scale * line[k][x];
        }
    }
    if (x_span > 0.0)
        for (int k = 0; k < kSums; ++k) pixel[k] += x_span * line[k][source_columns - 1];
    if (!next_column && t < columns_) store();
    for (std::size_t x = 0; x < columns_; ++x) put(scaled_, x);
}

namespace {

// Marks the pixel at `index` of a view `columns` wide as wholly transparent.
void MarkClear(ClearPixels& clear, std::size_t columns, std::size_t pixels, std::size_t index)
{
    if (clear.clear.empty()) clear.clear.assign(pixels, false);
    clear.columns = columns;
    clear.clear[index] = true;
}

// The screen shows a wholly transparent pixel black.
constexpr std::uint32_t kClearPixel = 0xFF000000u;

} // namespace

bool ExportScaledForScreen(const Magick::Image& picture, std::size_t columns, std::size_t rows,
                           std::uint32_t* destination, ClearPixels& clear)
{
    if (picture.colorSpace() != Magick::RGBColorspace) return false;
    clear = ClearPixels{columns, {}};
    if (columns == 0 || rows == 0 || picture.columns() == 0 || picture.rows() == 0) return true;
    const bool matte = picture.matte();
    ScaledRows scaled(picture, columns, rows);
    std::vector<Magick::PixelPacket> row(columns);
    for (std::size_t y = 0; y < rows; ++y) {
        scaled.Next(row.data());
        std::uint32_t* out = destination + y * columns;
        for (std::size_t x = 0; x < columns; ++x) {
            if (matte && row[x].opacity == MaxRGB) {
                out[x] = kClearPixel;
                MarkClear(clear, columns, columns * rows, y * columns + x);
            } else {
                out[x] = ScreenPixel(row[x].red, row[x].green, row[x].blue);
            }
        }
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

void ExportPictureForScreen(const Magick::Image& zoomed_picture, std::uint32_t* destination, ClearPixels& clear)
{
    const std::size_t columns = zoomed_picture.columns(), rows = zoomed_picture.rows();
    clear = ClearPixels{columns, {}};
    if (columns == 0 || rows == 0) return;
    // A copy shares the pixels; only an ink picture is converted, in its own copy.
    Magick::Image rgb = platform::RgbCopy(zoomed_picture);
    rgb.write(0, 0, static_cast<unsigned int>(columns), static_cast<unsigned int>(rows), "BGRA", Magick::CharPixel,
              destination);
    if (!rgb.matte()) return;
    // A picture with transparency shows its colours opaque, except where it
    // is wholly transparent: there the library's composition leaves black.
    // The 8-bit export cannot tell those pixels from nearly transparent
    // ones, so their opacity is read from the rows.
    Magick::Pixels view(rgb);
    for (std::size_t y = 0; y < rows; ++y) {
        const Magick::PixelPacket* p = view.getConst(0, static_cast<long>(y), columns, 1);
        if (!p) throw std::runtime_error("Cannot read the picture");
        std::uint32_t* out = destination + y * columns;
        for (std::size_t x = 0; x < columns; ++x) {
            if (p[x].opacity == MaxRGB) {
                out[x] = kClearPixel;
                MarkClear(clear, columns, columns * rows, y * columns + x);
            } else {
                out[x] |= 0xFF000000u;
            }
        }
    }
}

namespace {

// Calls visit(index of the point, bitmap pixel) for each point of the
// outline shifted by (dx, dy) that lies inside the bitmap.
template <class Visit>
void ForEachShownPoint(std::uint32_t* bitmap, std::size_t columns, std::size_t rows, std::size_t stride,
                       const ScreenOutline& outline, int dx, int dy, const ClearPixels& clear, Visit visit)
{
    const std::size_t count = outline.points.size();
    for (std::size_t i = 0; i < count; ++i) {
        const OutlinePoint& p = outline.points[i];
        const std::int64_t x = static_cast<std::int64_t>(p.x) + dx, y = static_cast<std::int64_t>(p.y) + dy;
        if (x < 0 || y < 0 || x >= static_cast<std::int64_t>(columns) || y >= static_cast<std::int64_t>(rows)) continue;
        const auto column = static_cast<std::size_t>(x), row = static_cast<std::size_t>(y);
        // Over a wholly transparent pixel the outline shows black too.
        if (clear.At(column, row)) continue;
        visit(i, bitmap[row * stride + column]);
    }
}

} // namespace

void DrawOutline(std::uint32_t* bitmap, std::size_t columns, std::size_t rows, std::size_t stride,
                 const ScreenOutline& outline, int dx, int dy, const ClearPixels& clear, std::uint32_t* saved)
{
    ForEachShownPoint(bitmap, columns, rows, stride, outline, dx, dy, clear, [&](std::size_t i, std::uint32_t& pixel) {
        saved[i] = pixel;
        pixel = outline.points[i].pixel;
    });
}

void RestoreUnderOutline(std::uint32_t* bitmap, std::size_t columns, std::size_t rows, std::size_t stride,
                         const ScreenOutline& outline, int dx, int dy, const ClearPixels& clear,
                         const std::uint32_t* saved)
{
    ForEachShownPoint(bitmap, columns, rows, stride, outline, dx, dy, clear,
                      [&](std::size_t i, std::uint32_t& pixel) { pixel = saved[i]; });
}

} // namespace workspace
