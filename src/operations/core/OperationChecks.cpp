#include "operations/core/OperationChecks.h"

#include "platform/core/Convert.h"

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

// Decides a sharpen radius and sigma that the library would never return from.
bool SharpenHangs(double radius, double sigma)
{
    return radius == 0.0 && (!std::isfinite(sigma) || std::fabs(sigma) < 1e-150);
}

} // namespace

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

CheckMessage CheckSharpen(std::string_view radius_text, std::string_view sigma_text)
{
    if (radius_text.empty() || sigma_text.empty()) return kValuesEmpty;
    const std::optional<double> radius = ParseDecimalQuietly(radius_text);
    const std::optional<double> sigma = ParseDecimalQuietly(sigma_text);
    if (radius && sigma && SharpenHangs(*radius, *sigma)) return kValuesZero;
    return std::nullopt;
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
