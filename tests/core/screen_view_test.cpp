// The view composed in 8 bits against the library's own composition of the
// same picture and mask: pixel for pixel, for masks of every kind (shapes
// with anti-aliased borders, whole, empty, speckled, colours in every
// sample), sizes down to one pixel, zooms around 100 % and shifted outlines.
#include "support/RandomPicture.h"
#include "workspace/core/ImageDocument.h"
#include "workspace/core/ScreenView.h"

#include <gtest/gtest.h>

#include <Magick++.h>

#include <cstdint>
#include <functional>
#include <list>
#include <span>
#include <string>
#include <vector>

using namespace workspace;

namespace {

// A mask as the window makes one: the picture's size, black, fill yellow.
Magick::Image EmptyMask(const Magick::Image& picture)
{
    Magick::Image mask;
    ResetMask(mask, picture);
    return mask;
}

void SetPixels(Magick::Image& mask, const std::function<Magick::PixelPacket(std::size_t, std::size_t)>& value)
{
    mask.modifyImage();
    Magick::Pixels view(mask);
    Magick::PixelPacket* p = view.get(0, 0, mask.columns(), mask.rows());
    for (std::size_t y = 0; y < mask.rows(); ++y)
        for (std::size_t x = 0; x < mask.columns(); ++x) p[y * mask.columns() + x] = value(x, y);
    view.sync();
}

using MaskMaker = std::function<void(Magick::Image&)>;

struct MaskCase {
    const char* name;
    MaskMaker make;
};

const MaskCase kMasks[] = {
    {"nothing", [](Magick::Image&) {}},
    {"rectangle",
     [](Magick::Image& m) {
         m.draw(Magick::DrawableRectangle(m.columns() / 4, m.rows() / 4, m.columns() * 3 / 4, m.rows() * 2 / 3));
     }},
    {"ellipse with its blended rim",
     [](Magick::Image& m) {
         m.draw(Magick::DrawableEllipse(m.columns() / 2.0, m.rows() / 2.0, m.columns() / 3.0, m.rows() / 4.0 + 1, 0,
                                        360));
     }},
    {"line",
     [](Magick::Image& m) {
         m.draw(Magick::DrawableLine(1, m.rows() - 2.0, m.columns() - 2.0, 1));
     }},
    {"everything", [](Magick::Image& m) { m.draw(Magick::DrawableRectangle(-1, -1, m.columns(), m.rows())); }},
    {"bottom right corner",
     [](Magick::Image& m) { m.draw(Magick::DrawableRectangle(m.columns() / 2, m.rows() / 2, m.columns(), m.rows())); }},
    {"speckled",
     [](Magick::Image& m) {
         SetPixels(m, [](std::size_t x, std::size_t y) {
             return ((x * 7 + y * 3) % 5 < 2) ? Magick::PixelPacket(Magick::Color("yellow"))
                                             : Magick::PixelPacket(Magick::Color("black"));
         });
     }},
    {"samples of every value in every channel",
     [](Magick::Image& m) {
         std::uint32_t state = 5;
         SetPixels(m, [&](std::size_t, std::size_t) {
             Magick::PixelPacket p{};
             state = state * 1103515245u + 12345u;
             const bool dark = (state >> 30) == 0;
             p.red = dark ? 0 : static_cast<Magick::Quantum>(state >> 16);
             state = state * 1103515245u + 12345u;
             p.green = dark ? 0 : static_cast<Magick::Quantum>(state >> 16);
             state = state * 1103515245u + 12345u;
             p.blue = (state >> 31) ? static_cast<Magick::Quantum>(state >> 16) : 0;
             p.opacity = 0;
             return p;
         });
     }},
};

struct Size {
    unsigned columns, rows;
};

using Shift = std::pair<int, int>;
using Pixels = std::vector<std::uint32_t>;

// The library's views: zoomed picture, outline composited at each shift,
// exported. With `whole_view`, a transparent layer is first composited over
// the whole zoomed picture, so that every pixel goes through the library's
// composition, also those a shifted outline leaves uncovered (there the
// library would otherwise keep the colour stored under a wholly transparent
// pixel).
std::vector<Pixels> LibraryViews(const Magick::Image& picture, const Magick::Image& mask, float zoom,
                                 const std::vector<Shift>& shifts, bool whole_view = false)
{
    const Magick::Geometry zoomed = ZoomGeometry(ZoomedBox(picture.columns(), picture.rows(), zoom));
    Magick::Image display = picture;
    display.scale(zoomed);
    if (whole_view) {
        Magick::Image layer(Magick::Geometry(display.columns(), display.rows()), Magick::Color(0, 0, 0, MaxRGB));
        layer.matte(true);
        display.composite(layer, 0, 0, Magick::AtopCompositeOp);
    }
    Magick::Image outline, work;
    BuildOutline(outline, work, mask, zoomed);
    std::vector<Pixels> views;
    for (const auto& [dx, dy] : shifts) {
        Magick::Image view;
        ComposeView(view, display, outline, dx, dy);
        Pixels pixels(view.columns() * view.rows());
        ExportForScreen(view, pixels.data());
        views.push_back(std::move(pixels));
    }
    return views;
}

// The same in 8 bits, as the window makes it: the picture and the mask
// scaled a row at a time straight into the export and the outline (the
// library scales an ink picture, converted after); each outline is first
// drawn at another place and taken away again, which must leave no trace.
std::vector<Pixels> ScreenViews(const Magick::Image& picture, const Magick::Image& mask, float zoom,
                                const std::vector<Shift>& shifts, bool& traced)
{
    const Magick::Geometry zoomed = ZoomGeometry(ZoomedBox(picture.columns(), picture.rows(), zoom));
    const ZoomBox size = ScaledSize(picture.columns(), picture.rows(), zoomed);
    const std::size_t columns = size.columns, rows = size.rows;
    Pixels export_pixels(columns * rows);
    ClearPixels clear;
    if (!ExportScaledForScreen(picture, columns, rows, export_pixels.data(), clear)) {
        Magick::Image display = picture;
        display.scale(zoomed);
        ExportPictureForScreen(display, export_pixels.data(), clear);
    }
    ScreenOutline outline;
    traced = TraceScaledOutline(mask, columns, rows, outline);
    std::vector<Pixels> views;
    for (const auto& [dx, dy] : shifts) {
        Pixels shown = export_pixels;
        std::vector<std::uint32_t> saved(outline.points.size());
        DrawOutline(shown.data(), columns, rows, columns, outline, dx + 2, dy - 1, clear, saved.data());
        RestoreUnderOutline(shown.data(), columns, rows, columns, outline, dx + 2, dy - 1, clear, saved.data());
        EXPECT_EQ(shown, export_pixels) << "what the outline covered is back";
        DrawOutline(shown.data(), columns, rows, columns, outline, dx, dy, clear, saved.data());
        views.push_back(std::move(shown));
    }
    return views;
}

std::string FirstDifference(const Pixels& a, const Pixels& b, std::size_t columns)
{
    if (a.size() != b.size()) return "sizes differ";
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "pixel (" + std::to_string(i % columns) + ", " + std::to_string(i / columns) + "): " +
                   std::to_string(a[i]) + " instead of " + std::to_string(b[i]);
    return {};
}

// At each zoom the outline is traced in 8 bits, and the views at every shift
// equal the library's (LibraryViews with `whole_view`).
void ExpectTracedViewsAsTheLibrarys(const Magick::Image& picture, const Magick::Image& mask, const char* mask_name,
                                    std::span<const float> zooms, const std::vector<Shift>& shifts, bool whole_view)
{
    for (const float zoom : zooms) {
        bool traced = false;
        const auto shown = ScreenViews(picture, mask, zoom, shifts, traced);
        const auto expected = LibraryViews(picture, mask, zoom, shifts, whole_view);
        const std::size_t columns = ZoomedBox(picture.columns(), picture.rows(), zoom).columns;
        EXPECT_TRUE(traced) << mask_name;
        for (std::size_t i = 0; i < shifts.size(); ++i)
            EXPECT_EQ(FirstDifference(shown[i], expected[i], columns ? columns : 1), "")
                << mask_name << " on " << picture.columns() << "x" << picture.rows() << " at zoom " << zoom
                << " shifted " << shifts[i].first << "," << shifts[i].second;
    }
}

// How many pixels of the picture's scaled rows (at `size`) differ from the
// library's scale of it to `geometry` (opacity too, for a picture with
// transparency; 0 otherwise); -1 when the sizes differ.
long SamplesUnlikeTheLibrarys(const Magick::Image& picture, const Magick::Geometry& geometry, const ZoomBox& size)
{
    Magick::Image library = picture;
    library.scale(geometry);
    if (library.columns() != size.columns || library.rows() != size.rows) return -1;
    ScaledRows rows(picture, size.columns, size.rows);
    Magick::Pixels view(library);
    std::vector<Magick::PixelPacket> row(size.columns);
    long differing = 0;
    for (std::size_t y = 0; y < size.rows; ++y) {
        rows.Next(row.data());
        const Magick::PixelPacket* expected = view.getConst(0, static_cast<long>(y), size.columns, 1);
        if (!expected) return -1;
        for (std::size_t x = 0; x < size.columns; ++x)
            differing += row[x].red != expected[x].red || row[x].green != expected[x].green ||
                         row[x].blue != expected[x].blue ||
                         (picture.matte() ? row[x].opacity != expected[x].opacity : row[x].opacity != 0);
    }
    return differing;
}

} // namespace

