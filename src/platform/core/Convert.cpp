/*
 * Parses decimal integers and floating-point numbers and formats doubles through std::from_chars
 * and std::to_chars, which ignore the process locale. The parsers trim blanks, run their own
 * syntax checks where from_chars accepts more or less than wanted, and throw ConversionError
 * quoting the untrimmed text. StrToFloat uses decimalMagnitude only to tell overflow from
 * underflow.
 */
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

namespace platform {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs are removed; a newline or other whitespace stays and makes the text
// invalid.
std::string_view trimmed(std::string_view t)
{
    while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && isBlank(t.back())) t.remove_suffix(1);
    return t;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void failInteger(std::string_view text)
{
    throw ConversionError("'" + std::string(text) + "' is not a valid integer value");
}

[[noreturn]] void failFloat(std::string_view text)
{
    throw ConversionError("'" + std::string(text) + "' is not a valid floating point value");
}

// Optional sign, digits with at most one point and at least one digit,
// optional exponent with optional sign and at least one digit.
bool isDecimalSyntax(std::string_view t)
{
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (isDigit(t[i])) ++digits;
        else if (t[i] == '.' && !point) point = true;
        else break;
    }
    // A point alone, as in "." or "-.", has no digit and fails; "5." and ".5" pass.
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t expDigits = 0;
        for (; i < t.size() && isDigit(t[i]); ++i) ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == t.size();
}

// Rough decimal exponent of a text that passed isDecimalSyntax: positive
// for huge values, negative for tiny ones. Only its sign is used.
long decimalMagnitude(std::string_view t)
{
    std::size_t i = 0;
    if (t[i] == '+' || t[i] == '-') ++i;
    long intDigits = 0, leadingFractionZeros = 0;
    bool seenNonZero = false, inFraction = false;
    for (; i < t.size() && (isDigit(t[i]) || t[i] == '.'); ++i) {
        if (t[i] == '.') { inFraction = true; continue; }
        if (t[i] != '0') seenNonZero = true;
        if (!inFraction && seenNonZero) ++intDigits;
        if (inFraction && !seenNonZero) ++leadingFractionZeros;
    }
    long exponent = 0;
    if (i < t.size()) {
        ++i; // 'e'
        bool negative = false;
        if (t[i] == '+' || t[i] == '-') negative = (t[i++] == '-');
        // The cap of 100000 keeps a long run of exponent digits from overflowing; only the sign of
        // the result matters.
        for (; i < t.size(); ++i) exponent = std::min(exponent * 10 + (t[i] - '0'), 100000L);
        if (negative) exponent = -exponent;
    }
    // For "123.4e-2" intDigits is 3, giving 2, and the exponent -2 brings it to 0. For "0.004" the
    // two zeros after the point give -3.
    long magnitude = intDigits > 0 ? intDigits - 1 : -(leadingFractionZeros + 1);
    return magnitude + exponent;
}

} // namespace

std::int32_t StrToInt(std::string_view text)
{
    std::string_view t = trimmed(text);
    // from_chars reads a minus but not a plus; one sign at most.
    if (!t.empty() && t.front() == '+') {
        t.remove_prefix(1);
        // Rejects "+-5", which from_chars would otherwise read as negative once the plus is gone.
        if (!t.empty() && t.front() == '-') failInteger(text);
    }
    if (t.empty()) failInteger(text);
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, 10);
    // An out-of-range value gives result_out_of_range and trailing characters leave `end` short;
    // both are rejected.
    if (ec != std::errc() || end != t.data() + t.size()) failInteger(text);
    return value;
}

double StrToFloat(std::string_view text)
{
    std::string_view t = trimmed(text);
    if (!isDecimalSyntax(t)) failFloat(text);
    if (t.front() == '+') t.remove_prefix(1);
    double value = 0.0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
    // Underflow to zero is a number; overflow is not.
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports result_out_of_range for both overflow and underflow. "1e400" has a
        // positive magnitude and fails, while "1e-400" becomes a zero that keeps the text's sign.
        if (decimalMagnitude(t) > 0) failFloat(text);
        value = (t.front() == '-') ? -0.0 : 0.0;
    } else if (ec != std::errc() || end != t.data() + t.size()) {
        failFloat(text);
    }
    if (!std::isfinite(value)) failFloat(text);
    return value;
}

std::string FormatGeneral(double value, int digits)
{
    // FormatGeneral(1234, 0) is treated as one digit and gives "1e+03".
    if (digits < 1) digits = 1;
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
    // The result is an empty string when the requested digits do not fit the 64-byte buffer.
    if (ec != std::errc()) return std::string();
    return std::string(buf, end);
}

} // namespace platform
