#pragma once
// What an image window keeps to show its picture and selection: the view's
// size at the zoom, the zoomed copy where the library needs one, the zoomed
// picture's 8-bit export, the selection's outline and the export's pixels
// under it, drawn into a 32-bit screen bitmap at a shift. Each part is made
// again only when what it was made from changed: the export when the picture
// or the zoom did, the outline's pixels when the outline or its shift did.
// Where the outline cannot be traced in 8 bits (a mask with transparency),
// the library composes the whole view as it always may.
#include "workspace/core/ImageDocument.h"
#include "workspace/core/ScreenView.h"

#include <Magick++.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace workspace {

// Where the view's pixels live: 32 bits a pixel (blue, green, red, 0xFF in
// memory order), top row first.
class ScreenBitmap {
public:
    virtual ~ScreenBitmap() = default;
    // A new bitmap of columns x rows, rows of exactly `columns` pixels, not
    // shown until Show. Throws std::bad_alloc when it cannot be made.
    virtual std::uint32_t* Prepare(std::size_t columns, std::size_t rows) = 0;
    // The prepared bitmap replaces the one shown.
    virtual void Show() = 0;
    // The pixels of the bitmap shown, its own (copied first when another
    // holder shares them), `stride` pixels a row. Throws std::bad_alloc.
    virtual std::uint32_t* Writable(std::size_t& stride) = 0;
};

// A screen bitmap in plain memory.
class PlainBitmap final : public ScreenBitmap {
public:
    std::uint32_t* Prepare(std::size_t columns, std::size_t rows) override;
    void Show() override;
    std::uint32_t* Writable(std::size_t& stride) override;

    std::size_t columns = 0, rows = 0;
    std::vector<std::uint32_t> pixels; // the bitmap shown

private:
    std::size_t next_columns_ = 0, next_rows_ = 0;
    std::vector<std::uint32_t> next_;
};

// Exports the picture once into a new bitmap, then shows it; nothing for an
// empty picture. The picture loses its transparency flag.
void BlitToCanvas(Magick::Image& picture, ScreenBitmap& bitmap);

// How often each part of a view was made.
struct ViewRebuilds {
    int zoomed_copies = 0;    // the zoomed copy at 16 bits
    int exports = 0;          // the zoomed picture's 8-bit export
    int traced_outlines = 0;  // outlines traced in 8 bits
    int library_outlines = 0; // outlines the library built
    int compositions = 0;     // views the library composed
    int outline_draws = 0;    // the outline drawn anew over the export
};

class ViewCache {
public:
    // The zoomed copy, made when first needed: only the library's
    // composition and pictures of inks use it.
    Magick::Image zoomed;
    // The library's outline; the raw mask right after ShowRawMask. Empty
    // while the outline is traced in 8 bits.
    Magick::Image overlay;
    // Working picture: the composed view, the zoomed mask while the
    // library's outline is built; its content has no meaning between calls.
    Magick::Image scratch;

    // The view's size at `zoom`: the library's scale of the picture. Throws
    // std::bad_alloc when the library could not hold a picture of that size,
    // as the zoomed copy would then be refused.
    static ZoomBox SizeAt(const Magick::Image& picture, float zoom);
    // The picture scaled for `zoom`, its pixels readable; empty when the
    // picture is. Throws std::bad_alloc when the copy cannot be made.
    static Magick::Image ZoomedCopy(const Magick::Image& picture, float zoom);

    // The view of `picture` at `zoom`: kept when it was made from the same
    // picture (sharing its pixels) at the same zoom, else made again at the
    // next render. Holding the picture makes any change to it give the
    // window's picture pixels of its own, so sharing them means unchanged.
    void ZoomPicture(const Magick::Image& picture, float zoom);
    // The same for a new zoom whose size is known: always made again.
    void SetZoomed(const Magick::Image& picture, float zoom, const ZoomBox& size);
    const ZoomBox& Size() const { return size_; }

    // The zoomed copy, made now when it is missing.
    const Magick::Image& Zoomed(const Magick::Image& picture, float zoom);

    // The selection's outline at the zoomed size: traced in 8 bits where it
    // can be, else built by the library into `overlay`; none for a mask
    // without a selected or blended pixel.
    void TraceSelection(const Magick::Image& mask, const Magick::Image& picture, float zoom);
    // Right after a reset of the mask: the library composes with the mask
    // itself until the next outline.
    void ShowRawMask(const Magick::Image& mask);

    // The view with the outline shifted by (dx, dy) screen pixels, into
    // `bitmap`: only what changed since the last render is made again.
    // Throws std::bad_alloc when a bitmap cannot be made; the bitmap shown
    // stays as it was then.
    void Render(const Magick::Image& picture, float zoom, int dx, int dy, ScreenBitmap& bitmap);

    // What the outlines, the pixels under them and the map of wholly
    // transparent pixels hold.
    std::uint64_t Bytes() const;
    const ViewRebuilds& Rebuilds() const { return rebuilds_; }

    // What a change of zoom puts back when it fails.
    struct Kept {
        Magick::Image zoomed, overlay, zoomed_from;
        float zoomed_at = 0.0f;
        ZoomBox size;
        std::shared_ptr<const ScreenOutline> outline;
        bool stale = true;
    };
    Kept Keep() const;
    void Restore(const Kept& kept);

private:
    // The picture and zoom the view (its size, its export and the zoomed
    // copy once made) was made from.
    Magick::Image zoomed_from_;
    float zoomed_at_ = 0.0f;
    ZoomBox size_;
    // The zoomed picture changed since the export was made.
    bool stale_ = true;
    // The bitmap holds the zoomed picture's export as it is now.
    bool bitmap_from_screen_ = false;
    // The outline traced; null while `overlay` is the library's outline (or
    // the raw mask). A new view has none, as its empty `overlay` shows none.
    std::shared_ptr<const ScreenOutline> outline_ = std::make_shared<const ScreenOutline>();
    // What the bitmap shows over the export: that outline at that shift,
    // and the export's pixels under its points.
    std::shared_ptr<const ScreenOutline> drawn_;
    int drawn_dx_ = 0, drawn_dy_ = 0;
    std::vector<std::uint32_t> under_;
    // The export's wholly transparent pixels, which stay black under the outline.
    ClearPixels clear_;
    ViewRebuilds rebuilds_;
};

} // namespace workspace