TEST(ScreenView, EightBitViewEqualsTheLibrarysComposition)
{
    const Size sizes[] = {{1, 1}, {2, 5}, {3, 3}, {3, 8}, {9, 3}, {4, 4}, {37, 23}, {64, 47}};
    const float zooms[] = {0.5f, 0.6944444f, 1.0f, 1.44f, 3.0f};
    const std::vector<Shift> shifts = {{0, 0}, {-3, 2}, {5, -4}};
    for (const Size& size : sizes) {
        const Magick::Image picture = testing_support::RandomBytesPicture(size.columns, size.rows, size.columns * 31 + size.rows);
        for (const MaskCase& mask_case : kMasks) {
            Magick::Image mask = EmptyMask(picture);
            mask_case.make(mask);
            ExpectTracedViewsAsTheLibrarys(picture, mask, mask_case.name, zooms, shifts, false);
        }
    }
}

// A picture whose right part is wholly transparent with white stored under
// it (as a PNG saved from a paint program often is), some wholly transparent
// pixels scattered over the rest with random colours under them, and beside
// them pixels a step short of wholly transparent, which the library still
// shows in their colour.
Magick::Image WhollyTransparentPicture(unsigned columns, unsigned rows, std::uint32_t seed)
{
    std::vector<unsigned char> rgba(static_cast<std::size_t>(columns) * rows * 4);
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        state = state * 1103515245u + 12345u;
        rgba[i] = static_cast<unsigned char>(state >> 24);
    }
    for (unsigned y = 0; y < rows; ++y)
        for (unsigned x = 0; x < columns; ++x) {
            unsigned char* p = &rgba[(static_cast<std::size_t>(y) * columns + x) * 4];
            if (x >= columns / 2) {
                p[0] = p[1] = p[2] = 255;
                p[3] = 0;
            } else if ((x * 5 + y * 3) % 7 == 0) {
                p[3] = 0;
            } else if ((x * 5 + y * 3) % 7 == 1) {
                p[3] = 255; // replaced below by the step short of wholly transparent
            }
        }
    Magick::Image picture(columns, rows, "RGBA", Magick::CharPixel, rgba.data());
    picture.modifyImage();
    Magick::Pixels view(picture);
    Magick::PixelPacket* p = view.get(0, 0, columns, rows);
    for (unsigned y = 0; y < rows; ++y)
        for (unsigned x = 0; x < columns / 2; ++x)
            if ((x * 5 + y * 3) % 7 == 1) p[y * columns + x].opacity = MaxRGB - 1;
    view.sync();
    return picture;
}

