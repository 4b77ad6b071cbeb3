#include "stereo/core/CorrelationScan.h"

#include <algorithm>

#include <fftw3.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

namespace stereo {

void FftwFree::operator()(float* data) const noexcept { fftwf_free(data); }

FftwFloats AllocateFftwFloats(std::size_t count)
{
    if (count == 0 || count > std::numeric_limits<std::size_t>::max() / sizeof(float)) return nullptr;
    return FftwFloats(static_cast<float*>(fftwf_malloc(count * sizeof(float))));
}

namespace {

constexpr std::size_t kIntMax = static_cast<std::size_t>(INT_MAX);

// a * b, or nothing when it exceeds INT_MAX (every count here must fit FFTW's int).
std::optional<std::size_t> IntProduct(std::size_t a, std::size_t b)
{
    if (a != 0 && b > kIntMax / a) return std::nullopt;
    return a * b;
}

} // namespace

std::optional<ScanGeometry> ComputeScanGeometry(const ScanSettings& s)
{
    if (s.window_width < 1 || s.window_height < 1 || s.zone_left < 0 || s.zone_right < 0) return std::nullopt;
    if (s.image_width <= s.window_width || s.image_height <= s.window_height) return std::nullopt;

    ScanGeometry g;
    g.columns = s.image_width - s.window_width;
    g.rows = s.image_height - s.window_height;
    g.spectrum_height = s.window_height / 2 + 1;
    // In 64 bits and capped at the row: no search range is longer than a row,
    // and offsets pasted near the integer limit scan like any offset beyond
    // the picture.
    const std::uint64_t profile = static_cast<std::uint64_t>(s.zone_left) + static_cast<std::uint64_t>(s.zone_right) + 1;
    g.profile_length = static_cast<int>(std::min<std::uint64_t>(profile, static_cast<std::uint64_t>(g.columns)));
    g.height_factor = HeightFactor(s.tilt_angle);
    if (g.height_factor == 0.0f || !std::isfinite(g.height_factor)) return std::nullopt;

    const auto columns = static_cast<std::size_t>(g.columns);
    const auto plane = IntProduct(static_cast<std::size_t>(s.image_width), static_cast<std::size_t>(s.image_height));
    // Row lengths of the spectrum and correlation layouts, handed to FFTW as int.
    const auto spectrum_row = IntProduct(static_cast<std::size_t>(g.spectrum_height), columns);
    const auto correlation_row = IntProduct(static_cast<std::size_t>(s.window_height), columns);
    if (!plane || !spectrum_row || !correlation_row) return std::nullopt;
    const auto spectrum = IntProduct(static_cast<std::size_t>(s.window_width), *spectrum_row);
    const auto correlation = IntProduct(static_cast<std::size_t>(s.window_width), *correlation_row);
    if (!spectrum || !correlation) return std::nullopt;
    g.plane_elements = *plane;
    g.spectrum_elements = *spectrum;
    g.correlation_elements = *correlation;
    return g;
}

SearchRange CandidateRange(int x, int columns, int zone_left, int zone_right)
{
    const long long first = static_cast<long long>(x) - zone_left;
    const long long last = static_cast<long long>(x) + zone_right;
    return {static_cast<int>(first < 0 ? 0 : first),
            static_cast<int>(last > columns - 1 ? columns - 1 : last)};
}

int ProgressPercent(int row, int rows)
{
    return static_cast<int>(100LL * row / rows);
}

float HeightForCandidate(int chosen, int x, int zone_left, float height_factor)
{
    // In 64 bits: a pasted zone_left near the integer limit must not wrap.
    const long long numerator = static_cast<long long>(chosen) - x + zone_left;
    return static_cast<float>(static_cast<double>(numerator) / static_cast<double>(height_factor));
}

namespace {

struct PlanFree {
    void operator()(fftwf_plan_s* plan) const noexcept { fftwf_destroy_plan(plan); }
};
using Plan = std::unique_ptr<fftwf_plan_s, PlanFree>;

struct ComplexFree {
    void operator()(fftwf_complex* data) const noexcept { fftwf_free(data); }
};
using FftwComplex = std::unique_ptr<fftwf_complex[], ComplexFree>;

} // namespace

struct CorrelationScan::Resources {
    FftwFloats left_plane;
    FftwFloats right_plane;
    FftwFloats plan_scratch;
    FftwComplex left_spectra;
    FftwComplex right_spectra;
    FftwComplex products;
    FftwFloats correlations;
    std::unique_ptr<float[]> energies;
    std::unique_ptr<double[]> profile;
    Plan left_plan;
    Plan right_plan;
    Plan autocorrelation_plan;
    Plan batch_plan;

