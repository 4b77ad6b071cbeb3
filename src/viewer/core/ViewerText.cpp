/*
 * Builds the viewer's display strings and wheel-zoom steps: the cursor read-out and the surface
 * area are divided by the length scale (squared for area) when it is nonzero, otherwise left in
 * pixels.
 */
#include "viewer/core/ViewerText.h"

#include "platform/core/Convert.h"

namespace viewer {

std::optional<std::string> FormatReadout(int x, int y, std::optional<float> height, double scale,
                                         const std::string& unit)
{
    // A negative coordinate gives no text at all, not even the position.
    if (x < 0 || y < 0) return std::nullopt;
    std::string text = "X: " + std::to_string(x) + " Y: " + std::to_string(y);
    if (height) {
        text += " Height: ";
        if (scale != 0.0)
            text += platform::FormatGeneral(*height / scale, 6) + " " + unit;
        else
            text += platform::FormatGeneral(*height, 6) + " Pixels";
    }
    return text;
}

std::string FormatArea(double sum, double scale, const std::string& unit)
{
    // The square is held in single precision, so a scale of 1e-30 squares to 0 and the pixel
    // branch is taken.
    const float square = static_cast<float>(scale * scale);
    if (square != 0.0f) return platform::FormatGeneral(sum / square, 7) + " " + unit + "\u00B2";
    return platform::FormatGeneral(sum, 7) + " pixels\u00B2";
}

float ZoomStepUp(float zoom) { return static_cast<float>(zoom + 0.1); }

std::optional<float> ZoomStepDown(float zoom)
{
    // The negated test also refuses NaN.
    if (!(zoom > 0.1)) return std::nullopt;
    return static_cast<float>(zoom - 0.1);
}

} // namespace viewer
