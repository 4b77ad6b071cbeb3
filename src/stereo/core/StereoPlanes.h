#pragma once
// The inputs of the height-map scan: the red channel of a stereo pair as
// single-precision planes stored column by column, and the factor that turns
// a shift into a height.
#include <Magick++.h>

#include <cmath>
#include <cstddef>

namespace stereo {

// 2 sin(tilt / 2) with the tilt in degrees, pi taken as 3.1416, computed in
// double precision and held in single precision, exactly as the scan uses it.
inline float HeightFactor(float tilt_angle)
{
    return static_cast<float>(2.0 * std::sin(std::fmod(static_cast<double>(tilt_angle), 360.0) * (1.0 / 360.0) * 3.1416));
}

// True when the tilt gives heights that are positive and finite for every
// shift of the search range: the factor is strictly positive and the largest
// height, (zone_left + zone_right) / factor, is finite in single precision.
bool TiltGivesFiniteHeights(float tilt_angle, long long zone_left, long long zone_right);

// Writes the 8-bit red value of pixel (x, y) of `picture` to
// plane[x * rows + y] (one export of the whole picture, then a transpose).
// `plane` holds columns * rows floats.
void CopyRedPlane(const Magick::Image& picture, float* plane);

} // namespace stereo