    // Plans first (they refer to the arrays), then the arrays.
    ~Resources()
    {
        left_plan.reset();
        right_plan.reset();
        autocorrelation_plan.reset();
        batch_plan.reset();
        plan_scratch.reset();
        left_spectra.reset();
        right_spectra.reset();
        right_plane.reset();
        left_plane.reset();
        products.reset();
        correlations.reset();
        energies.reset();
        profile.reset();
    }
};

CorrelationScan::CorrelationScan(const ScanSettings& settings)
    : settings_(settings), geometry_(ComputeScanGeometry(settings))
{
}

bool CorrelationScan::Acquire(Resources& r)
{
    const ScanGeometry& g = *geometry_;
    auto complex_array = [this](std::size_t count) {
        return FftwComplex(MayAcquire() ? static_cast<fftwf_complex*>(fftwf_malloc(count * sizeof(fftwf_complex)))
                                        : nullptr);
    };
    auto float_array = [this](std::size_t count) { return MayAcquire() ? AllocateFftwFloats(count) : nullptr; };

    r.plan_scratch = float_array(g.plane_elements);
    if (!r.plan_scratch) return false;
    r.left_spectra = complex_array(g.spectrum_elements);
    if (!r.left_spectra) return false;
    r.right_spectra = complex_array(g.spectrum_elements);
    if (!r.right_spectra) return false;
    r.products = complex_array(g.spectrum_elements);
    if (!r.products) return false;
    r.correlations = float_array(g.correlation_elements);
    if (!r.correlations) return false;
    if (MayAcquire()) r.energies.reset(new (std::nothrow) float[static_cast<std::size_t>(g.columns)]);
    if (!r.energies) return false;
    if (MayAcquire()) r.profile.reset(new (std::nothrow) double[static_cast<std::size_t>(g.profile_length)]);
    return r.profile != nullptr;
}

ScanOutcome CorrelationScan::Run(FftwFloats left_plane, FftwFloats right_plane, float* heights,
                                 ScanControl& control, const PeakChooser& choose)
{
    Resources r;
    r.left_plane = std::move(left_plane);
    r.right_plane = std::move(right_plane);
    if (!geometry_ || !r.left_plane || !r.right_plane || !heights || !choose) return ScanOutcome::Failed;
    if (!Acquire(r)) return ScanOutcome::Failed;

    const ScanGeometry& g = *geometry_;
    const int ww = settings_.window_width;
    const int wh = settings_.window_height;
    const int image_height = settings_.image_height;
    const int columns = g.columns;
    const int sh = g.spectrum_height;
    const int spectrum_row = sh * columns;          // checked against INT_MAX above
    const int correlation_row = wh * columns;
    const int n[2] = {ww, wh};
    // FFTW reads only the second extent of an embed array.
    const int plane_embed[2] = {ww, image_height};
    const int spectrum_embed[2] = {ww, spectrum_row};
    const int correlation_embed[2] = {ww, correlation_row};

    auto forward = [&](float* in, fftwf_complex* out, unsigned flags) {
        return Plan(MayAcquire() ? fftwf_plan_many_dft_r2c(2, n, columns, in, plane_embed, 1, image_height, out,
                                                           spectrum_embed, 1, sh, flags)
                                 : nullptr);
    };
    auto inverse = [&](int howmany, unsigned flags) {
        return Plan(MayAcquire() ? fftwf_plan_many_dft_c2r(2, n, howmany, r.products.get(), spectrum_embed, 1, sh,
                                                           r.correlations.get(), correlation_embed, 1, wh, flags)
                                 : nullptr);
    };

    // Patient planning overwrites its arrays, so it runs on the planning plane
    // and leaves only its wisdom (kept in memory, never in a file).
    {
        Plan warmup = forward(r.plan_scratch.get(), r.left_spectra.get(), FFTW_PATIENT);
        if (!warmup) return ScanOutcome::Failed;
    }
    r.plan_scratch.reset();
    r.autocorrelation_plan = inverse(columns, FFTW_PATIENT);
    if (!r.autocorrelation_plan) return ScanOutcome::Failed;

    fftwf_complex* const left_spectra = r.left_spectra.get();
    fftwf_complex* const right_spectra = r.right_spectra.get();
    fftwf_complex* const products = r.products.get();
    const float* const correlations = r.correlations.get();
    float* const energies = r.energies.get();
    double* const profile = r.profile.get();

    for (int y = 0; y < g.rows; ++y) {
        // Estimated plans leave the planes untouched.
        r.left_plan.reset();
        r.right_plan.reset();
        r.left_plan = forward(r.left_plane.get() + y, left_spectra, FFTW_ESTIMATE);
        if (!r.left_plan) return ScanOutcome::Failed;
        r.right_plan = forward(r.right_plane.get() + y, right_spectra, FFTW_ESTIMATE);
        if (!r.right_plan) return ScanOutcome::Failed;
        fftwf_execute(r.left_plan.get());
        fftwf_execute(r.right_plan.get());

        // Energies of the row's right windows: zero lag of their autocorrelation.
        for (std::size_t e = 0; e < g.spectrum_elements; ++e) {
            const float re = right_spectra[e][0];
            const float im = right_spectra[e][1];
            products[e][0] = re * re + im * im;
            products[e][1] = 0.0f;
        }
        fftwf_execute(r.autocorrelation_plan.get());
        for (int t = 0; t < columns; ++t) energies[t] = correlations[static_cast<std::size_t>(t) * wh];

        for (int x = 0; x < columns; ++x) {
            const long long nominal_first = static_cast<long long>(x) - settings_.zone_left;
            const long long nominal_last = static_cast<long long>(x) + settings_.zone_right;
            const SearchRange range = CandidateRange(x, columns, settings_.zone_left, settings_.zone_right);
            // Windows with a full range reuse the plan made at x = zone_left.
            if (!(nominal_first > 0 && nominal_last < columns)) {
                r.batch_plan.reset();
                r.batch_plan = inverse(range.count(), FFTW_MEASURE);
                if (!r.batch_plan) return ScanOutcome::Failed;
            }
            for (int b = range.first; b <= range.last; ++b) {
                if (control.ShouldStop()) return ScanOutcome::Stopped;
                const int s = b - range.first;
                for (int k1 = 0; k1 < ww; ++k1) {
                    const std::size_t row = static_cast<std::size_t>(k1) * spectrum_row;
                    const fftwf_complex* L = left_spectra + row + static_cast<std::size_t>(x) * sh;
                    const fftwf_complex* R = right_spectra + row + static_cast<std::size_t>(b) * sh;
                    fftwf_complex* P = products + row + static_cast<std::size_t>(s) * sh;
                    for (int k2 = 0; k2 < sh; ++k2) {
                        P[k2][0] = L[k2][0] * R[k2][0] + L[k2][1] * R[k2][1];
                        P[k2][1] = L[k2][0] * R[k2][1] - L[k2][1] * R[k2][0];
                    }
                }
            }
            fftwf_execute(r.batch_plan.get());
            for (int s = 0; s < range.count(); ++s) {
                const double energy = energies[range.first + s];
                const double correlation = correlations[static_cast<std::size_t>(s) * wh];
                // A black right window has no energy: it matches nothing.
                profile[s] = energy > 0.0 ? correlation / std::sqrt(energy) : 0.0;
            }
            const int peak = choose(profile, range.count());
            heights[static_cast<std::size_t>(y) * columns + x] =
                HeightForCandidate(range.first + peak, x, settings_.zone_left, g.height_factor);
        }
        control.RowDone(y, ProgressPercent(y, g.rows));
    }
    return ScanOutcome::Finished;
}

} // namespace stereo