// Wholly transparent pixels show black in the library's composition at every
// zoom, under the outline too, whatever colour the picture stores there; so
// they do where a shifted outline leaves them uncovered.
TEST(ScreenView, WhollyTransparentPixelsShowAsTheLibrarysCompositionShowsThem)
{
    const Size sizes[] = {{1, 1}, {2, 5}, {9, 3}, {37, 23}, {64, 47}};
    const float zooms[] = {0.5f, 0.6944444f, 1.0f, 1.44f, 3.0f};
    const std::vector<Shift> shifts = {{0, 0}, {-3, 2}, {5, -4}};
    for (const Size& size : sizes) {
        const Magick::Image picture = WhollyTransparentPicture(size.columns, size.rows, size.columns + 3 * size.rows);
        for (const MaskCase& mask_case : kMasks) {
            Magick::Image mask = EmptyMask(picture);
            // The mask of a picture with transparency carries the flag with
            // every pixel opaque; without it the outline is traced at every
            // zoom, which is what is compared here.
            mask.matte(false);
            mask_case.make(mask);
            ExpectTracedViewsAsTheLibrarys(picture, mask, mask_case.name, zooms, shifts, true);
        }
    }
    // At its own size the white right half is black, and the map lists exactly those pixels.
    const Magick::Image picture = WhollyTransparentPicture(10, 4, 1);
    Pixels exported(40);
    ClearPixels clear;
    ExportPictureForScreen(picture, exported.data(), clear);
    ASSERT_TRUE(clear.Any());
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 10; ++x) {
            const bool wholly = x >= 5 || (x * 5 + y * 3) % 7 == 0;
            EXPECT_EQ(clear.At(x, y), wholly) << x << "," << y;
            if (wholly) {
                EXPECT_EQ(exported[y * 10 + x], 0xFF000000u) << x << "," << y;
            } else {
                EXPECT_EQ(exported[y * 10 + x] >> 24, 0xFFu) << x << "," << y;
            }
        }
}

