#pragma once
// The correlation scan of a stereo pair: for every window position of the left
// plane, the normalised correlation with each right window of its search range
// in the same rows, computed with batched 2-D real FFTs, reduced to one chosen
// candidate and turned into a height. Plain C++ so that it runs in tests
// without threads; the worker thread drives it through ScanControl.
#include "stereo/core/StereoPlanes.h" // HeightFactor

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace stereo {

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

// Percentage reported after row `row` (counted from 0): floor(100 * row / rows),
// in integers, so 0 after the first row and never 100.
int ProgressPercent(int row, int rows);

// Height of the window at column x whose chosen candidate is `chosen`:
// (chosen - x + zone_left) / height_factor.
float HeightForCandidate(int chosen, int x, int zone_left, float height_factor);

// How the scan meets whoever runs it.
class ScanControl {
public:
    virtual ~ScanControl() = default;
    // Polled before every candidate; may hold the scan while it is paused.
    // True ends the scan at once.
    virtual bool ShouldStop() = 0;
    // Row `row` of the grid is complete; `percent` as ProgressPercent gives it.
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

    // Scans the pair into `heights` (columns x rows, row-major). The planes
    // are taken over and released before Run returns, on every path, as are
    // every buffer and plan of the scan.
    ScanOutcome Run(FftwFloats left_plane, FftwFloats right_plane, float* heights,
                    ScanControl& control, const PeakChooser& choose);

protected:
    // Asked before each buffer allocation and each plan; false makes that
    // acquisition fail as if memory or the planner had failed.
    virtual bool MayAcquire() { return true; }

private:
    struct Resources;
    bool Acquire(Resources& resources);

    ScanSettings settings_;
    std::optional<ScanGeometry> geometry_;
};

} // namespace stereo
