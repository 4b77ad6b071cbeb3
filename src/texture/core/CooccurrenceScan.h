#pragma once
// The co-occurrence texture scan: for every position of a reference rectangle
// in a grey picture, the grey-level co-occurrence matrix of the pixel pairs a
// step apart in one direction, five features of it, and after the whole scan
// each feature stretched onto the bytes 0 to 255.
//
// Two paths give the same bytes and the same raw values bit for bit: the
// plain scan, which follows the definition literally (a cleared 256 x 256
// matrix and full passes over its lower triangle at every position) and
// serves as the reference, and the fast scan (SlidingCooccurrence.h).
// Both share the term expressions and the rounding rule below.
#include "texture/core/TextureBuffers.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace texture {

// The features, in the order of the running minima and maxima.
enum Feature : int {
    kEntropy,
    kAngularSecondMoment,
    kContrast,
    kCorrelation,
    kInverseDifferenceMoment,
    kFeatureCount
};

struct ScanSettings {
    int rect_width = 0;
    int rect_height = 0;
    int step = 0;      // pixels between the two pixels of a pair
    int direction = 0; // degrees: 0 right, 90 up (toward row 0), 180 left, 270 down; others count no pair
    int image_width = 0;
    int image_height = 0;
};

struct ScanGeometry {
    int rows = 0; // image_height - rect_height
    int cols = 0; // image_width - rect_width
    std::size_t positions = 0;
};

// Nullopt when the settings leave no position (a rectangle not smaller than
// the picture, or empty), the step is negative, or a rectangle holds 2^31
// pixels or more (its counts could then exceed the 32-bit cells).
std::optional<ScanGeometry> ComputeGeometry(const ScanSettings& settings);

// Output bytes per feature, rows x cols, row-major; null when not wanted.
using FeatureMaps = std::array<std::uint8_t*, kFeatureCount>;

// The raw values of a finished scan with their minima and maxima, for whoever
// wants more than the bytes (the tests compare them).
struct RawFeatures {
    std::array<FloatBuffer, kFeatureCount> values;
    std::array<float, kFeatureCount> min{};
    std::array<float, kFeatureCount> max{};
};

// How a scan meets whoever runs it.
class ScanControl {
public:
    virtual ~ScanControl() = default;
    // Polled before every position, by helper threads of the fast scan too
    // (at the same time); may hold the caller while the scan is paused. True
    // ends the scan.
    virtual bool ShouldStop() = 0;
    // One more row is finished: only ever called in the thread that runs the
    // scan, once per row, with floor((k - 1) * 100 / rows) for the k-th
    // finished row (platform::RowProgressPercent).
    virtual void RowDone(int percent) = 0;
};

enum class ScanOutcome {
    Finished, // every wanted output written
    Stopped,  // ShouldStop said so: no output byte written
    Failed,   // no position, no grey picture, or a buffer could not be had
};

// ---- The shared arithmetic ----
// A feature sum is a single-precision float rounded after every addition;
// the terms are exact integers or doubles.
inline float AddTerm(float sum, double term) { return static_cast<float>(static_cast<double>(sum) + term); }
inline std::uint64_t SquareTerm(std::uint32_t c) { return static_cast<std::uint64_t>(c) * c; }
inline std::uint64_t ContrastTerm(int i, int j, std::uint32_t c)
{
    const std::uint64_t d = static_cast<std::uint64_t>(i - j);
    return d * d * c;
}
inline std::uint64_t IdmTerm(int i, int j, std::uint32_t c)
{
    const std::uint64_t d = static_cast<std::uint64_t>(i - j);
    return c / (d * d + 1);
}
inline double EntropyTerm(std::uint32_t c)
{
    const double v = static_cast<double>(c);
    return v * std::log(v);
}
inline double VarianceTerm(int level, float mean, std::uint32_t c)
{
    const double d = static_cast<double>(level) - static_cast<double>(mean);
    return d * d * static_cast<double>(c);
}
inline double CorrelationTerm(int i, int j, float mean_i, float mean_j, std::uint32_t c, float variance_product)
{
    return (static_cast<double>(i) - static_cast<double>(mean_i)) * (static_cast<double>(j) - static_cast<double>(mean_j)) *
           static_cast<double>(c) / static_cast<double>(variance_product);
}
inline float VarianceProduct(float variance_i, float variance_j)
{
    return static_cast<float>(static_cast<double>(variance_i) * static_cast<double>(variance_j));
}
// (v - min) / (max - min) x 255, truncated; 0 when max equals min.
inline std::uint8_t StretchToByte(float v, float min, float max)
{
    if (!(max > min)) return 0;
    const double scaled =
        (static_cast<double>(v) - static_cast<double>(min)) / (static_cast<double>(max) - static_cast<double>(min)) * 255.0;
    return static_cast<std::uint8_t>(static_cast<int>(scaled));
}

// The matrix and the features of one position, literally: 32-bit cells, each
// pair counted into [a][b] and [b][a], sums over the lower triangle (i from 0
// to 255, j from 0 to i) including its zero cells.
class PlainCooccurrence {
public:
    PlainCooccurrence(const std::uint8_t* grey, int image_width, int step);

    // The rectangle's columns x0 .. x1 - 1 and rows y0 .. y1 - 1.
    void BuildCooccurrenceMatrix(int direction, int x0, int y0, int x1, int y1);
    float AngularSecondMoment();
    float Correlation();
    float InverseDifferenceMoment();
    float Contrast();
    float Entropy();

    std::uint32_t matrix[256][256];
    // Grey levels of the pair being counted.
    int level_i = 0;
    int level_j = 0;
    float correlation_sum = 0.0f;
    float mean_i = 0.0f;
    float mean_j = 0.0f;
    float variance_i = 0.0f;
    float variance_j = 0.0f;
    float variance_product = 0.0f;

private:
    const std::uint8_t* grey_;
    int image_width_;
    int step_;
};

// The plain scan. `grey` (image_width x image_height bytes, row-major) is
// taken over and freed before the call returns, on every path, as are the raw
// value arrays unless `keep` takes them (finished scans only).
ScanOutcome ScanTextures(const ScanSettings& settings, ByteBuffer grey, const FeatureMaps& maps, ScanControl& control,
                         RawFeatures* keep = nullptr);

namespace detail {
// Shared by both paths once every raw value is there: the bytes of each
// wanted feature, in the order correlation, entropy, contrast, inverse
// difference moment, angular second moment.
void WriteBytes(const RawFeatures& raw, const FeatureMaps& maps, std::size_t positions);
} // namespace detail

} // namespace texture