// The rows scaled a row at a time are the library's scale, sample for
// sample: odd sizes, a palette picture, 16-bit samples, zooms from a
// fiftieth to sixteen times and the picture's own size.
TEST(ScreenView, ScaledRowsAreTheLibrarysScaleSampleForSample)
{
    Magick::Image palette = testing_support::RandomBytesPicture(41, 29, 3);
    palette.quantizeColors(7);
    palette.quantize();
    Magick::Image deep(Magick::Geometry(23, 19), Magick::Color(12345, 54321, 777));
    deep.draw(Magick::DrawableCircle(11, 9, 18, 9));
    // Transparency of every kind, a third of the pixels wholly transparent:
    // the library leaves their colour out of the sums.
    std::vector<unsigned char> rgba(37 * 26 * 4);
    std::uint32_t state = 77;
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        state = state * 1103515245u + 12345u;
        rgba[i] = static_cast<unsigned char>(state >> 24);
        if (i % 4 == 3 && (state >> 22) % 3 == 0) rgba[i] = 0;
    }
    const Magick::Image transparent(37, 26, "RGBA", Magick::CharPixel, rgba.data());
    // One column or one row: one side keeps its size while the other scales.
    const Magick::Image transparent_column(1, 37, "RGBA", Magick::CharPixel, rgba.data());
    const Magick::Image transparent_row(37, 1, "RGBA", Magick::CharPixel, rgba.data());
    // A mask: yellow, black and the blends of its ellipse's rim.
    Magick::Image mask = EmptyMask(testing_support::RandomBytesPicture(53, 31, 8));
    mask.draw(Magick::DrawableEllipse(26, 15, 19, 11, 0, 360));
    const std::vector<Magick::Image> pictures = {
        mask, testing_support::RandomBytesPicture(1, 9, 1), testing_support::RandomBytesPicture(9, 1, 2),
        testing_support::RandomBytesPicture(2, 2, 4), testing_support::RandomBytesPicture(101, 67, 5),
        testing_support::RandomBytesPicture(333, 250, 6), palette, deep, transparent, transparent_column,
        transparent_row, WhollyTransparentPicture(29, 17, 4)};
    const float zooms[] = {0.0232f, 0.1f, 0.3349f, 0.5787f, 0.8333333f, 1.0f, 1.2f, 1.728f, 3.5832f, 7.43f, 15.4f};
    for (const Magick::Image& picture : pictures) {
        for (const float zoom : zooms) {
            const ZoomBox box = ZoomedBox(picture.columns(), picture.rows(), zoom);
            if (box.columns < 1 || box.rows < 1 || box.columns * box.rows > 2000000) continue;
            const Magick::Geometry geometry = ZoomGeometry(box);
            const std::string where = std::to_string(picture.columns()) + "x" + std::to_string(picture.rows()) +
                                      " at zoom " + std::to_string(zoom);
            const ZoomBox size = ScaledSize(picture.columns(), picture.rows(), geometry);
            EXPECT_EQ(SamplesUnlikeTheLibrarys(picture, geometry, size), 0) << where;
        }
    }
    // Rows scaled alone, where the weights of a row's parts add up to a hair
    // below one and the library divides by them.
    struct Alone {
        unsigned columns, rows, to_rows;
    };
    for (const Alone& a : {Alone{5, 20, 6}, Alone{5, 22, 7}, Alone{5, 34, 11}, Alone{5, 52, 17}, Alone{5, 70, 23}}) {
        const Magick::Image picture = testing_support::RandomBytesPicture(a.columns, a.rows, a.rows);
        Magick::Geometry exact(a.columns, a.to_rows);
        exact.aspect(true);
        EXPECT_EQ(SamplesUnlikeTheLibrarys(picture, exact, {a.columns, a.to_rows}), 0)
            << a.rows << " rows to " << a.to_rows;
    }
}

