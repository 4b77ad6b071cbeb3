/*
 * Computes the picture points of a selection drag, the rubber band that previews them in control
 * pixels, and the changes that selection commands make to a mask in which "yellow" marks selected
 * pixels and "black" unselected ones. BandOf and CommitShape both go through AdjustDrag and
 * EllipseOf, so the preview and the committed shape cover the same pixels. CommitShape changes the
 * mask's fill colour, which is shared state, and a restorer puts it back when the call ends. The
 * rest shift, invert, threshold-load and crop the mask, and parse the text of the Set Scale
 * dialog.
 */
#include "workspace/core/SelectionShapes.h"

#include "platform/core/Convert.h"
#include "platform/core/RgbPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace workspace {
namespace {

// Puts the mask's fill colour back to "yellow" however the drawing ends: a
// mask left filling in black would make every later test of a pixel
// against the fill colour read the unselected pixels as selected.
class FillColourRestorer {
public:
    // Keeps only a reference, so the mask must outlive the restorer.
    explicit FillColourRestorer(Magick::Image& mask) : mask_(mask) {}
    ~FillColourRestorer()
    {
        // Errors are swallowed because a destructor that throws while an exception is already
        // unwinding would end the program.
        try {
            mask_.fillColor(Magick::Color("yellow"));
        } catch (...) {
        }
    }
    // Copying is disabled so that exactly one object restores the colour.
    FillColourRestorer(const FillColourRestorer&) = delete;
    FillColourRestorer& operator=(const FillColourRestorer&) = delete;

private:
    Magick::Image& mask_;
};

// Sets the pixels of the inclusive box, clipped to the mask, to `colour`.
void FillBox(Magick::Image& mask, int left, int top, int right, int bottom, const Magick::Color& colour)
{
    // Clips the box to the mask; for example, -3..5 on a 4-column mask becomes 0..3, and a box
    // lying wholly outside fails the test below and writes nothing.
    const int columns = static_cast<int>(mask.columns()), rows = static_cast<int>(mask.rows());
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, columns - 1);
    bottom = std::min(bottom, rows - 1);
    if (left > right || top > bottom) return;
    // Makes the mask's pixels its own, so the write does not reach snapshots that share them.
    mask.modifyImage();
    if (mask.classType() != Magick::DirectClass) mask.classType(Magick::DirectClass);
    // Each row is fetched, filled and synced before the next one is fetched.
    Magick::Pixels view(mask);
    const Magick::PixelPacket value = colour;
    const std::size_t width = static_cast<std::size_t>(right - left + 1);
    for (int y = top; y <= bottom; ++y) {
        Magick::PixelPacket* row = view.get(left, y, width, 1);
        if (!row) throw std::runtime_error("Cannot write the selection mask");
        std::fill(row, row + width, value);
        view.sync();
    }
}

// Rewrites every mask pixel inside columns x rows from the top left as
// `yellow` or `black`, as `selected` tells for it.
template <class Selected>
void RewriteMask(Magick::Image& mask, std::size_t columns, std::size_t rows, Selected selected)
{
    // Clips the area to the mask, so a larger source size passed in by LoadMaskFromPicture cannot
    // write outside it.
    columns = std::min(columns, static_cast<std::size_t>(mask.columns()));
    rows = std::min(rows, static_cast<std::size_t>(mask.rows()));
    if (columns == 0 || rows == 0) return;
    mask.modifyImage();
    if (mask.classType() != Magick::DirectClass) mask.classType(Magick::DirectClass);
    const Magick::PixelPacket yellow = Magick::Color("yellow");
    const Magick::PixelPacket black = Magick::Color("black");
    Magick::Pixels view(mask);
    for (std::size_t y = 0; y < rows; ++y) {
        Magick::PixelPacket* row = view.get(0, static_cast<long>(y), columns, 1);
        if (!row) throw std::runtime_error("Cannot write the selection mask");
        // `selected` sees the pixel's current value before it is overwritten.
        for (std::size_t x = 0; x < columns; ++x) row[x] = selected(row[x]) ? yellow : black;
        view.sync();
    }
}

} // namespace

DragPoints AdjustDrag(DragPoints drag)
{
    // Equal coordinates take the else branch: anchor 5 with end 5 becomes anchor 4 with end 5.
    if (drag.end_x > drag.anchor_x) --drag.end_x;
    else --drag.anchor_x;
    if (drag.end_y > drag.anchor_y) --drag.end_y;
    else --drag.anchor_y;
    return drag;
}

