/*
 * Converts between a view's zoom, height ratio and step and the track-bar positions and field
 * texts of the options dialog, using the platform helpers for number text.
 */
#include "viewer/core/HMOptions.h"

#include "platform/core/Convert.h"
#include "platform/core/Exception.h"

#include <cmath>

namespace viewer {

int TrackBarPositionFromZoom(float scale_value)
{
    if (scale_value > 3.0) return kZoomTrackMax;
    // The product in extended precision, as the track bar was fed.
    const long double percent = static_cast<long double>(scale_value) * 100;
    // A zoom of 0.05 gives 5 percent, which is raised to 10, and a zoom of 1.234 gives about
    // 123.4, which truncates to 123.
    if (!(percent >= kZoomTrackMin)) return kZoomTrackMin;  // also not a number
    const int position = static_cast<int>(percent);
    return position > kZoomTrackMax ? kZoomTrackMax : position;
}

// The product is computed in double and then narrowed, so position 150 gives 1.5.
float ZoomFromTrackBar(int position) { return static_cast<float>(position * 0.01); }

std::string PercentText(int position) { return std::to_string(position) + "%"; }

std::string HeightRatioText(float height_ratio) { return platform::FloatToStr(height_ratio); }

std::optional<float> ParseHeightRatio(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    const float value = static_cast<float>(platform::StrToFloat(text));
    if (!std::isfinite(value))
        throw platform::ConversionError("'" + std::string(text) + "' is not a valid floating point value");
    return value;
}

std::optional<int> ParseStepSize(std::string_view text)
{
    const int step = platform::StrToInt(text);
    // "0" and "-2" give none, and the caller keeps its step.
    if (step < 1) return std::nullopt;
    return step;
}

} // namespace viewer