// Pictures of inks and of 16-bit samples export as the library composes them.
TEST(ScreenView, InkAndDeepPicturesEqualTheLibrarysComposition)
{
    Magick::Image inks = testing_support::RandomBytesPicture(29, 17, 9);
    inks.colorSpace(Magick::CMYKColorspace);
    Magick::Image deep(Magick::Geometry(23, 19), Magick::Color(12345, 54321, 777));
    deep.draw(Magick::DrawableCircle(11, 9, 18, 9));
    for (const Magick::Image& picture : {inks, deep}) {
        Magick::Image mask = EmptyMask(picture);
        mask.draw(Magick::DrawableEllipse(12, 8, 7, 5, 0, 360));
        for (const float zoom : {0.6944444f, 1.0f, 1.44f}) {
            bool traced = false;
            const auto shown = ScreenViews(picture, mask, zoom, {{0, 0}}, traced);
            const auto expected = LibraryViews(picture, mask, zoom, {{0, 0}});
            EXPECT_TRUE(traced);
            EXPECT_EQ(FirstDifference(shown[0], expected[0], ZoomedBox(picture.columns(), picture.rows(), zoom).columns), "")
                << "zoom " << zoom;
        }
    }
}

// The frame closing the outline is what the library's four lines cover, at
// every small size and at a few large ones.
TEST(ScreenView, OutlineFrameIsWhatTheLibrarysFrameLinesCover)
{
    std::vector<Size> sizes;
    for (unsigned w = 3; w <= 14; ++w)
        for (unsigned h = 3; h <= 14; ++h) sizes.push_back({w, h});
    for (const Size s : {Size{301, 5}, Size{5, 299}, Size{640, 479}}) sizes.push_back(s);
    for (const Size& size : sizes) {
        Magick::Image frame(Magick::Geometry(size.columns, size.rows), Magick::Color("black"));
        frame.fillColor(Magick::Color("yellow"));
        frame.strokeColor(Magick::Color("yellow"));
        frame.strokeWidth(1.0);
        const double w3 = size.columns - 3.0, h3 = size.rows - 3.0;
        frame.draw(std::list<Magick::Drawable>{Magick::DrawableLine(0, 0, w3, 0), Magick::DrawableLine(w3, 0, w3, h3),
                                               Magick::DrawableLine(w3, h3, 0, h3), Magick::DrawableLine(0, h3, 0, 0)});
        Magick::Pixels view(frame);
        const Magick::PixelPacket* p = view.getConst(0, 0, size.columns, size.rows);
        ASSERT_NE(p, nullptr);
        int wrong = 0;
        for (std::size_t y = 0; y < size.rows; ++y)
            for (std::size_t x = 0; x < size.columns; ++x) {
                const Magick::PixelPacket& q = p[y * size.columns + x];
                const bool covered = (q.red | q.green | q.blue) != 0;
                if (covered != OnOutlineFrame(x, y, size.columns, size.rows) && ++wrong <= 3)
                    ADD_FAILURE() << size.columns << "x" << size.rows << " at " << x << "," << y;
            }
    }
    EXPECT_FALSE(OnOutlineFrame(0, 0, 2, 9));
    EXPECT_FALSE(OnOutlineFrame(0, 0, 9, 2));
}

