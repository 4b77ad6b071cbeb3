/*
 * Runs the correlation scan: geometry and size checks, FFTW-aligned buffers, plan making and the
 * row loop on helper threads. Run picks a helper count and one peak chooser per helper. RunRows
 * then takes over the planes, acquires the planning plane and each helper's Slot, and has
 * MakePlans build every plan in the calling thread before handing rows to platform::HelperThreads.
 * Each row transforms all left and right windows at once, derives the right windows' energies, and
 * runs one batched inverse transform per left window over its candidates. Slots are private to one
 * helper, while plans and planes are shared and only read.
 */
#include "stereo/core/CorrelationScan.h"

#include "platform/core/HelperThreads.h"
#include "platform/core/RowProgress.h"
#include "workspace/core/MemoryBudget.h"
#include "stereo/core/PeakDetection.h"

#include <algorithm>

#include <fftw3.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <new>
#include <vector>

namespace stereo {

std::mutex& FftwPlannerMutex()
{
    // A function-local static is built on first use, and that initialisation is thread-safe in
    // C++11 and later, so every thread gets the same mutex.
    static std::mutex mutex;
    return mutex;
}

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
    // Dividing instead of multiplying keeps the check itself from overflowing; a zero factor
    // passes with product 0.
    if (a != 0 && b > kIntMax / a) return std::nullopt;
    return a * b;
}

} // namespace

std::optional<ScanGeometry> ComputeScanGeometry(const ScanSettings& s)
{
    // Zones of 0 are allowed and search only the same column; negative zones are not.
    if (s.window_width < 1 || s.window_height < 1 || s.zone_left < 0 || s.zone_right < 0) return std::nullopt;
    // The image must be strictly larger: with equal sizes columns or rows would be 0 and no window
    // position would exist.
    if (s.image_width <= s.window_width || s.image_height <= s.window_height) return std::nullopt;

    ScanGeometry g;
    // E.g. a 100 x 80 image with a 16 x 8 window gives 84 columns, 72 rows and a spectrum height
    // of 8 / 2 + 1 = 5, the half spectrum of a real transform along the last extent.
    g.columns = s.image_width - s.window_width;
    g.rows = s.image_height - s.window_height;
    g.spectrum_height = s.window_height / 2 + 1;
    // In 64 bits and capped at the row: no search range is longer than a row,
    // and offsets pasted near the integer limit scan like any offset beyond
    // the picture.
    const std::uint64_t profile = static_cast<std::uint64_t>(s.zone_left) + static_cast<std::uint64_t>(s.zone_right) + 1;
    // Zones 10 and 20 give a profile of 31; zones wider than the row are cut to 84. No candidate
    // range is longer, so this sizes the profile buffer and the batch plan table.
    g.profile_length = static_cast<int>(std::min<std::uint64_t>(profile, static_cast<std::uint64_t>(g.columns)));
    g.height_factor = HeightFactor(s.tilt_angle);
    // The factor divides every height, so 0 or a non-finite value rejects the scan here.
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
    // E.g. x = 80 with 84 columns and zones 10 and 20 gives 70 ... 83, 14 candidates. The count
    // never exceeds profile_length, being at most zone_left + zone_right + 1 and at most columns.
    const long long first = static_cast<long long>(x) - zone_left;
    const long long last = static_cast<long long>(x) + zone_right;
    return {static_cast<int>(first < 0 ? 0 : first),
            static_cast<int>(last > columns - 1 ? columns - 1 : last)};
}

float HeightForCandidate(int chosen, int x, int zone_left, float height_factor)
{
    // In 64 bits: a pasted zone_left near the integer limit must not wrap.
    const long long numerator = static_cast<long long>(chosen) - x + zone_left;
    // The leftmost candidate, chosen = x - zone_left, gives height 0; zone_left 10, x 30 and
    // chosen 35 give 15 / height_factor.
    return static_cast<float>(static_cast<double>(numerator) / static_cast<double>(height_factor));
}


