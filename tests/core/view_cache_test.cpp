// The view a window keeps: after each kind of change (the outline moved, the
// selection, the picture, the zoom, a mask the library must compose) its
// bitmap is the library's composition of the same picture and mask, and only
// the parts made from what changed are made again.
#include "support/RandomPicture.h"
#include "workspace/core/ImageDocument.h"
#include "workspace/core/ScreenView.h"
#include "workspace/core/ViewCache.h"

#include <gtest/gtest.h>

#include <Magick++.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace workspace;

namespace {

using Pixels = std::vector<std::uint32_t>;

// The library's view: the zoomed picture with the outline composited over
// it at (dx, dy), exported.
Pixels LibraryView(const Magick::Image& picture, const Magick::Image& mask, float zoom, int dx, int dy)
{
    const Magick::Geometry zoomed = ZoomGeometry(ZoomedBox(picture.columns(), picture.rows(), zoom));
    Magick::Image display = picture;
    display.scale(zoomed);
    Magick::Image outline, work, view;
    BuildOutline(outline, work, mask, zoomed);
    ComposeView(view, display, outline, dx, dy);
    Pixels pixels(view.columns() * view.rows());
    ExportForScreen(view, pixels.data());
    return pixels;
}

// A window's view: its picture, mask and zoom, refreshed and rendered in the
// window's order of steps.
struct Window {
    Magick::Image picture;
    Magick::Image mask;
    float zoom = 1.0f;
    ViewCache view;
    PlainBitmap bitmap;

    void Refresh()
    {
        view.ZoomPicture(picture, zoom);
        view.TraceSelection(mask, picture, zoom);
        view.Render(picture, zoom, 0, 0, bitmap);
    }
    void Zoom(float to)
    {
        zoom = to;
        view.SetZoomed(picture, zoom, ViewCache::SizeAt(picture, zoom));
        view.TraceSelection(mask, picture, zoom);
        view.Render(picture, zoom, 0, 0, bitmap);
    }
};

std::string Difference(const Window& w, int dx, int dy)
{
    const Pixels expected = LibraryView(w.picture, w.mask, w.zoom, dx, dy);
    if (w.bitmap.pixels.size() != expected.size()) return "sizes differ";
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (w.bitmap.pixels[i] != expected[i])
            return "pixel (" + std::to_string(i % w.bitmap.columns) + ", " + std::to_string(i / w.bitmap.columns) +
                   ") differs";
    return {};
}

// What was made again since `before`: zoomed copies, exports, traced
// outlines, library outlines, compositions, outline draws.
std::vector<int> MadeSince(const ViewRebuilds& before, const ViewRebuilds& now)
{
    return {now.zoomed_copies - before.zoomed_copies,       now.exports - before.exports,
            now.traced_outlines - before.traced_outlines,   now.library_outlines - before.library_outlines,
            now.compositions - before.compositions,         now.outline_draws - before.outline_draws};
}

struct Change {
    const char* name;
    std::function<void(Window&)> run;
    int dx, dy; // the shift it leaves the outline at
    std::vector<int> made; // for a picture in red, green and blue
    int ink_copies;        // zoomed copies made instead for a shrunk picture of inks
};

} // namespace

