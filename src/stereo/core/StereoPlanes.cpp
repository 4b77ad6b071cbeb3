#include "stereo/core/StereoPlanes.h"

#include "platform/core/RgbPicture.h"

#include <vector>

namespace stereo {

bool TiltGivesFiniteHeights(float tilt_angle, long long zone_left, long long zone_right)
{
    const float factor = HeightFactor(tilt_angle);
    if (!(factor > 0.0f)) return false; // also refuses NaN
    const float largest = static_cast<float>(static_cast<double>(zone_left + zone_right) / factor);
    return std::isfinite(largest);
}

void CopyRedPlane(const Magick::Image& picture, float* plane)
{
    const std::size_t columns = picture.columns();
    const std::size_t rows = picture.rows();
    if (columns == 0 || rows == 0) return;
    std::vector<unsigned char> red(columns * rows);
    // The red of a CMYK picture is its colour's red, not the cyan ink its
    // first channel holds; the copy leaves the window's picture as it is.
    Magick::Image source = platform::RgbCopy(picture);
    // One export of 8-bit red samples, row by row (the library's samples are 16-bit).
    source.write(0, 0, columns, rows, "R", Magick::CharPixel, red.data());
    for (std::size_t y = 0; y < rows; ++y) {
        const unsigned char* row = red.data() + y * columns;
        for (std::size_t x = 0; x < columns; ++x) plane[x * rows + y] = static_cast<float>(row[x]);
    }
}

} // namespace stereo
