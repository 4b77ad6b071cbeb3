#include "operations/core/OperationChecks.h"

#include "platform/core/Convert.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace operations {
namespace {

// The C locale, so that the point is the decimal separator whatever the
// process locale says.
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    return c;
}

// A sharpen radius the library does not take as a kernel width: it searches
// one from the sigma instead (it does so for 0, and for a negative radius or
// NaN alike).
bool SearchesKernelWidth(double radius) { return !(radius > 0.0); }

// Decides a sigma the library's search would never return from: not finite,
// or so small that its 2 sigma^2 underflows.
bool SearchNeverEnds(double sigma) { return !std::isfinite(sigma) || std::fabs(sigma) < 1e-150; }

} // namespace

std::int64_t SearchedKernelWidth(double sigma, std::int64_t limit)
{
    // The library's weight of offset u, and its test of a width: the weight
    // at the edge over the sum of the weights across the width, times the
    // largest 16-bit sample, truncated to zero. It tries 5, 7, 9, ... and
    // takes the width before the first that passes; it sums every width
    // afresh, here the sum grows by the two new edges.
    const double two_sigma_squared = 2.0 * sigma * sigma;
    const double scale = 2.50662827463100024161 * sigma; // sqrt(2 pi) sigma
    const auto weight = [&](std::int64_t u) {
        const double d = static_cast<double>(u);
        return std::exp(-(d * d) / two_sigma_squared) / scale;
    };
    double sum = weight(0) + 2.0 * weight(1) + 2.0 * weight(2);
    for (std::int64_t width = 5;; width += 2) {
        if (width - 2 > limit) return width - 2;
        const std::int64_t edge = width / 2;
        // Written so that NaN (a sigma beyond about 7.2e307 gives 0 / 0) never
        // passes: the library does not stop on it either.
        if (65535.0 * (weight(edge) / sum) < 1.0) return width - 2;
        sum += 2.0 * weight(edge + 1);
    }
}

std::optional<double> ParseDecimalQuietly(std::string_view text)
{
    const std::string copy(text);
    const char* begin = copy.c_str();
    char* end = nullptr;
    const double value = strtod_l(begin, &end, CLocale());
    if (end == begin) return std::nullopt;
    // Trailing blanks pass, as in the platform's conversion; anything else is no number.
    for (const char* p = end; *p; ++p)
        if (*p != ' ' && *p != '\t') return std::nullopt;
    return value;
}

RadiusFields CheckRadius(std::string_view edit1)
{
    RadiusFields fields;
    if (edit1.empty()) {
        fields.message = kValueEmpty;
        return fields;
    }
    fields.radius = platform::StrToInt(edit1);
    return fields;
}

CheckMessage CheckOneValue(std::string_view edit1)
{
    if (edit1.empty()) return kValuesEmpty;
    return std::nullopt;
}

CheckMessage CheckAdaptiveThreshold(std::string_view width_text, std::string_view height_text,
                                    std::string_view offset_text, std::size_t columns, std::size_t rows)
{
    if (width_text.empty() || height_text.empty() || offset_text.empty()) return kValuesEmpty;
    const std::int64_t width = platform::StrToInt(width_text);
    const std::int64_t height = platform::StrToInt(height_text);
    if (width > static_cast<std::int64_t>(columns) || height > static_cast<std::int64_t>(rows))
        return kValuesMatchImage;
    if (width == 0 || height == 0) return kValuesZero;
    return std::nullopt;
}

CheckMessage CheckSharpen(std::string_view radius_text, std::string_view sigma_text, std::size_t columns,
                          std::size_t rows)
{
    if (radius_text.empty() || sigma_text.empty()) return kValuesEmpty;
    const std::optional<double> radius = ParseDecimalQuietly(radius_text);
    const std::optional<double> sigma = ParseDecimalQuietly(sigma_text);
    if (!radius || !sigma || !SearchesKernelWidth(*radius)) return std::nullopt;
    if (SearchNeverEnds(*sigma)) return kValuesZero;
    // The library refuses a kernel wider or higher than the picture, but only
    // after its search, which takes seconds from a sigma of about 1e4 on.
    const std::int64_t side = static_cast<std::int64_t>(std::min(columns, rows));
    if (SearchedKernelWidth(*sigma, side) > side) return kValuesMatchImage;
    return std::nullopt;
}

bool BlurKernelOutgrows(std::string_view radius_text, std::size_t columns, std::size_t rows)
{
    const std::optional<double> radius = ParseDecimalQuietly(radius_text);
    if (!radius || std::isnan(*radius)) return false;
    const std::int64_t side = static_cast<std::int64_t>(std::min(columns, rows));
    // In doubles: the library's integer width overflows for huge radii.
    if (*radius > 0.0) return 2.0 * std::ceil(*radius) + 1.0 > static_cast<double>(side);
    return SearchedKernelWidth(kBlurSigma, side) > side;
}

CheckMessage CheckRotate(std::string_view angle_text)
{
    if (angle_text.empty()) return kValueEmpty;
    return std::nullopt;
}

ResizeFields CheckResize(std::string_view width_text, std::string_view height_text)
{
    ResizeFields fields;
    if (width_text.empty() || height_text.empty()) {
        fields.message = kValuesEmpty;
        return fields;
    }
    // Each side is converted just before its own zero check.
    fields.width = platform::StrToInt(width_text);
    if (fields.width == 0) {
        fields.message = kValuesEmpty;
        return fields;
    }
    fields.height = platform::StrToInt(height_text);
    if (fields.height == 0) fields.message = kValuesEmpty;
    else if (fields.width <= 2 || fields.height <= 2) fields.message = kValuesTooLow;
    return fields;
}

std::string ResizeGeometryText(std::string_view width_text, std::string_view height_text)
{
    std::string text(width_text);
    text += 'x';
    text += height_text;
    text += '!';
    return text;
}

double ScaleToSamples(double value_0_255) { return value_0_255 * 65535.0 / 255.0; }

} // namespace operations
