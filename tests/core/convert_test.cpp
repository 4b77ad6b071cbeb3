/*
 * Tests the platform's conversions between text and numbers. StrToInt and StrToFloat must read
 * decimal text, with surrounding spaces and one leading sign allowed, and must refuse anything
 * else with a ConversionError whose message quotes the text. FormatGeneral is checked for how many
 * significant digits it keeps and when it switches to exponent notation. One test moves the C
 * numeric locale to one whose decimal separator is a comma, checks that reading and formatting
 * still use the point, and then puts the saved locale back.
 */
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

using platform::ConversionError;
using platform::FormatGeneral;
using platform::StrToFloat;
using platform::StrToInt;

namespace {

// Runs one conversion and returns the caught ConversionError's message, or "no error" when the
// call returns normally, so a refusal and its exact wording are checked with a single EXPECT_EQ.
// Any other exception is not caught here and fails the test.
std::string conversionMessage(auto&& convert, const std::string& text)
{
    try {
        convert(text);
    } catch (const ConversionError& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(StrToInt, ReadsDecimalIntegersInTheSignedRange)
{
    struct Case { const char* text; std::int32_t value; };
    // The cases cover leading zeros, an explicit plus sign, surrounding spaces, and both ends of
    // the 32-bit signed range.
    for (const Case& c : {Case{"0", 0}, Case{"0012", 12}, Case{"9999", 9999}, Case{"-5", -5},
                          Case{"+7", 7}, Case{" 42 ", 42}, Case{"2147483647", 2147483647},
                          Case{"-2147483648", INT32_MIN}}) {
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    }
}

TEST(StrToInt, RefusesWithThePlatformMessage)
{
    // The cases cover one past each end of the range, a fraction, trailing letters, doubled or
    // mixed signs, a lone sign, and an inner space. Each one must give exactly the quoted message.
    for (const char* text : {"", " ", "2147483648", "-2147483649", "99999999999999999999", "1.5",
                             "12a", "a", "--1", "+-1", "-+1", "++1", "+", "1 2"}) {
        EXPECT_EQ(conversionMessage(StrToInt, text),
                  std::string("'") + text + "' is not a valid integer value");
    }
}

TEST(StrToFloat, ReadsDecimalNumbers)
{
    struct Case { const char* text; double value; };
    // "1e-400" underflows to 0 and is still accepted, while "1e400" in the next test overflows and
    // is refused.
    for (const Case& c : {Case{"0.5", 0.5}, Case{"12", 12.0}, Case{"12.", 12.0}, Case{".25", 0.25},
                          Case{"-1.5", -1.5}, Case{"+2", 2.0}, Case{"1e3", 1000.0},
                          Case{"2.5E-2", 0.025}, Case{" 3.25 ", 3.25}, Case{"1e-400", 0.0}}) {
        EXPECT_DOUBLE_EQ(StrToFloat(c.text), c.value) << c.text;
    }
}

TEST(StrToFloat, RefusesNonNumbersNanAndInfinity)
{
    for (const char* text : {"", ".", "-", "1.2.3", "..", "1-", "-.", "e5", "1e", "1e+", "nan", "NaN",
                             "inf", "-inf", "infinity", "1e400", "0x10", "1,5"}) {
        EXPECT_EQ(conversionMessage(StrToFloat, text),
                  std::string("'") + text + "' is not a valid floating point value");
    }
}

TEST(StrToFloat, UsesThePointUnderACommaLocale)
{
    // A null name only queries the locale. The result is copied into a string because a later
    // setlocale call may overwrite the text it points to.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    const char* comma = nullptr;
    // Tries the names in turn and keeps the first one the system accepts. The test skips when none
    // of them is installed.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name)) { comma = name; break; }
    }
    if (!comma) GTEST_SKIP() << "no comma locale installed";
    // Confirms that the locale really uses a comma, so that a conversion which followed the locale
    // would fail the two checks below.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_DOUBLE_EQ(StrToFloat("0.5"), 0.5);
    EXPECT_EQ(FormatGeneral(0.5, 6), "0.5");
    // Puts the saved numeric locale back so that later tests run under it.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(FormatGeneral, SignificantDigitsAndNotation)
{
    struct Case { double value; int digits; const char* text; };
    for (const Case& c : {
             // Worked cases: 9999.5 at 4 digits rounds to 10000, which needs 5 digits, so it turns
             // into "1e+04". 99.005 at 4 digits drops its trailing zeros and gives "99". 0.0001
             // stays in fixed notation, while 0.00001234 has exponent -5 and switches to exponent
             // notation.
             Case{5.0, 6, "5"}, Case{12.5 / 2.5, 6, "5"}, Case{123.456, 4, "123.5"},
             Case{9999.5, 4, "1e+04"}, Case{0.0, 7, "0"}, Case{1.41421356237, 7, "1.414214"},
             Case{1234.567, 7, "1234.567"}, Case{0.0001, 6, "0.0001"}, Case{0.00001234, 6, "1.234e-05"},
             Case{123456.0, 6, "123456"}, Case{1234567.0, 6, "1.23457e+06"}, Case{-2.5, 4, "-2.5"},
             Case{99.005, 4, "99"}, Case{1.0 / 3.0, 15, "0.333333333333333"}, Case{81.0, 7, "81"},
             Case{1e100, 7, "1e+100"}}) {
        EXPECT_EQ(FormatGeneral(c.value, c.digits), c.text) << c.value << " with " << c.digits;
    }
}