namespace {

// fftwf_plan is a pointer to fftwf_plan_s, so Plan owns one plan directly and frees it under the
// planner lock.
struct PlanFree {
    void operator()(fftwf_plan_s* plan) const noexcept
    {
        std::lock_guard lock(FftwPlannerMutex());
        fftwf_destroy_plan(plan);
    }
};
using Plan = std::unique_ptr<fftwf_plan_s, PlanFree>;

struct ComplexFree {
    void operator()(fftwf_complex* data) const noexcept { fftwf_free(data); }
};
using FftwComplex = std::unique_ptr<fftwf_complex[], ComplexFree>;

// Planner calls are bounded so that a termination request, polled between
// them, is seen within about this long. FFTW finishes the trial it is in, so
// a batch whose single trial would take much longer (reckoned by its size)
// is planned by estimate instead of by measurement.
constexpr double kPlannerSeconds = 0.1;
// 2^21 transform points: 84 windows of 16 x 8 make 10752 points and are planned by measurement,
// larger batches by estimate.
constexpr std::size_t kMeasuredPoints = std::size_t(1) << 21;

} // namespace

// One helper's working buffers.
struct CorrelationScan::Slot {
    // Each half-spectrum array holds one spectrum per window position of the row, side by side;
    // products also carries the autocorrelation input.
    FftwComplex left_spectra;
    FftwComplex right_spectra;
    FftwComplex products;
    // One window_height x window_width block per batch; only each block's zero-lag value is read.
    FftwFloats correlations;
    // energies has one value per right window column, profile one per candidate.
    std::unique_ptr<float[]> energies;
    std::unique_ptr<double[]> profile;
};

struct CorrelationScan::Resources {
    FftwFloats left_plane;
    FftwFloats right_plane;
    // Input of the forward planner only, freed as soon as the forward plans exist.
    FftwFloats plan_scratch;
    // Forward plans by the alignment class of the row's plane offset.
    std::map<int, Plan> forward_plans;
    Plan autocorrelation_plan;
    // Inverse batch plans by their number of candidates.
    std::vector<Plan> batch_plans;
    std::vector<Slot> slots;

    // Plans first (they refer to the arrays), then the arrays.
    ~Resources()
    {
        // By default members die in reverse order of declaration, which would free the slots
        // before the plans made on the first slot's arrays.
        forward_plans.clear();
        autocorrelation_plan.reset();
        batch_plans.clear();
        plan_scratch.reset();
        right_plane.reset();
        left_plane.reset();
        slots.clear();
    }
};

CorrelationScan::CorrelationScan(const ScanSettings& settings)
    : settings_(settings), geometry_(ComputeScanGeometry(settings))
{
}

std::size_t CorrelationScan::BytesPerHelper() const
{
    if (!geometry_) return 0;
    const ScanGeometry& g = *geometry_;
    // Three complex half-spectrum arrays, the correlation array, one float per column and the
    // profile term; Run weighs this against the memory budget in HelperCount.
    return 3 * g.spectrum_elements * sizeof(fftwf_complex) + g.correlation_elements * sizeof(float) +
           static_cast<std::size_t>(g.columns) * sizeof(float) +
           2 * static_cast<std::size_t>(g.profile_length) * sizeof(double);
}

bool CorrelationScan::AcquireSlot(Slot& slot)
{
    const ScanGeometry& g = *geometry_;
    // MayAcquire false at any step ends the acquisition there; buffers already taken stay in the
    // slot and go when the caller drops it.
    auto complex_array = [this](std::size_t count) {
        return FftwComplex(MayAcquire() ? static_cast<fftwf_complex*>(fftwf_malloc(count * sizeof(fftwf_complex)))
                                        : nullptr);
    };
    slot.left_spectra = complex_array(g.spectrum_elements);
    if (!slot.left_spectra) return false;
    slot.right_spectra = complex_array(g.spectrum_elements);
    if (!slot.right_spectra) return false;
    slot.products = complex_array(g.spectrum_elements);
    if (!slot.products) return false;
    slot.correlations = MayAcquire() ? AllocateFftwFloats(g.correlation_elements) : nullptr;
    if (!slot.correlations) return false;
    // new (std::nothrow) yields null instead of throwing, so a shortage reaches the same false
    // return.
    if (MayAcquire()) slot.energies.reset(new (std::nothrow) float[static_cast<std::size_t>(g.columns)]);
    if (!slot.energies) return false;
    if (MayAcquire()) slot.profile.reset(new (std::nothrow) double[static_cast<std::size_t>(g.profile_length)]);
    return slot.profile != nullptr;
}

