#include "workspace/core/ViewCache.h"

#include "workspace/core/ResourcePolicy.h"

#include <new>
#include <utility>

namespace workspace {

// ---- Plain bitmap ----

std::uint32_t* PlainBitmap::Prepare(std::size_t columns_wanted, std::size_t rows_wanted)
{
    next_.assign(columns_wanted * rows_wanted, 0);
    next_columns_ = columns_wanted;
    next_rows_ = rows_wanted;
    return next_.data();
}

void PlainBitmap::Show()
{
    pixels.swap(next_);
    next_.clear();
    columns = next_columns_;
    rows = next_rows_;
}

std::uint32_t* PlainBitmap::Writable(std::size_t& stride)
{
    stride = columns;
    return pixels.data();
}

void BlitToCanvas(Magick::Image& picture, ScreenBitmap& bitmap)
{
    if (picture.columns() == 0 || picture.rows() == 0) return;
    ExportForScreen(picture, bitmap.Prepare(picture.columns(), picture.rows()));
    bitmap.Show();
}

// ---- The view ----

ZoomBox ViewCache::SizeAt(const Magick::Image& picture, float zoom)
{
    if (picture.columns() == 0 || picture.rows() == 0) return {};
    const Magick::Geometry box = ZoomGeometry(ZoomedBox(picture.columns(), picture.rows(), zoom));
    const ZoomBox size = ScaledSize(picture.columns(), picture.rows(), box);
    const ImagingLimits limits = CurrentImagingLimits();
    const auto over = [](std::uint64_t value, std::int64_t limit) {
        return limit >= 0 && value > static_cast<std::uint64_t>(limit);
    };
    if (over(size.columns, limits.width) || over(size.rows, limits.height) ||
        over(size.columns * size.rows, limits.pixels))
        throw std::bad_alloc();
    return size;
}

Magick::Image ViewCache::ZoomedCopy(const Magick::Image& picture, float zoom)
{
    if (picture.columns() == 0 || picture.rows() == 0) return Magick::Image();
    Magick::Image copy = picture;
    copy.scale(ZoomGeometry(ZoomedBox(picture.columns(), picture.rows(), zoom)));
    RequireReadablePixels(copy);
    return copy;
}

void ViewCache::ZoomPicture(const Magick::Image& picture, float zoom)
{
    // A refresh after a change of the mask alone finds the picture it was
    // zoomed from: the zoomed copy and the export stay.
    const bool unchanged = size_.columns > 0 && zoomed_at_ == zoom && picture.columns() > 0 &&
                           zoomed_from_.constImage() == picture.constImage();
    if (!unchanged) SetZoomed(picture, zoom, SizeAt(picture, zoom));
}

void ViewCache::SetZoomed(const Magick::Image& picture, float zoom, const ZoomBox& size)
{
    zoomed = Magick::Image();
    zoomed_from_ = picture;
    zoomed_at_ = zoom;
    size_ = size;
    stale_ = true;
}

const Magick::Image& ViewCache::Zoomed(const Magick::Image& picture, float zoom)
{
    if (zoomed.columns() == 0 && picture.columns() > 0 && picture.rows() > 0) {
        zoomed = ZoomedCopy(picture, zoom);
        ++rebuilds_.zoomed_copies;
    }
    return zoomed;
}

void ViewCache::TraceSelection(const Magick::Image& mask, const Magick::Image& picture, float zoom)
{
    if (mask.columns() == 0 || mask.rows() == 0 || MaskAllBlack(mask)) {
        // Nothing shows: no outline at any zoom.
        overlay = Magick::Image();
        outline_ = std::make_shared<const ScreenOutline>();
        return;
    }
    const Magick::Geometry geometry = ZoomGeometry(ZoomedBox(picture.columns(), picture.rows(), zoom));
    const ZoomBox size = ScaledSize(mask.columns(), mask.rows(), geometry);
    // At its own size the mask is traced as it is; otherwise its scaled rows
    // are traced as they are made, without a picture of them.
    auto traced = std::make_shared<ScreenOutline>();
    const bool own_size = size.columns == mask.columns() && size.rows == mask.rows();
    if (own_size ? TraceOutline(mask, *traced) : TraceScaledOutline(mask, size.columns, size.rows, *traced)) {
        // The outline lives in 8 bits; no picture of it is kept, nor a second
        // hold on the mask that would make its next change copy it.
        overlay = Magick::Image();
        outline_ = std::move(traced);
        ++rebuilds_.traced_outlines;
    } else {
        BuildOutline(overlay, scratch, mask, geometry);
        outline_.reset();
        ++rebuilds_.library_outlines;
    }
}

void ViewCache::ShowRawMask(const Magick::Image& mask)
{
    overlay = mask;
    outline_.reset();
}

void ViewCache::Render(const Magick::Image& picture, float zoom, int dx, int dy, ScreenBitmap& bitmap)
{
    if (!outline_) {
        // The library's outline (or the raw mask right after a reset): composed by the library.
        ComposeView(scratch, Zoomed(picture, zoom), overlay, dx, dy);
        ++rebuilds_.compositions;
        BlitToCanvas(scratch, bitmap);
        bitmap_from_screen_ = false;
        drawn_.reset();
        under_.clear();
        return;
    }
    const std::size_t columns = size_.columns, rows = size_.rows;
    if (columns == 0 || rows == 0) return;
    if (stale_ || !bitmap_from_screen_) {
        std::uint32_t* pixels = bitmap.Prepare(columns, rows);
        // Scaled a row at a time straight into the bitmap; at the picture's
        // own size, or for a picture of inks, from the picture itself.
        ClearPixels clear;
        if (columns == picture.columns() && rows == picture.rows())
            ExportPictureForScreen(picture, pixels, clear);
        else if (!ExportScaledForScreen(picture, columns, rows, pixels, clear))
            ExportPictureForScreen(Zoomed(picture, zoom), pixels, clear);
        bitmap.Show();
        clear_ = std::move(clear);
        ++rebuilds_.exports;
        stale_ = false;
        bitmap_from_screen_ = true;
        drawn_.reset();
        under_.clear();
    }
    if (drawn_ != outline_ || drawn_dx_ != dx || drawn_dy_ != dy) {
        // Only the outline's pixels change: the old ones get the export's
        // pixels back, then the new ones go on.
        std::vector<std::uint32_t> covered(outline_->points.size());
        std::size_t stride = 0;
        std::uint32_t* bits = bitmap.Writable(stride);
        if (drawn_)
            RestoreUnderOutline(bits, columns, rows, stride, *drawn_, drawn_dx_, drawn_dy_, clear_, under_.data());
        DrawOutline(bits, columns, rows, stride, *outline_, dx, dy, clear_, covered.data());
        under_.swap(covered);
        drawn_ = outline_;
        drawn_dx_ = dx;
        drawn_dy_ = dy;
        ++rebuilds_.outline_draws;
    }
}

std::uint64_t ViewCache::Bytes() const
{
    // The outline's pixels, and the one still drawn until the next render.
    std::uint64_t bytes = 0;
    if (outline_) bytes += outline_->Bytes();
    if (drawn_ && drawn_ != outline_) bytes += drawn_->Bytes();
    return bytes + static_cast<std::uint64_t>(under_.capacity()) * sizeof(std::uint32_t) + clear_.Bytes();
}

ViewCache::Kept ViewCache::Keep() const
{
    return {zoomed, overlay, zoomed_from_, zoomed_at_, size_, outline_, stale_};
}

void ViewCache::Restore(const Kept& kept)
{
    zoomed = kept.zoomed;
    overlay = kept.overlay;
    zoomed_from_ = kept.zoomed_from;
    zoomed_at_ = kept.zoomed_at;
    size_ = kept.size;
    outline_ = kept.outline;
    stale_ = kept.stale;
}

} // namespace workspace
