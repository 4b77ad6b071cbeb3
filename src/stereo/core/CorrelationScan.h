#pragma once
// The correlation scan of a stereo pair: for every window position of the left
// plane, the normalised correlation with each right window of its search range
// in the same rows, computed with batched 2-D real FFTs, reduced to one chosen
// candidate and turned into a height. Plain C++ so that it runs in tests
// without Qt; the worker thread drives it through ScanControl.
//
// The calling thread makes every plan (one lock around each planner call,
// polling ScanControl between them), then the rows run on helper threads
// (platform::HelperThreads) that execute the shared plans with FFTW's
// new-array functions on buffers of their own.
#include "stereo/core/StereoPlanes.h" // HeightFactor

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class PeakDetection;

namespace platform {
class PriorityGroup;
}

namespace stereo {

// Held around every FFTW planner call and every fftwf_destroy_plan, in any
// thread: FFTW's planner is not thread-safe, its execute functions are.
std::mutex& FftwPlannerMutex();

// Single-precision arrays from FFTW's allocator (for its alignment).
struct FftwFree {
    void operator()(float* data) const noexcept;
};
using FftwFloats = std::unique_ptr<float[], FftwFree>;
// Null when the size overflows or the memory is not there.
FftwFloats AllocateFftwFloats(std::size_t count);

// What the command hands over. Planes are column-major: pixel (x, y) at
// x * image_height + y.
struct ScanSettings {
    int window_width = 0;
    int window_height = 0;
    float tilt_angle = 0.0f;
    int zone_right = 0;
    int zone_left = 0;
    int image_width = 0;
    int image_height = 0;
};

// Values derived once per scan, with every element count FFTW sees.
struct ScanGeometry {
    int columns = 0;            // window positions per row
    int rows = 0;               // rows of window positions
    int spectrum_height = 0;    // complex values per column of a half spectrum
    int profile_length = 0;     // min(zone_left + zone_right + 1, columns), the sum in 64 bits
    float height_factor = 0.0f;
    std::size_t plane_elements = 0;        // image_width * image_height
    std::size_t spectrum_elements = 0;     // window_width * spectrum_height * columns
    std::size_t correlation_elements = 0;  // window_width * window_height * columns
};

// Nullopt when the settings give no scan (no window position, negative zones,
// a height factor of 0) or when a size or one of FFTW's int extents would
// exceed INT_MAX. All products are formed in size_t.
std::optional<ScanGeometry> ComputeScanGeometry(const ScanSettings& settings);

// The candidates of the left window at column x: x - zone_left ... x + zone_right,
// cut to 0 ... columns - 1.
struct SearchRange {
    int first = 0;
    int last = 0;
    int count() const { return last - first + 1; }
};
SearchRange CandidateRange(int x, int columns, int zone_left, int zone_right);

// Height of the window at column x whose chosen candidate is `chosen`:
// (chosen - x + zone_left) / height_factor.
float HeightForCandidate(int chosen, int x, int zone_left, float height_factor);

// How the scan meets whoever runs it.
class ScanControl {
public:
    virtual ~ScanControl() = default;
    // Polled before every candidate, by every helper thread at once; may hold
    // the calling helper while the scan is paused. True ends the scan.
    virtual bool ShouldStop() = 0;
    // Polled in the calling thread between the planner calls before the rows.
    virtual bool ShouldStopPlanning() { return ShouldStop(); }
    // In the calling thread: row `row` of the grid is complete, the k-th to
    // finish; `percent` is platform::RowProgressPercent(k, rows).
    virtual void RowDone(int row, int percent) = 0;
};

// Picks the index of the best candidate of a profile of `count` values.
using PeakChooser = std::function<int(const double* profile, int count)>;

enum class ScanOutcome {
    Finished, // every window position written
    Stopped,  // ShouldStop said so; the positions not reached are untouched
    Failed,   // settings out of range, or a buffer or plan could not be made
};

class CorrelationScan {
public:
    explicit CorrelationScan(const ScanSettings& settings);
    virtual ~CorrelationScan() = default;
    CorrelationScan(const CorrelationScan&) = delete;
    CorrelationScan& operator=(const CorrelationScan&) = delete;

    const ScanSettings& Settings() const { return settings_; }
    // Nullopt when Run can only fail.
    const std::optional<ScanGeometry>& Geometry() const { return geometry_; }

    // Helper threads for the rows: 0 (the default) takes as many as the CPUs
    // and the available memory allow. Fewer start when the buffers of the
    // others cannot be had; the scan fails only when the first helper's
    // cannot. The level they carry follows `group` when given.
    void SetHelpers(int helpers) { helpers_ = helpers; }
    void SetPriorityGroup(platform::PriorityGroup* group) { group_ = group; }
    // Helpers of the last Run.
    int HelpersUsed() const { return helpers_used_; }
    // Bytes of the buffers one helper needs.
    std::size_t BytesPerHelper() const;

    // Scans the pair into `heights` (columns x rows, row-major). Each helper
    // detects peaks on its own copy of `detector`, whose counts are added to
    // `detector` after the rows: the grid and the counts are the same for any
    // number of helpers. The planes are taken over and released before Run
    // returns, on every path, as are every buffer and plan of the scan.
    ScanOutcome Run(FftwFloats left_plane, FftwFloats right_plane, float* heights,
                    ScanControl& control, PeakDetection& detector);
    // The same with a chooser of its own, on one helper.
    ScanOutcome Run(FftwFloats left_plane, FftwFloats right_plane, float* heights,
                    ScanControl& control, const PeakChooser& choose);

protected:
    // Asked before each buffer allocation and each plan; false makes that
    // acquisition fail as if memory or the planner had failed.
    virtual bool MayAcquire() { return true; }

private:
    struct Resources;
    struct Slot;
    bool AcquireSlot(Slot& slot);
    bool MakePlans(Resources& resources, ScanControl& control, bool& stopped);
    ScanOutcome RunRows(FftwFloats left_plane, FftwFloats right_plane, float* heights, ScanControl& control,
                        int helpers, const std::function<PeakChooser(int slot)>& chooser_for);

    ScanSettings settings_;
    std::optional<ScanGeometry> geometry_;
    int helpers_ = 0;
    int helpers_used_ = 0;
    platform::PriorityGroup* group_ = nullptr;
};

} // namespace stereo
