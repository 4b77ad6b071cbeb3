// Rotate: the whole command's library work for typed angles of any length,
// reduced before the call, on a camera-sized picture and its mask.
#include "operations/core/ImageOperations.h"
#include "platform/core/Convert.h"

#include <Magick++.h>
#include <benchmark/benchmark.h>

#include <string>

namespace {

// The library is set up once, during static initialization, before any benchmark makes a picture.
const bool kMagickReady = [] {
    Magick::InitializeMagick(nullptr);
    return true;
}();

// Each iteration rotates fresh copies of a 640 x 480 gray picture and its black mask, so every
// round starts from the same unrotated pair; the angle text is converted inside the timed loop, so
// its parsing counts too.
void RotateTyped(benchmark::State& state, std::string angle_text)
{
    const Magick::Image original(Magick::Geometry(640, 480), Magick::Color("gray"));
    const Magick::Image original_mask(Magick::Geometry(640, 480), Magick::Color("black"));
    for (auto _ : state) {
        Magick::Image picture = original;
        Magick::Image mask = original_mask;
        operations::RotatePictureAndMask(picture, mask, platform::StrToFloat(angle_text));
        benchmark::DoNotOptimize(picture);
    }
}

} // namespace

BENCHMARK_CAPTURE(RotateTyped, 30_degrees, std::string("30"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(RotateTyped, 13_digits, std::string("1000000000030"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(RotateTyped, 20_digits, std::string("12345678901234567890"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Three hundred sevens is a number far past the largest float.
BENCHMARK_CAPTURE(RotateTyped, 300_digits, std::string(300, '7'))->Unit(benchmark::kMillisecond)->UseRealTime();
