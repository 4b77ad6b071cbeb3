#pragma once
// Camera, projection and mouse orbit of the 3-D height-map view.
#include <optional>

namespace viewer {

// Both camera angles of a new view: the single-precision value of 3.14159 / 3.
inline constexpr float kInitialAngle = static_cast<float>(3.14159 / 3);
inline constexpr double kCameraDistance = 300.0;
// Radians turned per pixel of mouse movement.
inline constexpr double kOrbitFactor = 0.003;

struct Point3 {
    double x, y, z;
};

// The orbit camera's eye, looking at the origin with (0, 1, 0) up.
Point3 EyePosition(float azimuth, float polar_angle);

struct ViewportSetup {
    int width;          // device pixels
    int height;         // device pixels
    double fovy;        // degrees
    double aspect;
    double z_near;
    double z_far;
};

// Viewport and perspective for a client area of width x height logical
// pixels: a zero size counts as 1; the viewport covers the device pixels
// (size x device pixel ratio, at least 1) so a scaled screen is filled.
ViewportSetup ViewportFor(int width, int height, double device_pixel_ratio);

// An angle after the mouse moved from `last` to `now` while dragging.
float TurnAngle(float angle, int last, int now);

// The vertical exaggeration that spans the whole height range over about 50
// units; none when the range is 0 (the view keeps its ratio).
std::optional<float> HeightRatioForRange(float max, float min);

} // namespace viewer
