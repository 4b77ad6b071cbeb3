/*
 * Computes the plain co-occurrence scan. ComputeGeometry checks the settings and counts the
 * rectangle positions. ScanTextures then visits every position in row-major order, rebuilds one
 * heap PlainCooccurrence matrix from scratch there, and stores each wanted feature in a float
 * array while keeping running minima and maxima. After the last row, detail::WriteBytes stretches
 * each float array onto bytes using those extremes. The matrix object keeps its intermediate sums
 * in public fields, and Correlation overwrites them on every call.
 */
#include "texture/core/CooccurrenceScan.h"

#include "platform/core/RowProgress.h"

#include <cstring>
#include <memory>
#include <new>

namespace texture {

std::optional<ScanGeometry> ComputeGeometry(const ScanSettings& s)
{
    if (s.rect_width < 1 || s.rect_height < 1 || s.step < 0) return std::nullopt;
    // Both differences below must be at least 1, so a rectangle as wide or as tall as the picture
    // leaves no position. For example, a 100 x 80 picture with a 10 x 10 rectangle gives rows 70,
    // cols 90 and 6300 positions.
    if (s.rect_width >= s.image_width || s.rect_height >= s.image_height) return std::nullopt;
    // The product is formed in 64 bits, so this check cannot itself overflow.
    if (static_cast<long long>(s.rect_width) * s.rect_height >= (1LL << 31)) return std::nullopt;
    ScanGeometry g;
    g.rows = s.image_height - s.rect_height;
    g.cols = s.image_width - s.rect_width;
    g.positions = static_cast<std::size_t>(g.rows) * static_cast<std::size_t>(g.cols);
    return g;
}

PlainCooccurrence::PlainCooccurrence(const std::uint8_t* grey, int image_width, int step)
    : grey_(grey), image_width_(image_width), step_(step)
{
    std::memset(matrix, 0, sizeof matrix);
}

void PlainCooccurrence::BuildCooccurrenceMatrix(int direction, int x0, int y0, int x1, int y1)
{
    // Every position starts from zero counts, so each call is independent of the one before.
    std::memset(matrix, 0, sizeof matrix);
    // 64-bit bounds: a pasted step near the int limit must not wrap.
    const long long d = step_;
    long long first_y = y0, end_y = y1, first_x = x0, end_x = x1, dx = 0, dy = 0;
    // The ranges are shrunk so both pixels of every pair stay inside the rectangle. For direction
    // 0 with x0 = 0, x1 = 10 and step 3, x runs 0 to 6 and pairs with 3 to 9. A step as large as
    // the extent leaves an empty range and an empty matrix. An unknown direction returns with the
    // matrix cleared, so every feature then sees only zero counts.
    switch (direction) {
    case 0: end_x = x1 - d; dx = d; break;
    case 90: first_y = y0 + d; dy = -d; break;
    case 180: first_x = x0 + d; dx = -d; break;
    case 270: end_y = y1 - d; dy = d; break;
    default: return;
    }
    const auto width = static_cast<std::size_t>(image_width_);
    for (long long y = first_y; y < end_y; ++y) {
        for (long long x = first_x; x < end_x; ++x) {
            level_i = grey_[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
            level_j = grey_[static_cast<std::size_t>(y + dy) * width + static_cast<std::size_t>(x + dx)];
            // Counting both orders keeps the matrix symmetric. A pair of equal levels lands twice
            // in the same diagonal cell, adding 2.
            ++matrix[level_i][level_j];
            ++matrix[level_j][level_i];
        }
    }
}

float PlainCooccurrence::AngularSecondMoment()
{
    float sum = 0.0f;
    // The lower triangle is summed in this fixed order because the float is rounded after each
    // addition, and the fast scan must reproduce the same sequence of roundings.
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j <= i; ++j)
            sum = AddTerm(sum, static_cast<double>(SquareTerm(matrix[i][j])));
    return sum;
}

float PlainCooccurrence::Contrast()
{
    float sum = 0.0f;
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j <= i; ++j)
            sum = AddTerm(sum, static_cast<double>(ContrastTerm(i, j, matrix[i][j])));
    return sum;
}

float PlainCooccurrence::InverseDifferenceMoment()
{
    float sum = 0.0f;
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j <= i; ++j)
            sum = AddTerm(sum, static_cast<double>(IdmTerm(i, j, matrix[i][j])));
    return sum;
}

float PlainCooccurrence::Entropy()
{
    float sum = 0.0f;
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j <= i; ++j)
            if (const std::uint32_t c = matrix[i][j]; c != 0) sum = AddTerm(sum, EntropyTerm(c));
    return -sum;
}

