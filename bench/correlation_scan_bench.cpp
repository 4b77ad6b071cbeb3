// The correlation scan on synthetic stereo pairs: window positions per second
// and the process's peak memory.
#include "stereo/core/CorrelationScan.h"
#include "stereo/core/PeakDetection.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <sys/resource.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

struct PairSize {
    int width;
    int height;
};

constexpr int kWindow = 32;
constexpr int kZone = 20;

// Random texture on the left; the right is the left shifted by 5 columns.
std::vector<float> Texture(int width, int height)
{
    std::mt19937 random(42);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<float> plane(std::size_t(width) * height);
    for (float& v : plane) v = float(byte(random));
    return plane;
}

stereo::FftwFloats Plane(const std::vector<float>& values, int height, int shift)
{
    stereo::FftwFloats plane = stereo::AllocateFftwFloats(values.size());
    const std::size_t column = std::size_t(height);
    const std::size_t columns = values.size() / column;
    for (std::size_t x = 0; x < columns; ++x) {
        const std::size_t source = x >= std::size_t(shift) ? x - shift : x;
        for (std::size_t y = 0; y < column; ++y) plane[x * column + y] = values[source * column + y];
    }
    return plane;
}

class StopAfter : public stereo::ScanControl {
public:
    explicit StopAfter(long polls) : left_(polls) {}
    bool ShouldStop() override { return left_-- == 0; }
    void RowDone(int, int) override {}

private:
    long left_;
};

stereo::ScanSettings Settings(const PairSize& size)
{
    stereo::ScanSettings s;
    s.image_width = size.width;
    s.image_height = size.height;
    s.window_width = kWindow;
    s.window_height = kWindow;
    s.zone_left = kZone;
    s.zone_right = kZone;
    s.tilt_angle = 10.0f;
    return s;
}

long PeakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One whole scan per iteration. `first_scan`: FFTW's wisdom is forgotten first,
// so the time includes the patient planning that the first scan of a shape
// pays; otherwise the planning knowledge of an earlier scan is reused.
void ScanPair(benchmark::State& state, PairSize size, bool first_scan)
{
    const stereo::ScanSettings settings = Settings(size);
    const stereo::ScanGeometry geometry = *stereo::ComputeScanGeometry(settings);
    const std::vector<float> texture = Texture(size.width, size.height);
    std::vector<float> heights(std::size_t(geometry.columns) * geometry.rows);
    if (!first_scan) {
        // Plan as the first rows of a scan do, then stop.
        PeakDetection detector(geometry.profile_length, true, true, false, 0);
        StopAfter control(2L * geometry.columns * geometry.profile_length);
        stereo::CorrelationScan(settings).Run(Plane(texture, size.height, 0), Plane(texture, size.height, 5),
                                              heights.data(), control,
                                              [&](const double* p, int n) { return detector.Detect(p, n); });
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (first_scan) fftwf_forget_wisdom();
        stereo::FftwFloats left = Plane(texture, size.height, 0);
        stereo::FftwFloats right = Plane(texture, size.height, 5);
        PeakDetection detector(geometry.profile_length, true, true, false, 0);
        StopAfter control(-1);
        state.ResumeTiming();
        const stereo::ScanOutcome outcome =
            stereo::CorrelationScan(settings).Run(std::move(left), std::move(right), heights.data(), control,
                                                  [&](const double* p, int n) { return detector.Detect(p, n); });
        if (outcome != stereo::ScanOutcome::Finished) state.SkipWithError("scan did not finish");
        benchmark::DoNotOptimize(heights.data());
    }
    const auto positions = std::int64_t(geometry.columns) * geometry.rows;
    state.SetItemsProcessed(state.iterations() * positions);
    state.counters["positions"] = double(positions);
    state.counters["buffers_MiB"] =
        double(geometry.plane_elements * 2 * sizeof(float) + geometry.spectrum_elements * 3 * 2 * sizeof(float) +
               geometry.correlation_elements * sizeof(float)) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = double(PeakMemoryKiB()) / 1024.0;
}

} // namespace

BENCHMARK_CAPTURE(ScanPair, first_400x300, PairSize{400, 300}, true)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(ScanPair, repeat_400x300, PairSize{400, 300}, false)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(ScanPair, first_640x480, PairSize{640, 480}, true)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(ScanPair, repeat_640x480, PairSize{640, 480}, false)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
