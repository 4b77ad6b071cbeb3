#include "operations/core/ImageOperations.h"

#include "operations/core/PictureChange.h"
#include "platform/core/RgbPicture.h"
#include "workspace/core/ImageDocument.h"
#include "workspace/core/MemoryBudget.h"

#include <cmath>
#include <stdexcept>

namespace operations {
namespace {

bool SameSize(const Magick::Image& a, const Magick::Image& b)
{
    return a.columns() == b.columns() && a.rows() == b.rows();
}

// 257 in a 16-bit build: a byte's value v is held as v * 257.
constexpr unsigned kQuantumPerByte = MaxRGB / 255u;

// The 8-bit opacity of a pixel, truncated as the library reads it; a picture
// without transparency is opaque whatever its fourth sample holds.
unsigned OpacityByte(const Magick::Image& picture, const Magick::PixelPacket& p)
{
    return picture.matte() ? static_cast<unsigned>(p.opacity / kQuantumPerByte) : 0u;
}

} // namespace

void MergeSelected(Magick::Image& picture, const Magick::Image& filtered, const Magick::Image& mask)
{
    if (!SameSize(picture, filtered) || !SameSize(picture, mask))
        throw std::invalid_argument("The picture, its filtered copy and its mask differ in size.");
    const std::size_t columns = picture.columns(), rows = picture.rows();
    if (columns == 0 || rows == 0) return;
    const Magick::Color fill = mask.fillColor();
    const Magick::Quantum fill_red = fill.redQuantum(), fill_green = fill.greenQuantum(),
                          fill_blue = fill.blueQuantum();
    // Writes through the pixel view reach every copy sharing the pixels (the
    // undo snapshot) and are lost on a palette picture.
    picture.modifyImage();
    picture.classType(Magick::DirectClass);
    Magick::Image filtered_view_owner = filtered, mask_view_owner = mask; // share; only read
    Magick::Pixels target(picture), source(filtered_view_owner), selection(mask_view_owner);
    for (std::size_t y = 0; y < rows; ++y) {
        const long row = static_cast<long>(y);
        const Magick::PixelPacket* from = source.getConst(0, row, columns, 1);
        const Magick::PixelPacket* chosen = selection.getConst(0, row, columns, 1);
        Magick::PixelPacket* to = target.get(0, row, columns, 1);
        if (!from || !chosen || !to) throw std::runtime_error("The picture's pixels cannot be read.");
        for (std::size_t x = 0; x < columns; ++x) {
            const Magick::PixelPacket& m = chosen[x];
            if (m.red == fill_red && m.green == fill_green && m.blue == fill_blue) to[x] = from[x];
        }
        target.sync();
    }
}

void FilterPictureOrSelection(Magick::Image& picture, Magick::Image& scratch, const Magick::Image& mask,
                              bool has_selection, const std::function<void(Magick::Image&)>& op)
{
    if (!has_selection) {
        op(picture);
        return;
    }
    scratch = picture;
    op(scratch);
    if (!PixelsReadable(scratch) || !SameSize(scratch, picture)) throw LibraryRefusal(kNoReadablePixels);
    MergeSelected(picture, scratch, mask);
}

void EnhancePicture(Magick::Image& picture)
{
    if (picture.columns() < kEnhanceSmallestSide || picture.rows() < kEnhanceSmallestSide)
        throw LibraryRefusal("the picture is smaller than 5 x 5 pixels.");
    picture.enhance();
}

bool ResultSizeFits(std::int64_t width, std::int64_t height)
{
    // The result is made while the window still holds its picture: it must
    // fit in what the windows' shared budget has left.
    return workspace::NewPictureFits(width, height);
}

PictureSize RotatedSize(std::int64_t columns, std::int64_t rows, double degrees)
{
    if (!std::isfinite(degrees)) return {columns, rows};
    const double turn = ReduceAngle(degrees);
    const double quarter = turn / 90.0;
    if (quarter == std::floor(quarter)) {
        const bool swapped = static_cast<long long>(std::fabs(quarter)) % 2 == 1;
        return swapped ? PictureSize{rows, columns} : PictureSize{columns, rows};
    }
    const double radians = turn * (3.14159265358979323846 / 180.0);
    const double c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
    const auto side = [](double extent) { return static_cast<std::int64_t>(std::ceil(extent)) + 2; };
    const double w = static_cast<double>(columns), h = static_cast<double>(rows);
    return {side(w * c + h * s), side(w * s + h * c)};
}

double ReduceAngle(double degrees)
{
    double turn = std::fmod(degrees, 360.0);
    if (turn < 0) turn += 360.0;
    // A tiny negative remainder plus 360 rounds to 360 itself.
    if (turn >= 360.0) turn = 0.0;
    return turn;
}

void RotatePictureAndMask(Magick::Image& picture, Magick::Image& mask, double degrees)
{
    const double turn = ReduceAngle(degrees);
    mask.backgroundColor(Magick::Color("black"));
    mask.rotate(turn);
    picture.rotate(turn);
}

void ResizePictureAndMask(Magick::Image& picture, Magick::Image& mask, const Magick::Geometry& geometry)
{
    picture.sample(geometry);
    mask.sample(geometry);
}

Magick::Image MakeAnaglyph(const Magick::Image& left, const Magick::Image& right)
{
    Magick::Image left_rgb = platform::RgbCopy(left);
    Magick::Image right_rgb = platform::RgbCopy(right);
    Magick::Image result = left_rgb;
    result.stereo(right_rgb);
    if (!left_rgb.matte() && !right_rgb.matte()) return result;
    // The library averages the 16-bit opacities, which a 16-bit build then
    // reads back one step more transparent than the mean of the 8-bit ones,
    // rounded down; and it keeps the left picture's flag, so a pair with one
    // transparent picture would show opaque.
    result.matte(true);
    result.modifyImage();
    const std::size_t columns = result.columns();
    const std::size_t rows = result.rows();
    // A view each: the pair may be one picture, whose rows one view would share.
    Magick::Pixels left_view(left_rgb), right_view(right_rgb), out(result);
    for (std::size_t y = 0; y < rows; ++y) {
        const auto row = static_cast<ssize_t>(y);
        const Magick::PixelPacket* l = left_view.getConst(0, row, columns, 1);
        const Magick::PixelPacket* r = right_view.getConst(0, row, columns, 1);
        Magick::PixelPacket* o = out.get(0, row, columns, 1);
        if (!l || !r || !o) throw std::runtime_error("The anaglyph's pixels cannot be read.");
        for (std::size_t x = 0; x < columns; ++x)
            o[x].opacity = static_cast<Magick::Quantum>(
                (OpacityByte(left_rgb, l[x]) + OpacityByte(right_rgb, r[x])) / 2u * kQuantumPerByte);
        out.sync();
    }
    return result;
}

} // namespace operations