// One window through a sequence of changes, at a zoom that scales the
// picture in 8 bits, at its own size, and for a picture of inks.
TEST(ViewCache, EachChangeGivesTheLibrarysViewAndMakesOnlyWhatChanged)
{
    const Change changes[] = {
        {"the same view again", [](Window& w) { w.view.Render(w.picture, w.zoom, 0, 0, w.bitmap); }, 0, 0,
         {0, 0, 0, 0, 0, 0}, 0},
        {"the outline dragged", [](Window& w) { w.view.Render(w.picture, w.zoom, 3, -2, w.bitmap); }, 3, -2,
         {0, 0, 0, 0, 0, 1}, 0},
        {"dragged further", [](Window& w) { w.view.Render(w.picture, w.zoom, -4, 5, w.bitmap); }, -4, 5,
         {0, 0, 0, 0, 0, 1}, 0},
        {"dropped back", [](Window& w) { w.view.Render(w.picture, w.zoom, 0, 0, w.bitmap); }, 0, 0,
         {0, 0, 0, 0, 0, 1}, 0},
        {"a shape added to the selection",
         [](Window& w) {
             w.mask.draw(Magick::DrawableEllipse(20, 12, 9, 6, 0, 360));
             w.Refresh();
         },
         0, 0, {0, 0, 1, 0, 0, 1}, 0},
        {"the selection cleared",
         [](Window& w) {
             w.mask.erase();
             w.Refresh();
         },
         0, 0, {0, 0, 0, 0, 0, 1}, 0},
        {"a new selection",
         [](Window& w) {
             w.mask.draw(Magick::DrawableRectangle(3, 4, 17, 15));
             w.Refresh();
         },
         0, 0, {0, 0, 1, 0, 0, 1}, 0},
        {"the picture changed",
         [](Window& w) {
             w.picture.negate();
             w.Refresh();
         },
         0, 0, {0, 1, 1, 0, 0, 1}, 1},
        {"a refresh with nothing changed", [](Window& w) { w.Refresh(); }, 0, 0, {0, 0, 1, 0, 0, 1}, 0},
        {"a mask with transparency",
         [](Window& w) {
             w.mask.matte(true);
             w.mask.pixelColor(6, 6, Magick::Color(65535, 65535, 0, 30000));
             w.Refresh();
         },
         0, 0, {1, 0, 0, 1, 1, 0}, 0},
        {"dragged, composed by the library", [](Window& w) { w.view.Render(w.picture, w.zoom, 2, 1, w.bitmap); },
         2, 1, {0, 0, 0, 0, 1, 0}, 0},
        {"an opaque mask again",
         [](Window& w) {
             w.mask.matte(false);
             w.Refresh();
         },
         0, 0, {0, 1, 1, 0, 0, 1}, 0},
    };
    Magick::Image inks = testing_support::RandomBytesPicture(41, 27, 3);
    inks.colorSpace(Magick::CMYKColorspace);
    // Wholly transparent pixels show black, under the outline too.
    Magick::Image holes = testing_support::RandomBytesPicture(41, 27, 6);
    holes.matte(true);
    for (int x = 4; x < 36; x += 3)
        for (int y = 2; y < 25; y += 2) holes.pixelColor(x, y, Magick::Color(60000, 2000, 30000, MaxRGB));
    struct Start {
        const char* name;
        Magick::Image picture;
        float zoom;
    } starts[] = {{"zoomed", testing_support::RandomBytesPicture(41, 27, 1), 1.44f},
                  {"at its own size", testing_support::RandomBytesPicture(41, 27, 2), 1.0f},
                  {"shrunk inks", inks, 0.6944444f},
                  {"with holes, zoomed", holes, 1.44f},
                  {"with holes, at its own size", holes, 1.0f}};
    for (const Start& start : starts) {
        Window w;
        w.picture = start.picture;
        w.zoom = start.zoom;
        // An opaque mask, traced in 8 bits, also over a picture with holes.
        ResetMask(w.mask, testing_support::RandomBytesPicture(41, 27, 7));
        w.mask.draw(Magick::DrawableRectangle(8, 6, 30, 20));
        w.Refresh();
        // A picture of inks is scaled by the library, once for its zoom.
        const bool inks_scaled = start.picture.colorSpace() == Magick::CMYKColorspace && start.zoom != 1.0f;
        EXPECT_EQ(MadeSince({}, w.view.Rebuilds()), (std::vector<int>{inks_scaled, 1, 1, 0, 0, 1})) << start.name;
        EXPECT_EQ(Difference(w, 0, 0), "") << start.name;
        for (const Change& change : changes) {
            const ViewRebuilds before = w.view.Rebuilds();
            change.run(w);
            // The library composes from the zoomed copy, made once while
            // the picture and the zoom stay; a shrunk picture of inks has
            // one from its export already.
            std::vector<int> made = change.made;
            if (inks_scaled) made[0] = change.ink_copies;
            EXPECT_EQ(MadeSince(before, w.view.Rebuilds()), made) << start.name << ", " << change.name;
            EXPECT_EQ(Difference(w, change.dx, change.dy), "") << start.name << ", " << change.name;
        }
    }
}

// A new zoom makes the view again; the old zoom again finds nothing kept.
TEST(ViewCache, AZoomMakesTheViewAgainAndSizesItAsTheLibraryScales)
{
    Window w;
    w.picture = testing_support::RandomBytesPicture(37, 23, 8);
    ResetMask(w.mask, w.picture);
    w.mask.draw(Magick::DrawableEllipse(18, 11, 10, 7, 0, 360));
    w.Refresh();
    for (const float zoom : {0.5f, 1.2f, 3.0f, 1.0f, 1.2f}) {
        const ViewRebuilds before = w.view.Rebuilds();
        w.Zoom(zoom);
        EXPECT_EQ(MadeSince(before, w.view.Rebuilds()), (std::vector<int>{0, 1, 1, 0, 0, 1})) << zoom;
        const Magick::Image zoomed = ViewCache::ZoomedCopy(w.picture, zoom);
        EXPECT_EQ(w.view.Size().columns, zoomed.columns()) << zoom;
        EXPECT_EQ(w.view.Size().rows, zoomed.rows()) << zoom;
        EXPECT_EQ(Difference(w, 0, 0), "") << zoom;
    }
}

// A zoom that fails is put back whole: the next render shows the old zoom's
// view, and nothing is made again for it.
TEST(ViewCache, AKeptViewRestoredShowsTheOldZoomAgain)
{
    Window w;
    w.picture = testing_support::RandomBytesPicture(30, 20, 4);
    ResetMask(w.mask, w.picture);
    w.mask.draw(Magick::DrawableRectangle(5, 5, 20, 14));
    w.zoom = 1.44f;
    w.Refresh();
    const ViewCache::Kept kept = w.view.Keep();
    w.view.SetZoomed(w.picture, 3.0f, ViewCache::SizeAt(w.picture, 3.0f));
    w.view.TraceSelection(w.mask, w.picture, 3.0f);
    // The bitmap could not be made: nothing was drawn at the new zoom.
    w.view.Restore(kept);
    const ViewRebuilds before = w.view.Rebuilds();
    w.view.Render(w.picture, w.zoom, 0, 0, w.bitmap);
    EXPECT_EQ(MadeSince(before, w.view.Rebuilds()), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Difference(w, 0, 0), "");
}