bool CorrelationScan::MakePlans(Resources& r, ScanControl& control, bool& stopped)
{
    const ScanGeometry& g = *geometry_;
    const int ww = settings_.window_width;
    const int wh = settings_.window_height;
    const int image_height = settings_.image_height;
    const int columns = g.columns;
    const int sh = g.spectrum_height;
    // n = {ww, wh} with the last extent contiguous: in the column-major plane, batch t starts at t
    // * image_height + y, so its element (i, j) is pixel (t + i, y + j), the window at column t of
    // row y.
    const int n[2] = {ww, wh};
    // FFTW reads only the second extent of an embed array.
    const int plane_embed[2] = {ww, image_height};
    // Value (k1, k2) of window t lands at k1 * sh * columns + t * sh + k2, the indexing the row
    // loop uses.
    const int spectrum_embed[2] = {ww, sh * columns};
    const int correlation_embed[2] = {ww, wh * columns};
    // Plans are made on the first slot's buffers; the other slots reach them through the new-array
    // execute functions, which need the same layout and alignment.
    Slot& work = r.slots.front();

    // Patient and measured planning where one trial is short, else an estimate.
    auto rigour = [&](int howmany, unsigned measured) {
        const std::size_t points = static_cast<std::size_t>(howmany) * static_cast<std::size_t>(ww) * wh;
        return points <= kMeasuredPoints ? measured : unsigned(FFTW_ESTIMATE);
    };
    auto make = [&](auto planner) {
        // A stop seen here sets stopped, so RunRows reports Stopped rather than Failed.
        if (control.ShouldStopPlanning()) {
            stopped = true;
            return Plan();
        }
        if (!MayAcquire()) return Plan();
        std::lock_guard lock(FftwPlannerMutex());
        // The time limit is planner-wide state, so it is set inside the lock before each call.
        fftwf_set_timelimit(kPlannerSeconds);
        return Plan(planner());
    };
    auto inverse = [&](int howmany, unsigned flags) {
        return make([&] {
            return fftwf_plan_many_dft_c2r(2, n, howmany, work.products.get(), spectrum_embed, 1, sh,
                                           work.correlations.get(), correlation_embed, 1, wh, flags);
        });
    };

    // One forward plan per alignment class of the plane offset y, made
    // patiently on the planning plane (patient planning overwrites its input)
    // and executed on the real planes with the new-array functions.
    const int classes_seen_by = std::min(g.rows, 64);
    // The alignment class of a row's input depends on its offset y; each class met among the first
    // min(rows, 64) offsets gets one plan, and rows look theirs up by class.
    for (int y = 0; y < classes_seen_by; ++y) {
        const int alignment = fftwf_alignment_of(r.left_plane.get() + y);
        // One plan serves both planes and was made on the scratch plane, so all three must share
        // the class at each offset, or planning fails.
        if (fftwf_alignment_of(r.right_plane.get() + y) != alignment ||
            fftwf_alignment_of(r.plan_scratch.get() + y) != alignment)
            return false;
        if (r.forward_plans.count(alignment)) continue;
        Plan plan = make([&] {
            return fftwf_plan_many_dft_r2c(2, n, columns, r.plan_scratch.get() + y, plane_embed, 1, image_height,
                                           work.left_spectra.get(), spectrum_embed, 1, sh,
                                           rigour(columns, FFTW_PATIENT));
        });
        if (!plan) return false;
        r.forward_plans.emplace(alignment, std::move(plan));
    }
    r.plan_scratch.reset();

    // One batch over all columns: the inverse of |R|^2 for every right window.
    r.autocorrelation_plan = inverse(columns, rigour(columns, FFTW_PATIENT));
    if (!r.autocorrelation_plan) return false;

    // Every batch size a row needs: the cut ranges near both borders and the full one.
    r.batch_plans.resize(static_cast<std::size_t>(g.profile_length) + 1);
    // Plans are made once per distinct count: with 84 columns and zones 10 and 20, counts 21 ...
    // 31 occur near the left border and 11 ... 30 near the right.
    for (int x = 0; x < columns; ++x) {
        const int count = CandidateRange(x, columns, settings_.zone_left, settings_.zone_right).count();
        Plan& plan = r.batch_plans[static_cast<std::size_t>(count)];
        if (plan) continue;
        plan = inverse(count, rigour(count, FFTW_MEASURE));
        if (!plan) return false;
    }
    return true;
}

