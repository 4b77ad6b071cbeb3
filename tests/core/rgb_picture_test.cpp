// Pictures that hold inks, with and without transparency, read as red, green
// and blue by every place that reads a picture's colours: the height-map
// planes, the texture grey, the anaglyph, load selection, the fresh mask and
// the screen view.
#include "operations/core/ImageOperations.h"
#include "platform/core/RgbPicture.h"
#include "stereo/core/StereoPlanes.h"
#include "texture/core/RedBytes.h"
#include "workspace/core/ImageDocument.h"
#include "workspace/core/SelectionShapes.h"

#include "SelectionMaskFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgba {
    int red, green, blue, alpha;
};

// Two pixels: inks 0, 100, 50, 55 (red 200, green 121.6, blue 160.8 as the
// library converts them) half transparent where the picture has transparency,
// and inks 155, 0, 0, 0 (red 100, green and blue 255), opaque.
constexpr unsigned kColumns = 2;
const std::vector<unsigned char> kInks = {0, 100, 50, 55, 155, 0, 0, 0};
const std::vector<unsigned char> kInksAlpha = {0, 100, 50, 55, 128, 155, 0, 0, 0, 255};

// Read as a raw ink file is read. Built from memory with the "CMYKA" pixel
// map instead, the library writes the transparency over the black ink, and
// the picture no longer holds its colour.
Magick::Image RawInks(const std::vector<unsigned char>& bytes, const char* format)
{
    Magick::Image picture;
    picture.read(Magick::Blob(bytes.data(), bytes.size()), Magick::Geometry(kColumns, 1), 8, format);
    return picture;
}

// The ink picture as a TIFF file holds it.
Magick::Image ThroughTiff(Magick::Image picture)
{
    Magick::Blob file;
    picture.magick("TIFF");
    picture.write(&file);
    return Magick::Image(file);
}

struct Fixture {
    const char* name;
    std::function<Magick::Image()> make;
    Magick::ColorspaceType space;
    std::vector<Rgba> colours;
};

const std::vector<Fixture>& Fixtures()
{
    static const std::vector<Fixture> fixtures = {
        {"CMYK", [] { return RawInks(kInks, "CMYK"); }, Magick::CMYKColorspace,
         {{200, 121, 160, 255}, {100, 255, 255, 255}}},
        {"CMYKA", [] { return RawInks(kInksAlpha, "CMYKA"); }, Magick::CMYKColorspace,
         {{200, 121, 160, 128}, {100, 255, 255, 255}}},
        {"CMYKA in a TIFF file", [] { return ThroughTiff(RawInks(kInksAlpha, "CMYKA")); }, Magick::CMYKColorspace,
         {{200, 121, 160, 128}, {100, 255, 255, 255}}},
        {"RGBA",
         [] {
             const unsigned char pixels[] = {200, 121, 160, 128, 100, 255, 255, 255};
             return Magick::Image(kColumns, 1, "RGBA", Magick::CharPixel, pixels);
         },
         Magick::RGBColorspace, {{200, 121, 160, 128}, {100, 255, 255, 255}}},
    };
    return fixtures;
}

// What a site reads of each pixel, in the order of the expected colour's fields.
using Reading = std::vector<std::vector<int>>;

void ExpectColours(const Reading& read, const Fixture& f, bool with_alpha, const char* site)
{
    ASSERT_EQ(read.size(), f.colours.size()) << f.name << ", " << site;
    for (std::size_t x = 0; x < read.size(); ++x) {
        const Rgba& c = f.colours[x];
        std::vector<int> expected = {c.red, c.green, c.blue};
        if (with_alpha) expected.push_back(c.alpha);
        ASSERT_EQ(read[x].size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(read[x][i], expected[i], 1) << f.name << ", " << site << ", pixel " << x << ", sample " << i;
    }
}

Reading Rows(const std::vector<unsigned char>& bytes, std::size_t per_pixel)
{
    Reading read;
    for (std::size_t i = 0; i + per_pixel <= bytes.size(); i += per_pixel)
        read.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                          bytes.begin() + static_cast<std::ptrdiff_t>(i + per_pixel));
    return read;
}

} // namespace

TEST(InkPictures, EverySiteReadsTheirRedGreenAndBlueAndKeepsThePicture)
{
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        const Magick::Image picture = f.make();
        ASSERT_EQ(picture.colorSpace(), f.space);
        ASSERT_EQ(picture.columns(), kColumns);

        // The red the height-map scan and the texture analysis read.
        {
            std::vector<float> plane(kColumns, -1.0f);
            stereo::CopyRedPlane(picture, plane.data());
            std::vector<std::uint8_t> grey(kColumns, 7);
            texture::CopyRedBytes(picture, grey.data());
            for (unsigned x = 0; x < kColumns; ++x) {
                EXPECT_NEAR(plane[x], f.colours[x].red, 1) << "height-map plane, pixel " << x;
                EXPECT_NEAR(grey[x], f.colours[x].red, 1) << "texture grey, pixel " << x;
            }
        }

        // The anaglyph of the picture with itself is the picture in RGB, with
        // its own transparency.
        {
            Magick::Image anaglyph = operations::MakeAnaglyph(picture, picture);
            ASSERT_EQ(anaglyph.colorSpace(), Magick::RGBColorspace);
            std::vector<unsigned char> bytes(kColumns * 4);
            anaglyph.write(0, 0, kColumns, 1, "RGBA", Magick::CharPixel, bytes.data());
            ExpectColours(Rows(bytes, 4), f, true, "anaglyph");
        }

        // Load selection composites the picture onto the mask, here black: a
        // pixel is dark when its red, weighed by its transparency, is below 128.
        {
            Magick::Image mask = MakeMask(kColumns, 1, {});
            workspace::LoadMaskFromPicture(mask, picture);
            for (unsigned x = 0; x < kColumns; ++x) {
                const double shown = f.colours[x].red * f.colours[x].alpha / 255.0;
                EXPECT_EQ(workspace::PixelSelected(mask, x, 0), shown < 128) << "load selection, pixel " << x;
            }
        }

        // The screen shows the colours (the view has no transparency) and a
        // fresh mask is black in RGB.
        {
            Magick::Image view;
            workspace::ComposeView(view, picture, Magick::Image(), 0, 0);
            std::vector<unsigned char> bgra(kColumns * 4);
            workspace::ExportForScreen(view, bgra.data());
            Reading shown;
            for (const std::vector<int>& p : Rows(bgra, 4)) {
                EXPECT_EQ(p[3], 255) << "screen";
                shown.push_back({p[2], p[1], p[0]});
            }
            ExpectColours(shown, f, false, "screen");

            Magick::Image mask;
            workspace::ResetMask(mask, picture);
            EXPECT_EQ(mask.colorSpace(), Magick::RGBColorspace);
            EXPECT_FALSE(workspace::MaskHasSelection(mask));
            for (unsigned x = 0; x < kColumns; ++x) EXPECT_EQ(mask.pixelColor(x, 0), Magick::Color("black"));
        }

        // And the helper itself gives an RGB copy and leaves the picture alone.
        Magick::Image copy = platform::RgbCopy(picture);
        EXPECT_EQ(copy.colorSpace(), Magick::RGBColorspace);
        std::vector<unsigned char> bytes(kColumns * 4);
        copy.write(0, 0, kColumns, 1, "RGBA", Magick::CharPixel, bytes.data());
        ExpectColours(Rows(bytes, 4), f, true, "RGB copy");
        EXPECT_EQ(picture.colorSpace(), f.space) << "the picture keeps its samples";
    }
}
