// A reset mask made without copying the picture's pixels is the mask that
// copying, reducing to two colours and erasing gives: the same size,
// attributes, drawing options and pixels, and it shows the same outline.
#include "workspace/core/ImageDocument.h"

#include <gtest/gtest.h>

#include <Magick++.h>

#include <string>
#include <vector>

using namespace workspace;

namespace {

// The mask by the long way: a copy of the picture made its own, in RGB,
// black background, yellow fill, two colours, direct colours, no stroke, erased.
Magick::Image MaskTheLongWay(const Magick::Image& picture)
{
    Magick::Image mask = picture;
    mask.modifyImage();
    // The picture is converted only when it is not already RGB.
    if (mask.colorSpace() != Magick::RGBColorspace) mask.colorSpace(Magick::RGBColorspace);
    mask.backgroundColor(Magick::Color("black"));
    mask.fillColor(Magick::Color("yellow"));
    mask.quantizeColors(2);
    // Reducing to two colours without dithering leaves a palette, so the class is set back to
    // direct colours.
    mask.quantize(false);
    mask.classType(Magick::DirectClass);
    mask.strokeWidth(0);
    // Erasing fills the whole mask with the black background, so nothing is selected.
    mask.erase();
    return mask;
}

std::vector<Magick::PixelPacket> AllPixels(const Magick::Image& picture)
{
    Magick::Image shared = picture;
    Magick::Pixels view(shared);
    const Magick::PixelPacket* p = view.getConst(0, 0, picture.columns(), picture.rows());
    if (!p) return {};
    // Whole pixels are copied, so opacity is compared too.
    return {p, p + picture.columns() * picture.rows()};
}

std::vector<unsigned char> ShownWithEllipse(Magick::Image mask, const Magick::Image& picture)
{
    // A full ellipse centred on the mask, with radii a third of each side, is drawn in the mask's
    // fill colour.
    mask.draw(Magick::DrawableEllipse(picture.columns() / 2.0, picture.rows() / 2.0, picture.columns() / 3.0,
                                      picture.rows() / 3.0, 0, 360));
    // The picture is shown zoomed by 1.44.
    const Magick::Geometry size = ZoomGeometry(ZoomedBox(picture.columns(), picture.rows(), 1.44f));
    Magick::Image zoomed = picture, outline, work, view;
    zoomed.scale(size);
    BuildOutline(outline, work, mask, size);
    ComposeView(view, zoomed, outline, 0, 0);
    // The screen export uses four bytes per pixel, so equal bytes mean the two masks show the same
    // outline.
    std::vector<unsigned char> bytes(view.columns() * view.rows() * 4);
    ExportForScreen(view, bytes.data());
    return bytes;
}

} // namespace

TEST(MaskReset, EqualsTheMaskThatCopyingAndErasingGives)
{
    std::vector<unsigned char> rgb(23 * 17 * 3);
    // The pattern varies the bytes; for example, i 7 gives 259 % 251 = 8.
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 37 % 251);
    const Magick::Image eight_bit(23, 17, "RGB", Magick::CharPixel, rgb.data());
    // These 16-bit values are not multiples of 257, so the picture cannot be held at 8 bits.
    Magick::Image deep(Magick::Geometry(19, 13), Magick::Color(1234, 40000, 65535));
    Magick::Image palette = eight_bit;
    palette.quantizeColors(5);
    // This reduction keeps the default dithering, giving a five-colour palette picture.
    palette.quantize();
    Magick::Image transparent = eight_bit;
    transparent.matte(true);
    // The picture gets an alpha channel with part opacity, so the mask must not inherit a matte
    // that the long way drops.
    transparent.opacity(30000);
    Magick::Image inks = eight_bit;
    inks.colorSpace(Magick::CMYKColorspace);
    Magick::Image grey = eight_bit;
    grey.type(Magick::GrayscaleType);
    const std::pair<const char*, Magick::Image> pictures[] = {{"8-bit", eight_bit}, {"16-bit", deep},
                                                              {"palette", palette}, {"transparent", transparent},
                                                              {"inks", inks},       {"grey", grey}};
    // Each picture is checked for its attributes, its pixels, the shown outline, and whether it
    // owns its pixels.
    for (const auto& [name, picture] : pictures) {
        const Magick::Image expected = MaskTheLongWay(picture);
        Magick::Image mask;
        ResetMask(mask, picture);
        EXPECT_EQ(mask.columns(), expected.columns()) << name;
        EXPECT_EQ(mask.rows(), expected.rows()) << name;
        EXPECT_EQ(mask.depth(), expected.depth()) << name;
        EXPECT_EQ(mask.matte(), expected.matte()) << name;
        EXPECT_EQ(mask.colorSpace(), expected.colorSpace()) << name;
        EXPECT_EQ(mask.classType(), expected.classType()) << name;
        EXPECT_EQ(mask.fillColor(), expected.fillColor()) << name;
        EXPECT_EQ(mask.backgroundColor(), expected.backgroundColor()) << name;
        EXPECT_EQ(mask.strokeWidth(), expected.strokeWidth()) << name;
        EXPECT_EQ(mask.quantizeColors(), expected.quantizeColors()) << name;
        const auto got = AllPixels(mask), want = AllPixels(expected);
        ASSERT_EQ(got.size(), want.size()) << name;
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_TRUE(got[i].red == want[i].red && got[i].green == want[i].green && got[i].blue == want[i].blue &&
                        got[i].opacity == want[i].opacity)
                << name << " pixel " << i;
        EXPECT_EQ(ShownWithEllipse(mask, picture), ShownWithEllipse(expected, picture)) << name;
        // The mask's pixels are its own: drawing into it leaves the picture alone.
        const auto before = AllPixels(picture);
        // The picture is read again after this drawing; any change would mean the mask shared its
        // pixels.
        mask.draw(Magick::DrawableRectangle(1, 1, 5, 5));
        const auto after = AllPixels(picture);
        EXPECT_TRUE(before.size() == after.size() &&
                    std::equal(before.begin(), before.end(), after.begin(), [](const auto& a, const auto& b) {
                        return a.red == b.red && a.green == b.green && a.blue == b.blue && a.opacity == b.opacity;
                    }))
            << name;
    }
}