EllipseShape EllipseOf(const DragPoints& p)
{
    // C++ integer division truncates toward zero.
    const int dx = (p.end_x - p.anchor_x) / 2;
    const int dy = (p.end_y - p.anchor_y) / 2;
    return {p.anchor_x + dx, p.anchor_y + dy, std::abs(dx), std::abs(dy)};
}

double LineLength(const DragPoints& p)
{
    // Widening to double before subtracting keeps large coordinates from overflowing int.
    const double dx = static_cast<double>(p.end_x) - p.anchor_x;
    const double dy = static_cast<double>(p.end_y) - p.anchor_y;
    return std::sqrt(dx * dx + dy * dy);
}

int PictureCoordinate(int control, float zoom)
{
    // Uses floor rather than truncation, so control pixel -1 at zoom 2 maps to picture pixel -1,
    // not 0.
    return static_cast<int>(std::floor(control / static_cast<double>(zoom)));
}

int FirstControlPixel(int picture, float zoom)
{
    // The product is a guess; the floor of the division decides.
    int x = static_cast<int>(std::ceil(picture * static_cast<double>(zoom)));
    while (PictureCoordinate(x - 1, zoom) >= picture) --x;
    while (PictureCoordinate(x, zoom) < picture) ++x;
    return x;
}

RubberBand BandOf(int tool, const DragPoints& drag, float zoom)
{
    RubberBand band;
    band.tool = tool;
    // For a click the band keeps shown false and zero coordinates, with only the tool set.
    if (drag.end_x == drag.anchor_x && drag.end_y == drag.anchor_y) return band;
    band.shown = true;
    const DragPoints p = AdjustDrag(drag);
    // Picture columns and rows left..right, top..bottom in control pixels.
    const auto box = [&](int left, int top, int right, int bottom) {
        band.left = FirstControlPixel(left, zoom);
        band.top = FirstControlPixel(top, zoom);
        // The last control pixel showing picture pixel `right` is the one just before the first
        // pixel of `right + 1`; at zoom 2 and right 4 that is 10 - 1 = 9.
        band.right = FirstControlPixel(right + 1, zoom) - 1;
        band.bottom = FirstControlPixel(bottom + 1, zoom) - 1;
    };
    switch (tool) {
    case kEllipseTool: {
        const EllipseShape e = EllipseOf(p);
        box(e.centre_x - e.radius_x, e.centre_y - e.radius_y, e.centre_x + e.radius_x, e.centre_y + e.radius_y);
        break;
    }
    case kLineTool:
        // Each line end uses the first control pixel of its picture pixel.
        band.x0 = FirstControlPixel(p.anchor_x, zoom);
        band.y0 = FirstControlPixel(p.anchor_y, zoom);
        band.x1 = FirstControlPixel(p.end_x, zoom);
        band.y1 = FirstControlPixel(p.end_y, zoom);
        break;
    default:
        box(std::min(p.anchor_x, p.end_x), std::min(p.anchor_y, p.end_y), std::max(p.anchor_x, p.end_x),
            std::max(p.anchor_y, p.end_y));
        break;
    }
    return band;
}

void CommitShape(Magick::Image& mask, int tool, const DragPoints& p, bool subtract)
{
    FillColourRestorer restore(mask);
    // The same colour serves as the fill for the library's drawing and as the direct value passed
    // to FillBox.
    const Magick::Color colour(subtract ? "black" : "yellow");
    mask.fillColor(colour);
    if (p.end_x == p.anchor_x && p.end_y == p.anchor_y) {
        // A point outside the picture (a one-pixel drag leaving column 0 or
        // row 0 toward the outside) is skipped: the library refuses it.
        if (p.anchor_x >= 0 && p.anchor_y >= 0 && p.anchor_x < static_cast<int>(mask.columns()) &&
            p.anchor_y < static_cast<int>(mask.rows()))
            FillBox(mask, p.anchor_x, p.anchor_y, p.anchor_x, p.anchor_y, colour);
        return;
    }
    switch (tool) {
    case kRectangleTool: {
        const int left = std::min(p.anchor_x, p.end_x), right = std::max(p.anchor_x, p.end_x);
        const int top = std::min(p.anchor_y, p.end_y), bottom = std::max(p.anchor_y, p.end_y);
        if (left == right || top == bottom) {
            FillBox(mask, left, top, right, bottom, colour);
        } else {
            mask.modifyImage();
            mask.draw(Magick::DrawableRectangle(left, top, right, bottom));
        }
        break;
    }
    case kEllipseTool: {
        const EllipseShape e = EllipseOf(p);
        mask.modifyImage();
        // The arc from 0 to 360 degrees draws the whole ellipse.
        mask.draw(Magick::DrawableEllipse(e.centre_x, e.centre_y, e.radius_x, e.radius_y, 0, 360));
        break;
    }
    case kLineTool:
        mask.modifyImage();
        mask.draw(Magick::DrawableLine(p.anchor_x, p.anchor_y, p.end_x, p.end_y));
        break;
    default:
        break;
    }
}

