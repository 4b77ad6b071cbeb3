#pragma once
// Text-to-number conversions and number formatting. Always "." as the
// decimal point, whatever the process locale.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Decimal integer with an optional sign; surrounding blanks are allowed.
// Throws ConversionError "'<text>' is not a valid integer value" for anything
// else, including values outside the 32-bit signed range.
std::int32_t StrToInt(std::string_view text);

// Decimal number: optional sign, digits with at most one point (at least one
// digit), optional exponent. Refuses "nan", "inf" and values that overflow a
// double. Throws ConversionError "'<text>' is not a valid floating point value".
double StrToFloat(std::string_view text);

// General format with `digits` significant digits: fixed notation unless the
// decimal exponent is below -4 or at least `digits`, then "d.ddde+XX";
// trailing zeros and a trailing point dropped.
std::string FormatGeneral(double value, int digits);

// The platform's default number-to-text conversion: 15 significant digits.
inline std::string FloatToStr(double value) { return FormatGeneral(value, 15); }

} // namespace platform
