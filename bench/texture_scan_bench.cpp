// The co-occurrence texture scan, plain and fast, on random pictures with a
// 7 x 7 rectangle, step 1 at 0 degrees and all five features: positions per
// second. The plain scan is stopped after a fixed number of positions (a
// whole 1024 x 768 scan of it takes many minutes); the fast one runs whole.
#include "texture/core/CooccurrenceScan.h"
#include "texture/core/SlidingCooccurrence.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

struct PictureSize {
    int width;
    int height;
};

std::vector<std::uint8_t> RandomGrey(const PictureSize& size)
{
    std::mt19937 random(42);
    std::uniform_int_distribution<int> level(0, 255);
    std::vector<std::uint8_t> grey(std::size_t(size.width) * size.height);
    for (std::uint8_t& g : grey) g = std::uint8_t(level(random));
    return grey;
}

class StopAfter : public texture::ScanControl {
public:
    explicit StopAfter(long positions) : left_(positions) {}
    bool ShouldStop() override { return left_.fetch_sub(1) <= 0; }
    void RowDone(int) override {}

private:
    std::atomic<long> left_;
};

// helpers: 0 plain; otherwise the fast scan with that many threads (-1: one
// per processor). limit: positions before the scan is stopped (0: none).
void Scan(benchmark::State& state, PictureSize size, int helpers, long limit)
{
    texture::ScanSettings s;
    s.rect_width = 7;
    s.rect_height = 7;
    s.step = 1;
    s.direction = 0;
    s.image_width = size.width;
    s.image_height = size.height;
    const texture::ScanGeometry geometry = *texture::ComputeGeometry(s);
    const std::vector<std::uint8_t> grey = RandomGrey(size);
    std::vector<std::vector<std::uint8_t>> outputs(texture::kFeatureCount, std::vector<std::uint8_t>(geometry.positions));
    texture::FeatureMaps maps{};
    for (int f = 0; f < texture::kFeatureCount; ++f) maps[f] = outputs[f].data();
    const int threads = helpers < 0 ? int(std::max(1u, std::thread::hardware_concurrency())) : helpers;
    const long positions = limit > 0 ? limit : long(geometry.positions);
    for (auto _ : state) {
        state.PauseTiming();
        texture::ByteBuffer copy = texture::AllocateBytes(grey.size());
        std::memcpy(copy.get(), grey.data(), grey.size());
        StopAfter control(limit > 0 ? limit : long(geometry.positions) + 1);
        state.ResumeTiming();
        const texture::ScanOutcome outcome =
            helpers == 0 ? texture::ScanTextures(s, std::move(copy), maps, control)
                         : texture::FastScanTextures(s, std::move(copy), maps, control, threads);
        const auto expected = limit > 0 ? texture::ScanOutcome::Stopped : texture::ScanOutcome::Finished;
        if (outcome != expected) state.SkipWithError("scan did not end as expected");
        benchmark::DoNotOptimize(outputs.data());
    }
    state.counters["positions_per_s"] =
        benchmark::Counter(double(positions) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["threads"] = double(helpers == 0 ? 1 : threads);
}

} // namespace

BENCHMARK_CAPTURE(Scan, plain_200x150, PictureSize{200, 150}, 0, 3000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Scan, fast_1helper_200x150, PictureSize{200, 150}, 1, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Scan, fast_all_200x150, PictureSize{200, 150}, -1, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Scan, plain_1024x768, PictureSize{1024, 768}, 0, 3000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Scan, fast_1helper_1024x768, PictureSize{1024, 768}, 1, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Scan, fast_all_1024x768, PictureSize{1024, 768}, -1, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