void ShiftMask(Magick::Image& mask, Magick::Image& work, int dx, int dy)
{
    // `work` first shares the mask's pixels and only gets its own after modifyImage. It is cleared
    // to black and the old mask is laid over it at (dx, dy); with dx 3, columns 0..2 end up
    // unselected.
    work = mask;
    work.modifyImage();
    if (work.classType() != Magick::DirectClass) work.classType(Magick::DirectClass);
    work.backgroundColor(Magick::Color("black"));
    work.erase();
    work.composite(mask, dx, dy, Magick::AtopCompositeOp);
    // Afterwards the mask shares the shifted pixels held by `work`.
    mask = work;
}

void InvertMask(Magick::Image& mask)
{
    const Magick::Color black("black");
    // The test is an exact match on all three channels, so any pixel that is not pure black, such
    // as a blended rim, becomes black.
    const Magick::Quantum r = black.redQuantum(), g = black.greenQuantum(), b = black.blueQuantum();
    RewriteMask(mask, mask.columns(), mask.rows(), [&](const Magick::PixelPacket& p) {
        return p.red == r && p.green == g && p.blue == b;
    });
}

void LoadMaskFromPicture(Magick::Image& mask, const Magick::Image& source)
{
    // Composited as it stands, a CMYK picture would give its cyan ink as red.
    const Magick::Image rgb = platform::RgbCopy(source);
    mask.modifyImage();
    // The composite is done to bring in the source's pixels; the rewrite that follows turns them
    // into the two mask colours.
    mask.composite(rgb, 0, 0, Magick::AtopCompositeOp);
    // Dark means an 8-bit red below 128, whatever the library's sample depth.
    RewriteMask(mask, source.columns(), source.rows(),
                [](const Magick::PixelPacket& p) { return p.red / 257u < 128u; });
}

Magick::Geometry CropGeometry(const SelectionRect& b)
{
    // Negative corners count as empty bounds. Left equal to right is one column wide.
    if (b.right < b.left || b.bottom < b.top || b.left < 0 || b.top < 0)
        throw std::invalid_argument("The selection bounds are empty.");
    return Magick::Geometry(static_cast<unsigned>(b.right - b.left + 1), static_cast<unsigned>(b.bottom - b.top + 1),
                            b.left, b.top);
}

void CropToBounds(Magick::Image& picture, Magick::Image& mask, const SelectionRect& bounds)
{
    const Magick::Geometry box = CropGeometry(bounds);
    const Magick::Geometry no_page(0, 0, 0, 0);
    picture.modifyImage();
    picture.crop(box);
    picture.page(no_page);
    mask.modifyImage();
    mask.crop(box);
    mask.page(no_page);
}

double ReadLeadingNumber(const std::string& text)
{
    std::size_t n = 0;
    bool digits = false;
    // Worked cases: ".5x" has no whole digits, takes the fraction, builds ".5" and reads "0.5";
    // "7." reads "7"; "." and "-3" read 0, since signs are not parsed.
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') { ++n; digits = true; }
    std::size_t end = n;
    if (n < text.size() && text[n] == '.') {
        std::size_t m = n + 1;
        bool fraction = false;
        while (m < text.size() && text[m] >= '0' && text[m] <= '9') { ++m; fraction = true; }
        // The end moves past the point only when a digit stands on one side of it.
        if (fraction || digits) end = m;
        digits = digits || fraction;
    }
    if (!digits) return 0.0;
    std::string number = text.substr(0, end);
    if (number.back() == '.') number.pop_back();
    if (number.front() == '.') number.insert(number.begin(), '0');
    return platform::StrToFloat(number);
}

std::string ScaleLabelText(double scale, const std::string& unit)
{
    return "Scale: " + platform::FormatGeneral(scale, 4) + " pixels/" + unit;
}

bool ComputeScale(const std::string& distance_text, const std::string& known_text, const std::string& unit,
                  double& scale, std::string& label)
{
    const double known = ReadLeadingNumber(known_text);
    // Known text with no leading number also reads 0, so a division by zero cannot happen. On
    // false, `scale` and `label` are left untouched.
    if (known == 0.0) return false;
    // Distance text with no leading number gives a scale of 0.
    scale = ReadLeadingNumber(distance_text) / known;
    label = ScaleLabelText(scale, unit);
    return true;
}

} // namespace workspace
