// The checks of the image commands: texts in, the exact message (or the
// values) out, in the order the commands test them.
#include "operations/core/OperationChecks.h"

#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

using namespace operations;

namespace {
std::string Shown(const CheckMessage& message) { return message.value_or("passes"); }
} // namespace

TEST(OperationChecks, OneFieldCommandsRefuseAnEmptyText)
{
    struct Case { const char* text; std::string radius_message; int radius; std::string value_message; };
    for (const Case& c : {Case{"", kValueEmpty, 0, kValuesEmpty}, Case{"0", "passes", 0, "passes"},
                          Case{"07", "passes", 7, "passes"}, Case{"99", "passes", 99, "passes"}}) {
        const RadiusFields fields = CheckRadius(c.text);
        EXPECT_EQ(Shown(fields.message), c.radius_message) << c.text;
        if (!fields.message) {
            EXPECT_EQ(fields.radius, c.radius) << c.text;
        }
        EXPECT_EQ(Shown(CheckOneValue(c.text)), c.value_message) << c.text;
    }
    // A pasted number too long for an integer fails before the snapshot.
    EXPECT_THROW(CheckRadius("99999999999"), platform::ConversionError);
    // Blur, contrast and threshold convert later: their checks let it pass.
    EXPECT_EQ(Shown(CheckOneValue("1.2.3")), "passes");
}

TEST(OperationChecks, AdaptiveThresholdChecksEmptyThenSizeThenZero)
{
    struct Case { const char* width; const char* height; const char* offset; std::string message; };
    const Case cases[] = {
        {"", "3", "0", kValuesEmpty},
        {"3", "", "0", kValuesEmpty},
        {"3", "3", "", kValuesEmpty},
        {"0", "0", "0", kValuesZero}, // the dialog's defaults
        {"0", "3", "0", kValuesZero},
        {"3", "0", "0", kValuesZero},
        {"40", "30", "0", "passes"},  // the picture's own size passes
        {"41", "30", "0", kValuesMatchImage},
        {"40", "31", "0", kValuesMatchImage},
        {"0", "31", "0", kValuesMatchImage},
        {"1", "1", "999", "passes"},
        {"1", "1", "99999999999", "passes"}, // the offset converts after the snapshot
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shown(CheckAdaptiveThreshold(c.width, c.height, c.offset, 40, 30)), c.message)
            << c.width << " " << c.height << " " << c.offset;
    EXPECT_THROW(CheckAdaptiveThreshold("99999999999", "1", "0", 40, 30), platform::ConversionError);
}

TEST(OperationChecks, SharpenRefusesTheRadiusAndSigmaTheLibraryNeverReturnsFrom)
{
    struct Case { const char* radius; const char* sigma; std::string message; };
    const Case cases[] = {
        {"", "0.5", kValuesEmpty},
        {"1", "", kValuesEmpty},
        {"", "", kValuesEmpty},
        {"0", "0", kValuesZero},
        {"0.0", "-0", kValuesZero},
        {"00", "0.000", kValuesZero},
        {"0", "nan", kValuesZero},
        {"0", "NaN", kValuesZero},
        {"0", "inf", kValuesZero},
        {"0", "-Infinity", kValuesZero},
        {"0", "1e999", kValuesZero},      // overflows to infinity
        {"0", "1e-200", kValuesZero},
        {"0", "-1.4e-162", kValuesZero},
        {"0", "9.9e-151", kValuesZero},
        {"0", " 0 ", kValuesZero},
        {"0", "1e-149", "passes"},
        {"0", "0.5", "passes"},
        {"1", "0", "passes"},             // a radius other than 0 returns
        {"0.5", "nan", "passes"},
        {"0", "abc", "passes"},           // no number: fails in the late conversion
        {"0", "0x", "passes"},
        {".", "0", "passes"},
        {"1.2.3", "0", "passes"},
    };
    for (const Case& c : cases) EXPECT_EQ(Shown(CheckSharpen(c.radius, c.sigma)), c.message) << c.radius << " / " << c.sigma;
}

TEST(OperationChecks, ResizeTestsEmptyZeroThenLow)
{
    struct Case { const char* width; const char* height; std::string message; };
    const Case cases[] = {
        {"", "5", kValuesEmpty},   {"5", "", kValuesEmpty},   {"0", "5", kValuesEmpty},
        {"5", "0000", kValuesEmpty}, {"0", "99999999999", kValuesEmpty}, // width 0 stops before the height converts
        {"1", "5", kValuesTooLow}, {"5", "2", kValuesTooLow}, {"2", "2", kValuesTooLow},
        {"3", "3", "passes"},       {"0100", "0050", "passes"},
    };
    for (const Case& c : cases) EXPECT_EQ(Shown(CheckResize(c.width, c.height).message), c.message) << c.width << " x " << c.height;
    const ResizeFields fields = CheckResize("0100", "0050");
    EXPECT_EQ(fields.width, 100);
    EXPECT_EQ(fields.height, 50);
    EXPECT_THROW(CheckResize("99999999999", "0"), platform::ConversionError);
    EXPECT_EQ(CheckRotate(""), CheckMessage(kValueEmpty));
    EXPECT_EQ(CheckRotate("-"), std::nullopt); // converts after the snapshot
}

TEST(OperationChecks, ResizeGeometryKeepsTheTextsAsTyped)
{
    EXPECT_EQ(ResizeGeometryText("0100", "0050"), "0100x0050!");
    EXPECT_EQ(ResizeGeometryText("3", "9999"), "3x9999!");
}

TEST(OperationChecks, QuietParseReadsNumbersAndNonFiniteWithoutThrowing)
{
    struct Case { const char* text; std::optional<double> value; };
    for (const Case& c : {Case{"0.5", 0.5}, Case{"-2", -2.0}, Case{"+3", 3.0}, Case{" 1.5 ", 1.5}, Case{"1e-400", 0.0},
                          Case{"abc", std::nullopt}, Case{"", std::nullopt}, Case{"1.2.3", std::nullopt},
                          Case{"-", std::nullopt}, Case{"2-", std::nullopt}}) {
        EXPECT_EQ(ParseDecimalQuietly(c.text), c.value) << c.text;
    }
    EXPECT_TRUE(std::isnan(ParseDecimalQuietly("nan").value()));
    EXPECT_TRUE(std::isinf(ParseDecimalQuietly("-inf").value()));
}

TEST(OperationChecks, TypedLevelsScaleToSixteenBitSamples)
{
    EXPECT_DOUBLE_EQ(ScaleToSamples(0), 0.0);
    EXPECT_DOUBLE_EQ(ScaleToSamples(255), 65535.0);
    EXPECT_DOUBLE_EQ(ScaleToSamples(128), 32896.0);
}