float PlainCooccurrence::Correlation()
{
    // All six fields are reset here, so the result never depends on an earlier call.
    correlation_sum = mean_i = mean_j = variance_i = variance_j = 0.0f;
    for (int i = 0; i < 256; ++i) {
        for (int j = 0; j <= i; ++j) {
            const std::uint64_t c = matrix[i][j];
            // These sums weight each level by its raw count and are not divided by the number of
            // pairs, so they grow with the rectangle.
            mean_i = AddTerm(mean_i, static_cast<double>(static_cast<std::uint64_t>(i) * c));
            mean_j = AddTerm(mean_j, static_cast<double>(static_cast<std::uint64_t>(j) * c));
        }
    }
    for (int i = 0; i < 256; ++i) {
        for (int j = 0; j <= i; ++j) {
            const std::uint32_t c = matrix[i][j];
            variance_i = AddTerm(variance_i, VarianceTerm(i, mean_i, c));
            variance_j = AddTerm(variance_j, VarianceTerm(j, mean_j, c));
        }
    }
    variance_product = VarianceProduct(variance_i, variance_j);
    // A zero product would make every term a division by zero, so the result is 0 instead, as for
    // an empty matrix where means and variances are all 0.
    if (variance_product == 0.0f) return 0.0f;
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j <= i; ++j)
            correlation_sum = AddTerm(correlation_sum, CorrelationTerm(i, j, mean_i, mean_j,
                                                                       matrix[i][j], variance_product));
    return correlation_sum;
}

namespace detail {

void WriteBytes(const RawFeatures& raw, const FeatureMaps& maps, std::size_t positions)
{
    for (const Feature f : {kCorrelation, kEntropy, kContrast, kInverseDifferenceMoment, kAngularSecondMoment}) {
        if (!maps[f]) continue;
        const float* values = raw.values[f].get();
        // With min 2, max 12 and a value of 7, StretchToByte gives 0.5 x 255 = 127.5, truncated to
        // 127. The minimum maps to 0 and the maximum to 255.
        for (std::size_t p = 0; p < positions; ++p) maps[f][p] = StretchToByte(values[p], raw.min[f], raw.max[f]);
    }
}

} // namespace detail

ScanOutcome ScanTextures(const ScanSettings& settings, ByteBuffer grey, const FeatureMaps& maps, ScanControl& control,
                         RawFeatures* keep)
{
    const std::optional<ScanGeometry> geometry = ComputeGeometry(settings);
    // Fails before any raw buffer is allocated.
    if (!geometry || !grey) return ScanOutcome::Failed;
    const int rows = geometry->rows;
    const int cols = geometry->cols;

    RawFeatures raw;
    std::array<bool, kFeatureCount> seen{};
    for (int f = 0; f < kFeatureCount; ++f) {
        if (!maps[f]) continue;
        // Only features with an output map get a raw array. A failed allocation ends the scan with
        // no byte written.
        raw.values[f] = AllocateFloats(geometry->positions);
        if (!raw.values[f]) return ScanOutcome::Failed;
    }
    // 256 KB of counts: on the heap, once per scan.
    std::unique_ptr<PlainCooccurrence> glcm(new (std::nothrow)
                                                PlainCooccurrence(grey.get(), settings.image_width, settings.step));
    if (!glcm) return ScanOutcome::Failed;

    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            // Polled before every position. Because bytes are written only after the loop, a stop
            // leaves every map untouched.
            if (control.ShouldStop()) return ScanOutcome::Stopped;
            glcm->BuildCooccurrenceMatrix(settings.direction, j, i, j + settings.rect_width, i + settings.rect_height);
            // Row-major index: position (j, i) of a 90-column scan lands at i x 90 + j.
            const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(j);
            for (const Feature f : {kAngularSecondMoment, kCorrelation, kInverseDifferenceMoment, kContrast, kEntropy}) {
                if (!maps[f]) continue;
                float value = 0.0f;
                switch (f) {
                case kAngularSecondMoment: value = glcm->AngularSecondMoment(); break;
                case kCorrelation: value = glcm->Correlation(); break;
                case kInverseDifferenceMoment: value = glcm->InverseDifferenceMoment(); break;
                case kContrast: value = glcm->Contrast(); break;
                default: value = glcm->Entropy(); break;
                }
                // The first value of each feature seeds both extremes, so min and max need no
                // sentinel.
                if (!seen[f]) {
                    seen[f] = true;
                    raw.min[f] = raw.max[f] = value;
                }
                if (value > raw.max[f]) raw.max[f] = value;
                if (value < raw.min[f]) raw.min[f] = value;
                raw.values[f][at] = value;
            }
        }
        // After the last row, i + 1 equals rows.
        control.RowDone(platform::RowProgressPercent(i + 1, rows));
    }

    // The bytes need the extremes of the whole scan, so they are written only after the last
    // position.
    detail::WriteBytes(raw, maps, geometry->positions);
    if (keep) *keep = std::move(raw);
    return ScanOutcome::Finished;
}

} // namespace texture
