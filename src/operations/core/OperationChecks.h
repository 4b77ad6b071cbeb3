#pragma once
// The checks of the image commands: the texts of a dialog's fields in, the
// message of the first failed check out (or none), plus the values that a
// command converts before its undo snapshot. Conversions that come after the
// snapshot stay with the command; here they are only named, so that a text
// which is no number still fails where the user expects it to.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace operations {

inline const std::string kValueEmpty = "Value must not be empty.";
inline const std::string kValuesEmpty = "Values must not be empty.";
inline const std::string kValuesZero = "Values must not be zero.";
inline const std::string kValuesMatchImage = "Values must match the width and height of the image.";
inline const std::string kValuesTooLow = "Values too low.";
inline const std::string kImageTooLarge = "Image size too large.";
inline const std::string kImagesDiffer = "Images must have the same size.";
// The reason a filter gives for a kernel wider or higher than the picture,
// in the library's words.
inline const std::string kSmallerThanRadius = "image smaller than radius";

// The message of the first failed check; empty optional when all passed.
using CheckMessage = std::optional<std::string>;

// A decimal text read without throwing: optional blanks and sign, digits,
// point, exponent, and also "nan" and "inf", which the platform's conversion
// refuses. Overflow gives an infinity, underflow zero. No value when the text
// is no number at all.
std::optional<double> ParseDecimalQuietly(std::string_view text);

// Find edges and median: one integer radius, converted before the snapshot
// (a text too long for an integer throws the platform's conversion error).
struct RadiusFields {
    CheckMessage message;
    int radius = 0;
};
RadiusFields CheckRadius(std::string_view edit1);

// Blur, contrast and threshold: one field, converted after the snapshot.
CheckMessage CheckOneValue(std::string_view edit1);

// Blur, after its field's check: whether the kernel the library would use
// for this radius and its sigma of 1 is wider or higher than the picture
// (columns x rows). That is 2 ceil(radius) + 1 for a radius above 0, and the
// width its search picks for the sigma otherwise (9). Unlike the other
// filters the library never refuses such a kernel: it shifts the picture's
// values, and turns a large picture black. A text the quiet parse does not
// take as a number (or NaN) is left to the conversion after the snapshot.
bool BlurKernelOutgrows(std::string_view radius_text, std::size_t columns, std::size_t rows);
// The sigma the blur command gives the library.
constexpr double kBlurSigma = 1.0;

// Adaptive threshold. Width 0 or height 0 would kill the process inside the
// imaging library, so they are refused like the other values, last.
CheckMessage CheckAdaptiveThreshold(std::string_view width_text, std::string_view height_text,
                                    std::string_view offset_text, std::size_t columns, std::size_t rows);

// Sharpen. With a radius of 0 (or below) the library searches the kernel's
// width from the sigma. A sigma below 1e-150 in magnitude (where its 2 sigma^2
// underflows) or not finite never ends that search: refused as zero values.
// A sigma whose kernel would be wider or higher than the picture (columns x
// rows) is refused as not matching the image: the library would refuse it
// too, after a search that grows with the sigma and from about 8e307 never
// ends. Decided by the quiet parse, so that a sigma that is no number still
// fails in the conversion after the snapshot.
CheckMessage CheckSharpen(std::string_view radius_text, std::string_view sigma_text, std::size_t columns,
                          std::size_t rows);

// The kernel width the library's search picks for a radius of 0 and `sigma`
// (finite, at least 1e-150 in magnitude), found in steps that grow with the
// width: once the width passes `limit` the search stops there and returns
// that width, greater than `limit`.
std::int64_t SearchedKernelWidth(double sigma, std::int64_t limit);

// Rotate: the angle's field. The size check follows with the angle parsed
// quietly (see RotatedSize); the angle itself is converted after the snapshot.
CheckMessage CheckRotate(std::string_view angle_text);

// Resize: both sides converted during the checks.
struct ResizeFields {
    CheckMessage message;
    int width = 0;
    int height = 0;
};
ResizeFields CheckResize(std::string_view width_text, std::string_view height_text);

// The library's sample geometry for a resize: the texts as typed joined by
// "x", with "!" for the exact size.
std::string ResizeGeometryText(std::string_view width_text, std::string_view height_text);

// Threshold and adaptive-threshold offsets are typed on the 0-255 scale; the
// library's samples are 16-bit.
double ScaleToSamples(double value_0_255);

} // namespace operations