ScanOutcome CorrelationScan::Run(FftwFloats left_plane, FftwFloats right_plane, float* heights,
                                 ScanControl& control, PeakDetection& detector)
{
    int helpers = helpers_;
    // 0 lets HelperCount decide from the buffer size and the budget; without a geometry one is
    // taken, and RunRows then fails at once.
    if (helpers <= 0) helpers = geometry_ ? platform::HelperCount(BytesPerHelper(), workspace::MemoryForWork()) : 1;
    std::vector<std::unique_ptr<PeakDetection>> copies;
    // Slot 0 uses detector itself and each further slot a fresh copy, so no two helpers share
    // detection state.
    for (int slot = 1; slot < helpers; ++slot) copies.push_back(detector.FreshCopy());
    auto chooser_for = [&](int slot) -> PeakChooser {
        PeakDetection* own = slot == 0 ? &detector : copies[static_cast<std::size_t>(slot - 1)].get();
        return [own](const double* profile, int count) { return own->Detect(profile, count); };
    };
    const ScanOutcome outcome =
        RunRows(std::move(left_plane), std::move(right_plane), heights, control, helpers, chooser_for);
    // Whatever the outcome, every copy's counts go back into detector.
    for (const auto& copy : copies) detector.AddCounts(*copy);
    return outcome;
}

ScanOutcome CorrelationScan::Run(FftwFloats left_plane, FftwFloats right_plane, float* heights,
                                 ScanControl& control, const PeakChooser& choose)
{
    // An empty chooser fails before any buffer is taken; the planes are freed with the arguments.
    if (!choose) return ScanOutcome::Failed;
    return RunRows(std::move(left_plane), std::move(right_plane), heights, control, 1,
                   [&choose](int) { return choose; });
}

