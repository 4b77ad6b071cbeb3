#pragma once
// What the height-map options dialog shows of a view's settings and how its
// field texts become settings again.
#include <optional>
#include <string>
#include <string_view>

namespace viewer {

inline constexpr int kZoomTrackMin = 10;
inline constexpr int kZoomTrackMax = 300;

// Track-bar position for a zoom: 300 above 3.0, else the zoom in percent
// truncated toward zero, kept within 10 ... 300.
int TrackBarPositionFromZoom(float scale_value);

// The zoom of a track-bar position: position x 0.01 in single precision.
float ZoomFromTrackBar(int position);

// The label beside the track bar: "100%".
std::string PercentText(int position);

// The height ratio as the field shows it (15 significant digits).
std::string HeightRatioText(float height_ratio);

// The height-ratio field: none when empty (the ratio stays); otherwise the
// number in single precision. Throws the platform's conversion error for a
// text that is no number and for one that single precision cannot hold
// (infinite or not a number once narrowed).
std::optional<float> ParseHeightRatio(std::string_view text);

// The step-size field: throws the platform's conversion error for an empty or
// bad text; none for a step below 1 (the view keeps its step).
std::optional<int> ParseStepSize(std::string_view text);

} // namespace viewer
