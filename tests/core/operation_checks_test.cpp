// The checks of the image commands: texts in, the exact message (or the
// values) out, in the order the commands test them.
#include "operations/core/OperationChecks.h"

#include "platform/core/Exception.h"

#include <Magick++.h>
#include <magick/api.h>
#include <magick/gem.h>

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
    for (const Case& c : cases)
        EXPECT_EQ(Shown(CheckSharpen(c.radius, c.sigma, 640, 480)), c.message) << c.radius << " / " << c.sigma;
}

TEST(OperationChecks, TheSearchedKernelWidthIsTheLibrarys)
{
    // Every sigma of a fine sweep up to widths of about 2200, and a few far
    // beyond; the library's own search is the reference.
    int compared = 0;
    for (double sigma = 0.2; sigma < 300; sigma *= 1.003, ++compared) {
        const std::int64_t expected = MagickLib::GetOptimalKernelWidth(0.0, sigma);
        ASSERT_EQ(SearchedKernelWidth(sigma, 1 << 20), expected) << sigma;
        ASSERT_EQ(SearchedKernelWidth(-sigma, 1 << 20), expected) << -sigma;
    }
    EXPECT_GT(compared, 2000);
    for (const double sigma : {1000.0, 3000.0})
        EXPECT_EQ(SearchedKernelWidth(sigma, 1 << 20), MagickLib::GetOptimalKernelWidth(0.0, sigma)) << sigma;
    // Past the limit the search stops at the first width beyond it.
    EXPECT_EQ(SearchedKernelWidth(1e6, 480), 481);
    EXPECT_EQ(SearchedKernelWidth(1e6, 479), 481);
    EXPECT_EQ(SearchedKernelWidth(1.7e308, 20), 21); // 0 / 0 never ends the search
    EXPECT_EQ(SearchedKernelWidth(1e300, 20), 21);
    EXPECT_EQ(SearchedKernelWidth(2.0, 1), 3);
}

TEST(OperationChecks, SharpenRefusesASigmaExactlyWhereTheLibraryFindsItsKernelTooWide)
{
    // Sharpen with a radius of 0 on small pictures across the sigmas where
    // the kernel outgrows them: the check refuses where the library would.
    struct Size { std::size_t columns, rows; };
    for (const Size size : {Size{9, 9}, Size{20, 12}, Size{3, 40}, Size{1, 1}, Size{2, 7}}) {
        int refused = 0, passed = 0;
        for (double sigma = 0.05; sigma < 3.5; sigma *= 1.02) {
            const std::string text = std::to_string(sigma);
            const double typed = std::stod(text);
            Magick::Image picture(Magick::Geometry(size.columns, size.rows), Magick::Color("grey"));
            bool library_refuses = false;
            try {
                picture.sharpen(0.0, typed);
            } catch (const Magick::Exception& e) {
                library_refuses = std::string(e.what()).find("image smaller than radius") != std::string::npos;
                ASSERT_TRUE(library_refuses) << e.what();
            }
            const CheckMessage message = CheckSharpen("0", text, size.columns, size.rows);
            EXPECT_EQ(Shown(message), library_refuses ? kValuesMatchImage : "passes")
                << size.columns << " x " << size.rows << ", sigma " << text;
            (library_refuses ? refused : passed)++;
        }
        EXPECT_GT(refused, 0) << size.columns << " x " << size.rows;
        if (size.columns > 2 && size.rows > 2) {
            EXPECT_GT(passed, 0) << size.columns << " x " << size.rows;
        }
    }
}