// A mask pixel that is not fully opaque is left to the library.
TEST(ScreenView, MaskWithTransparencyIsNotTraced)
{
    const Magick::Image picture = testing_support::RandomBytesPicture(12, 9, 4);
    Magick::Image mask = EmptyMask(picture);
    mask.draw(Magick::DrawableRectangle(2, 2, 8, 6));
    ScreenOutline outline;
    ASSERT_TRUE(TraceOutline(mask, outline));
    EXPECT_FALSE(outline.points.empty());
    mask.matte(true);
    mask.pixelColor(5, 5, Magick::Color(65535, 65535, 0, 30000));
    EXPECT_FALSE(TraceOutline(mask, outline));
}

// A black mask shows no outline at any zoom, so it need not be scaled; a
// single pixel that is not black, or not opaque, rules that out.
TEST(ScreenView, OnlyAnAllBlackOpaqueMaskIsSkipped)
{
    const Magick::Image picture = testing_support::RandomBytesPicture(17, 11, 8);
    Magick::Image mask = EmptyMask(picture);
    EXPECT_TRUE(MaskAllBlack(mask));
    for (const float zoom : {0.5f, 1.0f, 1.44f}) {
        bool traced = false;
        const auto plain = ScreenViews(picture, mask, zoom, {{0, 0}}, traced);
        const auto expected = LibraryViews(picture, mask, zoom, {{0, 0}});
        Magick::Image display = picture;
        display.scale(ZoomGeometry(ZoomedBox(17, 11, zoom)));
        Pixels exported(display.columns() * display.rows());
        ClearPixels clear;
        ExportPictureForScreen(display, exported.data(), clear);
        EXPECT_FALSE(clear.Any());
        EXPECT_EQ(expected[0], exported) << "the library shows no outline at zoom " << zoom;
        EXPECT_EQ(plain[0], exported) << zoom;
    }
    Magick::Image dim = mask;
    dim.pixelColor(16, 10, Magick::Color(1, 1, 0));
    EXPECT_FALSE(MaskAllBlack(dim));
    Magick::Image blue = mask;
    blue.pixelColor(0, 0, Magick::Color(0, 0, 1));
    EXPECT_FALSE(MaskAllBlack(blue));
    Magick::Image clear = mask;
    clear.matte(true);
    clear.pixelColor(3, 4, Magick::Color(0, 0, 0, 100));
    EXPECT_FALSE(MaskAllBlack(clear));
}