ScanOutcome CorrelationScan::RunRows(FftwFloats left_plane, FftwFloats right_plane, float* heights,
                                     ScanControl& control, int helpers,
                                     const std::function<PeakChooser(int slot)>& chooser_for)
{
    // Reset first, so a failed run reports 0 helpers.
    helpers_used_ = 0;
    Resources r;
    r.left_plane = std::move(left_plane);
    r.right_plane = std::move(right_plane);
    // With the planes already in Resources, every early return below frees them.
    if (!geometry_ || !r.left_plane || !r.right_plane || !heights) return ScanOutcome::Failed;
    const ScanGeometry& g = *geometry_;

    r.plan_scratch = MayAcquire() ? AllocateFftwFloats(g.plane_elements) : nullptr;
    if (!r.plan_scratch) return ScanOutcome::Failed;
    // The first helper's buffers are needed; the others' only if they are there.
    r.slots.reserve(static_cast<std::size_t>(std::max(helpers, 1)));
    for (int slot = 0; slot < std::max(helpers, 1); ++slot) {
        r.slots.emplace_back();
        // A slot lacking any buffer is dropped with what it holds; past the first, this only ends
        // the loop and fewer helpers run.
        if (!AcquireSlot(r.slots.back())) {
            r.slots.pop_back();
            if (slot == 0) return ScanOutcome::Failed;
            break;
        }
    }
    const int slots = static_cast<int>(r.slots.size());

    bool stopped = false;
    if (!MakePlans(r, control, stopped)) return stopped ? ScanOutcome::Stopped : ScanOutcome::Failed;

    std::vector<PeakChooser> choosers;
    // Choosers are fetched only for slots actually acquired.
    for (int slot = 0; slot < slots; ++slot) choosers.push_back(chooser_for(slot));

    const int ww = settings_.window_width;
    const int wh = settings_.window_height;
    const int columns = g.columns;
    const int sh = g.spectrum_height;
    // Values per k1 row of the spectrum layout, e.g. 5 * 84 = 420.
    const std::size_t spectrum_row = static_cast<std::size_t>(sh) * columns;

    platform::HelperThreads pool(slots, group_);
    helpers_used_ = slots;
    using Row = platform::HelperThreads::RowResult;
    // Runs on helper slot_index for row y and writes only that slot's buffers and row y of
    // heights, so rows can run at once.
    auto row_function = [&](int slot_index, int y) -> Row {
        Slot& slot = r.slots[static_cast<std::size_t>(slot_index)];
        const PeakChooser& choose = choosers[static_cast<std::size_t>(slot_index)];
        fftwf_complex* const left_spectra = slot.left_spectra.get();
        fftwf_complex* const right_spectra = slot.right_spectra.get();
        fftwf_complex* const products = slot.products.get();
        float* const correlations = slot.correlations.get();
        float* const energies = slot.energies.get();
        double* const profile = slot.profile.get();

        // The forward plans keep their inputs: the planes are read, never written.
        fftwf_plan_s* const forward = r.forward_plans.at(fftwf_alignment_of(r.left_plane.get() + y)).get();
        fftwf_execute_dft_r2c(forward, r.left_plane.get() + y, left_spectra);
        fftwf_execute_dft_r2c(forward, r.right_plane.get() + y, right_spectra);

        // Energies of the row's right windows: zero lag of their autocorrelation.
        for (std::size_t e = 0; e < g.spectrum_elements; ++e) {
            const float re = right_spectra[e][0];
            const float im = right_spectra[e][1];
            products[e][0] = re * re + im * im;
            products[e][1] = 0.0f;
        }
        fftwf_execute_dft_c2r(r.autocorrelation_plan.get(), products, correlations);
        // Zero lag of window t sits at t * wh in the correlation layout.
        for (int t = 0; t < columns; ++t) energies[t] = correlations[static_cast<std::size_t>(t) * wh];

        for (int x = 0; x < columns; ++x) {
            const SearchRange range = CandidateRange(x, columns, settings_.zone_left, settings_.zone_right);
            for (int b = range.first; b <= range.last; ++b) {
                // Returning here leaves the row unfinished; heights already written stay.
                if (control.ShouldStop() || pool.LeaveRow()) return Row::Stopped;
                const int s = b - range.first;
                for (int k1 = 0; k1 < ww; ++k1) {
                    const std::size_t row = static_cast<std::size_t>(k1) * spectrum_row;
                    const fftwf_complex* L = left_spectra + row + static_cast<std::size_t>(x) * sh;
                    const fftwf_complex* R = right_spectra + row + static_cast<std::size_t>(b) * sh;
                    fftwf_complex* P = products + row + static_cast<std::size_t>(s) * sh;
                    for (int k2 = 0; k2 < sh; ++k2) {
                        // conj(L) * R: its inverse is the cross-correlation of left window x with
                        // right window b, whose zero lag is their pixel dot product.
                        P[k2][0] = L[k2][0] * R[k2][0] + L[k2][1] * R[k2][1];
                        P[k2][1] = L[k2][0] * R[k2][1] - L[k2][1] * R[k2][0];
                    }
                }
            }
            // The plan for exactly count batches transforms the products of candidates 0 ... count
            // - 1 in one call.
            fftwf_execute_dft_c2r(r.batch_plans[static_cast<std::size_t>(range.count())].get(), products,
                                  correlations);
            for (int s = 0; s < range.count(); ++s) {
                const double energy = energies[range.first + s];
                // Correlation and energy both carry the factor ww * wh, so every profile value
                // carries the same factor sqrt(ww * wh).
                const double correlation = correlations[static_cast<std::size_t>(s) * wh];
                // A black right window has no energy: it matches nothing.
                profile[s] = energy > 0.0 ? correlation / std::sqrt(energy) : 0.0;
            }
            // peak indexes the profile, so range.first + peak is the chosen column.
            const int peak = choose(profile, range.count());
            heights[static_cast<std::size_t>(y) * columns + x] =
                HeightForCandidate(range.first + peak, x, settings_.zone_left, g.height_factor);
        }
        return Row::Done;
    };
    auto row_done = [&](int row, int finished) {
        // finished counts rows done in any order, giving the share of the grid.
        control.RowDone(row, platform::RowProgressPercent(finished, g.rows));
    };
    switch (pool.Run(g.rows, row_function, row_done)) {
    case platform::HelperThreads::Outcome::Finished: return ScanOutcome::Finished;
    case platform::HelperThreads::Outcome::Stopped: return ScanOutcome::Stopped;
    // Failed, or any value not listed, ends as Failed.
    case platform::HelperThreads::Outcome::Failed: break;
    }
    return ScanOutcome::Failed;
}

} // namespace stereo
