/*
 * Computes the 3-D view's geometry: the orbit eye on a sphere, the viewport and perspective
 * numbers, the angle change per dragged pixel, and the default height exaggeration.
 */
#include "viewer/core/ViewGeometry.h"

#include <cmath>

namespace viewer {

Point3 EyePosition(float azimuth, float polar_angle)
{
    const double a = azimuth;
    const double p = polar_angle;
    // The polar angle is measured from +y. At both initial angles of about pi/3, the eye is near
    // (130, 150, 225).
    return {kCameraDistance * std::cos(a) * std::sin(p), kCameraDistance * std::cos(p),
            kCameraDistance * std::sin(a) * std::sin(p)};
}

ViewportSetup ViewportFor(int width, int height, double device_pixel_ratio)
{
    if (width <= 0) width = 1;
    if (height <= 0) height = 1;
    if (!(device_pixel_ratio > 0)) device_pixel_ratio = 1;
    auto device = [&](int logical) {
        // For example, 101 logical pixels at ratio 1.5 give 151.5, which rounds to 152.
        const long scaled = std::lround(logical * device_pixel_ratio);
        return scaled < 1 ? 1 : static_cast<int>(scaled);
    };
    return {device(width), device(height), 45.0, static_cast<double>(width) / static_cast<double>(height),
            static_cast<double>(0.1f), 500.0};
}

float TurnAngle(float angle, int last, int now)
{
    // Dragging from x = 100 to x = 110 adds 10 * 0.003 = 0.03 radians.
    return static_cast<float>(angle - (static_cast<double>(last) - now) * kOrbitFactor);
}

std::optional<float> HeightRatioForRange(float max, float min)
{
    const float range = max - min;
    if (range == 0) return std::nullopt;
    // A range of 10 gives a ratio of 5.
    return 50 / range;
}

} // namespace viewer
