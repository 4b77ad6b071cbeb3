// Filtering a selection: the per-pixel merge of a filtered copy into the
// selected pixels, on pictures of camera sizes with half of them selected.
#include "operations/core/ImageOperations.h"

#include <Magick++.h>
#include <benchmark/benchmark.h>

namespace {

// The library must be set up before any picture is made.
const bool kMagickReady = [] {
    Magick::InitializeMagick(nullptr);
    return true;
}();

void MergeHalfSelected(benchmark::State& state)
{
    const unsigned columns = static_cast<unsigned>(state.range(0)), rows = static_cast<unsigned>(state.range(1));
    const Magick::Image original(Magick::Geometry(columns, rows), Magick::Color("gray"));
    const Magick::Image filtered(Magick::Geometry(columns, rows), Magick::Color("white"));
    Magick::Image mask(Magick::Geometry(columns, rows), Magick::Color("black"));
    mask.fillColor(Magick::Color("yellow"));
    mask.draw(Magick::DrawableRectangle(0, 0, columns / 2.0 - 1, rows - 1));
    for (auto _ : state) {
        Magick::Image picture = original;
        operations::MergeSelected(picture, filtered, mask);
        benchmark::DoNotOptimize(picture);
    }
    state.counters["pixels_per_s"] =
        benchmark::Counter(double(columns) * rows * state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(MergeHalfSelected)->Args({640, 480})->Args({2000, 1500})->Unit(benchmark::kMillisecond);
