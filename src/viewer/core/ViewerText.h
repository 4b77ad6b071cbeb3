#pragma once
// The texts of the height-map viewer: the cursor read-out with its height and
// the surface area, both in pixels or in the length scale's unit (UTF-8).
#include <optional>
#include <string>

namespace viewer {

// "X: x Y: y" zero-based, then " Height: " and the height with 6 significant
// digits divided by the scale + " " + unit, or + " Pixels" without a scale.
// No height part when `height` is empty; nothing for negative positions.
std::optional<std::string> FormatReadout(int x, int y, std::optional<float> height, double scale,
                                         const std::string& unit);

// The area with 7 significant digits: divided by the squared scale (held in
// single precision) + " " + unit + "²", or + " pixels²" when that square is 0.
std::string FormatArea(double sum, double scale, const std::string& unit);

// The 3-D view's wheel zoom: steps of the double 0.1, each result held in
// single precision; a step down only while the zoom is above 0.1.
float ZoomStepUp(float zoom);
std::optional<float> ZoomStepDown(float zoom);

} // namespace viewer
