// The correlation scan on synthetic stereo pairs: window positions per second
// with one helper thread and with all, first and repeat scans, the process's
// peak memory, and how long a Cancel takes to end a scan during its planning.
#include "stereo/core/CorrelationScan.h"
#include "stereo/core/PeakDetection.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>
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

// Cancel as the progress window gives it: a flag that every poll reads.
class CancelFlag : public stereo::ScanControl {
public:
    bool ShouldStop() override
    {
        candidates_polled = true;
        return cancel.load();
    }
    bool ShouldStopPlanning() override { return cancel.load(); }
    void RowDone(int, int) override {}

    std::atomic<bool> cancel{false};
    std::atomic<bool> candidates_polled{false};
};

void ForgetWisdom()
{
    std::lock_guard lock(stereo::FftwPlannerMutex());
    fftwf_forget_wisdom();
}

stereo::ScanSettings Settings(const PairSize& size, int window = kWindow)
{
    stereo::ScanSettings s;
    s.image_width = size.width;
    s.image_height = size.height;
    s.window_width = window;
    s.window_height = window;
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

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One whole scan of the pair; its time in seconds, or a negative value when it did not finish.
double TimedScan(const stereo::ScanSettings& settings, const std::vector<float>& texture, int helpers,
                 std::vector<float>& heights, int* helpers_used = nullptr)
{
    const stereo::ScanGeometry geometry = *stereo::ComputeScanGeometry(settings);
    stereo::FftwFloats left = Plane(texture, settings.image_height, 0);
    stereo::FftwFloats right = Plane(texture, settings.image_height, 5);
    PeakDetection detector(geometry.profile_length, true, true, false, 0);
    CancelFlag control; // read by every poll, never written, as in the program
    stereo::CorrelationScan scan(settings);
    scan.SetHelpers(helpers);
    const auto start = std::chrono::steady_clock::now();
    const stereo::ScanOutcome outcome = scan.Run(std::move(left), std::move(right), heights.data(), control, detector);
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    if (helpers_used) *helpers_used = scan.HelpersUsed();
    return outcome == stereo::ScanOutcome::Finished ? seconds : -1.0;
}

// One iteration: the first scan of a shape (FFTW's wisdom forgotten, so the
// patient planning is paid), then a repeat scan with one helper and one with
// all helpers, in the same run so that the ratio compares like with like.
void ScanPair(benchmark::State& state, PairSize size)
{
    const stereo::ScanSettings settings = Settings(size);
    const stereo::ScanGeometry geometry = *stereo::ComputeScanGeometry(settings);
    const std::vector<float> texture = Texture(size.width, size.height);
    std::vector<float> heights(std::size_t(geometry.columns) * geometry.rows);
    const auto positions = double(std::int64_t(geometry.columns) * geometry.rows);
    double first = 0, one = 0, all = 0;
    int helpers = 0;
    for (auto _ : state) {
        ForgetWisdom();
        first = TimedScan(settings, texture, 0, heights);
        one = TimedScan(settings, texture, 1, heights);
        all = TimedScan(settings, texture, 0, heights, &helpers);
        if (first < 0 || one < 0 || all < 0) state.SkipWithError("scan did not finish");
        benchmark::DoNotOptimize(heights.data());
    }
    state.counters["positions"] = positions;
    state.counters["helpers"] = helpers;
    state.counters["first_scan_s"] = first;
    state.counters["repeat_1_helper_s"] = one;
    state.counters["repeat_all_s"] = all;
    state.counters["pos_per_s_1_helper"] = positions / one;
    state.counters["pos_per_s_all"] = positions / all;
    state.counters["ratio"] = one / all;
    state.counters["buffers_per_helper_MiB"] = double(stereo::CorrelationScan(settings).BytesPerHelper()) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = double(PeakMemoryKiB()) / 1024.0;
}

// Ends a scan at its first candidate: its planning and the first rows' transforms.
class StopAtFirstCandidate : public stereo::ScanControl {
public:
    bool ShouldStop() override { return true; }
    bool ShouldStopPlanning() override { return false; }
    void RowDone(int, int) override {}
};

// The time from Cancel to the end of a first scan that is still planning.
// The planning of the shape is timed first (wisdom forgotten, stopped at the
// first candidate); the Cancel then comes at range(0) percent of it, and the
// scan must not have reached a candidate.
void CancelDuringPlanning(benchmark::State& state, int window)
{
    const PairSize size{2000, 1500};
    const stereo::ScanSettings settings = Settings(size, window);
    const stereo::ScanGeometry geometry = *stereo::ComputeScanGeometry(settings);
    const std::vector<float> texture = Texture(size.width, size.height);
    std::vector<float> heights(std::size_t(geometry.columns) * geometry.rows);
    auto scan = [&](stereo::ScanControl& control) {
        PeakDetection detector(geometry.profile_length, true, true, false, 0);
        return stereo::CorrelationScan(settings).Run(Plane(texture, size.height, 0), Plane(texture, size.height, 5),
                                                    heights.data(), control, detector);
    };
    double planning = 0;
    double latency = 0;
    for (auto _ : state) {
        ForgetWisdom();
        StopAtFirstCandidate stop;
        const auto start = std::chrono::steady_clock::now();
        scan(stop);
        planning = Seconds(std::chrono::steady_clock::now() - start);

        ForgetWisdom();
        CancelFlag control;
        stereo::ScanOutcome outcome = stereo::ScanOutcome::Failed;
        std::chrono::steady_clock::time_point ended;
        std::thread scan_thread([&] {
            outcome = scan(control);
            ended = std::chrono::steady_clock::now();
        });
        std::this_thread::sleep_for(std::chrono::duration<double>(planning * double(state.range(0)) / 100.0));
        const auto cancelled = std::chrono::steady_clock::now();
        control.cancel = true;
        scan_thread.join();
        latency = Seconds(ended - cancelled);
        if (outcome != stereo::ScanOutcome::Stopped || control.candidates_polled)
            state.SkipWithError("the scan was no longer planning when cancelled");
    }
    state.counters["to_first_candidate_s"] = planning;
    state.counters["cancel_latency_s"] = latency;
    state.counters["peak_rss_MiB"] = double(PeakMemoryKiB()) / 1024.0;
}

} // namespace

BENCHMARK_CAPTURE(ScanPair, 400x300, PairSize{400, 300})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(ScanPair, 640x480, PairSize{640, 480})->Iterations(1)->Unit(benchmark::kSecond);
// The argument: when the Cancel comes, in percent of the time to the first candidate.
BENCHMARK_CAPTURE(CancelDuringPlanning, 2000x1500_64x64, 64)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(CancelDuringPlanning, 2000x1500_128x128, 128)->Arg(10)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