TEST(OperationChecks, SharpenRefusesTheSigmasWhoseSearchRunsForSecondsOrForEver)
{
    // On 640 x 480 the library's search takes 3 s for 1e4, 8 to 12 s for
    // 1e6 up to 7e307 and never ends from about 7.2e307; every one would
    // end with a kernel too wide for the picture.
    struct Case { const char* radius; const char* sigma; std::string message; };
    const Case cases[] = {
        {"0", "1e4", kValuesMatchImage},       {"0", "1e6", kValuesMatchImage},
        {"0", "-1e6", kValuesMatchImage},      {"0.0", "1e10", kValuesMatchImage},
        {"0", "1e300", kValuesMatchImage},     {"0", "7e307", kValuesMatchImage},
        {"0", "7.2e307", kValuesMatchImage},   {"0", "1.7e308", kValuesMatchImage},
        {"00000", "1.7976931348623157e308", kValuesMatchImage},
        {"0", "1e999", kValuesZero},           {"0", "70", kValuesMatchImage},
        // The largest sigma whose kernel fits 480 rows (479 wide), and the
        // next double (481 wide).
        {"0", "69.703178245797176", "passes"}, {"0", "69.70317824579719", kValuesMatchImage},
        {"0", "50", "passes"},                 {"0", "0.5", "passes"},
        {"1", "1.7e308", "passes"},            // a radius fixes the width: no search
        {"99999", "1e6", "passes"},            // the library refuses that width at once
        {"0", "1e6x", "passes"},               // no number: fails in the late conversion
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shown(CheckSharpen(c.radius, c.sigma, 640, 480)), c.message) << c.radius << " / " << c.sigma;
    // The bound is the smaller side, whichever it is.
    EXPECT_EQ(Shown(CheckSharpen("0", "70", 480, 640)), kValuesMatchImage);
    EXPECT_EQ(Shown(CheckSharpen("0", "70", 5000, 5000)), "passes");
}

// The library's blur takes any radius; its kernel (2 ceil(radius) + 1, or
// the width its search picks for sigma 1 when the radius is not above 0)
// may not be wider or higher than the picture, on either side of the bound.
TEST(OperationChecks, BlurRefusesAKernelWiderOrHigherThanThePicture)
{
    ASSERT_EQ(MagickLib::GetOptimalKernelWidth1D(0.0, kBlurSigma), 9);
    struct Case { const char* radius; std::size_t columns, rows; bool refused; };
    const Case cases[] = {
        // 640 x 480: 239 gives a kernel of 479, a hair more gives 481.
        {"239", 640, 480, false}, {"239.5", 640, 480, true}, {"239.000001", 640, 480, true},
        {"240", 640, 480, true}, {"500", 640, 480, true}, {"238.9", 640, 480, false},
        // The smaller side bounds it, whichever it is.
        {"239", 480, 640, false}, {"240", 480, 640, true}, {"300", 5000, 601, false}, {"300.1", 5000, 601, true},
        // 100 x 100 and 9 x 9: 49 and 4 still fit.
        {"49", 100, 100, false}, {"49.01", 100, 100, true}, {"50", 100, 100, true},
        {"4", 9, 9, false}, {"4.5", 9, 9, true},
        // Radius 0 or below: the searched 9.
        {"0", 9, 9, false}, {"0", 8, 9, true}, {"0", 9, 8, true}, {"-3", 9, 9, false}, {"-3", 8, 8, true},
        {"0", 1, 1, true},
        // Any radius above 0 is at least 3 wide: nothing fits 1 x 1 or 2 x n.
        {"0.001", 1, 1, true}, {"0.5", 2, 7, true}, {"0.5", 3, 3, false}, {"1", 3, 3, false}, {"1.01", 3, 3, true},
        // Beyond any integer width, and infinities.
        {"1e300", 640, 480, true}, {"1.7976931348623157e308", 640, 480, true}, {"1e999", 640, 480, true},
        {"-1e999", 640, 480, false},
        // No number: left to the conversion after the snapshot.
        {"1.2.3", 1, 1, false}, {".", 1, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlurKernelOutgrows(c.radius, c.columns, c.rows), c.refused)
            << c.radius << " on " << c.columns << " x " << c.rows;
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
