/*
 * Checks the conversions behind the zoom and height-ratio options. A zoom factor maps to a slider
 * position from 10 to 300, and back again along with its percent label. A height ratio or a step
 * size turns into the text that shows it and parses back from text. The parsing tests also pin
 * down which inputs give no value and which throw ConversionError.
 */
#include "platform/core/Exception.h"
#include "viewer/core/HMOptions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace viewer;

// Positions truncate rather than round. 0.7f is stored just below 0.7, so it gives 69, and the
// wheel step gives 89 the same way. Negative and NaN zooms clamp to 10, and zooms above 3 clamp to
// 300.
TEST(HMOptions, TrackBarPositionFromZoom)
{
    // One wheel step down from 1.0, rounded to single precision.
    const float wheel_down = static_cast<float>(1.0f - 0.1);
    struct Case { float zoom; int position; };
    for (const Case& c : {Case{1.0f, 100}, Case{wheel_down, 89}, Case{0.7f, 69}, Case{3.4f, 300},
                          Case{3.0f, 300}, Case{0.1f, 10}, Case{0.05f, 10}, Case{-1.0f, 10},
                          Case{2.5f, 250}, Case{1e30f, 300}, Case{std::nanf(""), 10}}) {
        EXPECT_EQ(TrackBarPositionFromZoom(c.zoom), c.position) << c.zoom;
    }
}

TEST(HMOptions, ZoomFromTrackBarAndLabel)
{
    // Positions map back as hundredths, so 69 gives exactly the float 0.69f.
    EXPECT_EQ(ZoomFromTrackBar(100), 1.0f);
    EXPECT_EQ(ZoomFromTrackBar(10), 0.1f);
    EXPECT_EQ(ZoomFromTrackBar(300), 3.0f);
    EXPECT_EQ(ZoomFromTrackBar(69), 0.69f);
    EXPECT_EQ(PercentText(69), "69%");
    EXPECT_EQ(PercentText(100), "100%");
}

TEST(HMOptions, HeightRatioTextHasUpTo15Digits)
{
    EXPECT_EQ(HeightRatioText(1.0f), "1");
    EXPECT_EQ(HeightRatioText(2.5f), "2.5");
    // The digits are those of the float nearest 50/37, not of the quotient itself, cut to fifteen
    // significant digits; parsing that text gives the same float back.
    EXPECT_EQ(HeightRatioText(50.0f / 37.0f), "1.35135138034821");
    EXPECT_EQ(HeightRatioText(0.015625f), "0.015625");
}

TEST(HMOptions, HeightRatioParsing)
{
    // Empty text gives no value instead of an error. Text that is not a number throws, and so does
    // a number beyond the float range, such as 1e39 or a 41-digit integer. The thrown message
    // quotes the text.
    EXPECT_EQ(ParseHeightRatio(""), std::nullopt);
    EXPECT_EQ(ParseHeightRatio("2.5"), 2.5f);
    EXPECT_EQ(ParseHeightRatio("1.35135138034821"), 50.0f / 37.0f);
    EXPECT_EQ(ParseHeightRatio("0"), 0.0f);
    const std::string huge = "1" + std::string(40, '0');  // a double, but no float
    for (const std::string& text : {std::string("."), std::string("1.2.3"), huge, std::string("1e39")}) {
        try {
            ParseHeightRatio(text);
            ADD_FAILURE() << text << " was accepted";
        } catch (const platform::ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid floating point value");
        }
    }
}

TEST(HMOptions, StepSizeParsing)
{
    EXPECT_EQ(ParseStepSize("3"), 3);
    EXPECT_EQ(ParseStepSize("99"), 99);
    // Zero gives no value however it is written, while empty text and a value beyond int range
    // throw.
    EXPECT_EQ(ParseStepSize("0"), std::nullopt);
    EXPECT_EQ(ParseStepSize("00"), std::nullopt);
    for (const char* text : {"", "99999999999"}) {
        try {
            ParseStepSize(text);
            ADD_FAILURE() << text << " was accepted";
        } catch (const platform::ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + text + "' is not a valid integer value");
        }
    }
}
