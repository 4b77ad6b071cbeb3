#include "operations/core/ImageOperations.h"

#include "operations/core/PictureChange.h"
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

// A copy in red, green and blue when the picture holds inks.
Magick::Image RgbCopy(const Magick::Image& picture)
{
    Magick::Image copy = picture;
    if (copy.colorSpace() == Magick::CMYKColorspace) copy.colorSpace(Magick::RGBColorspace);
    return copy;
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

bool PixelsReadable(const Magick::Image& picture)
{
    const std::size_t columns = picture.columns(), rows = picture.rows();
    if (columns == 0 || rows == 0) return false;
    try {
        Magick::Image shared = picture;
        Magick::Pixels view(shared);
        for (const std::size_t y : {std::size_t{0}, rows - 1})
            if (!view.getConst(0, static_cast<long>(y), columns, 1)) return false;
    } catch (const Magick::Exception&) {
        return false;
    }
    return true;
}

void ResizePictureAndMask(Magick::Image& picture, Magick::Image& mask, const Magick::Geometry& geometry)
{
    picture.sample(geometry);
    mask.sample(geometry);
}

Magick::Image MakeAnaglyph(const Magick::Image& left, const Magick::Image& right)
{
    Magick::Image result = RgbCopy(left);
    result.stereo(RgbCopy(right));
    return result;
}

} // namespace operations
