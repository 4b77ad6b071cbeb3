// What a save costs: the library writing straight into the target, as saves
// once did, against the new file flushed to disk and renamed over the target,
// and against the in-place path (encoded in memory first, then written over
// the target with its room reserved), for pictures of camera sizes, over a
// file that exists (the Save case). The
// files go beside the benchmark program, on the disk the build is on.
#include "workspace/core/ImagingStart.h"
#include "workspace/core/PictureFormats.h"
#include "workspace/core/PictureSave.h"

#include <Magick++.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const bool kMagickReady = [] {
    workspace::StartImagingLibrary(nullptr);
    workspace::RestrictPictureFormats();
    return true;
}();

std::filesystem::path Folder()
{
    static const std::filesystem::path folder = [] {
        const std::filesystem::path made = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "save-bench";
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder;
}

// A photograph-like picture: smooth, with some noise, so that the encoders
// do real work.
Magick::Image Photo(unsigned columns, unsigned rows)
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(columns) * rows * 3);
    std::uint32_t state = 1;
    for (unsigned y = 0; y < rows; ++y) {
        for (unsigned x = 0; x < columns; ++x) {
            state = state * 1103515245u + 12345u;
            unsigned char* p = &rgb[(static_cast<std::size_t>(y) * columns + x) * 3];
            p[0] = static_cast<unsigned char>(x * 255 / columns + (state >> 29));
            p[1] = static_cast<unsigned char>(y * 255 / rows + (state >> 28 & 3));
            p[2] = static_cast<unsigned char>((x + y) & 0xFF);
        }
    }
    return Magick::Image(columns, rows, "RGB", Magick::CharPixel, rgb.data());
}

const char* const kExtensions[] = {"png", "bmp", "jpg"};

std::string Target(benchmark::State& state)
{
    return (Folder() / (std::string("target.") + kExtensions[state.range(2)])).string();
}

void SetLabels(benchmark::State& state, std::uintmax_t bytes)
{
    state.SetLabel(kExtensions[state.range(2)]);
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

void WriteInPlace(benchmark::State& state)
{
    const Magick::Image picture = Photo(static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)));
    const std::string target = Target(state);
    Magick::Image(picture).write(target);
    for (auto _ : state) {
        Magick::Image copy = picture;
        copy.write(target);
    }
    SetLabels(state, std::filesystem::file_size(target));
}

void SaveReplacing(benchmark::State& state)
{
    const Magick::Image picture = Photo(static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)));
    const std::string target = Target(state);
    Magick::Image(picture).write(target);
    for (auto _ : state) {
        Magick::Image copy = picture;
        if (!workspace::SavePictureFile(copy, target).empty()) state.SkipWithError("the save failed");
    }
    SetLabels(state, std::filesystem::file_size(target));
}

// The in-place path of a save (a folder that takes no new file): the picture
// encoded in memory first, then written over the target, its room reserved.
void EncodeInMemory(benchmark::State& state)
{
    const Magick::Image picture = Photo(static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)));
    std::size_t length = 0;
    for (auto _ : state) {
        Magick::Image copy = picture;
        copy.magick(kExtensions[state.range(2)]);
        Magick::Blob blob;
        copy.write(&blob);
        length = blob.length();
    }
    SetLabels(state, length);
}

void SaveInMemoryFirst(benchmark::State& state)
{
    const Magick::Image picture = Photo(static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)));
    const std::string target = Target(state);
    Magick::Image(picture).write(target);
    for (auto _ : state) {
        Magick::Image copy = picture;
        copy.magick(kExtensions[state.range(2)]);
        Magick::Blob blob;
        copy.write(&blob);
        if (!workspace::OverwriteInPlace(target, blob.data(), blob.length()).empty()) state.SkipWithError("the save failed");
    }
    SetLabels(state, std::filesystem::file_size(target));
}

// The flush and the rename alone: the same bytes written by hand into the
// target, and through a new file renamed over it.
void BytesInPlace(benchmark::State& state)
{
    const std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
    const std::string target = (Folder() / "bytes.bin").string();
    for (auto _ : state) {
        std::FILE* file = std::fopen(target.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

void BytesReplacing(benchmark::State& state)
{
    const std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
    const std::string target = (Folder() / "bytes.bin").string();
    for (auto _ : state) {
        const std::string reason = workspace::ReplaceFile(target, [&](std::FILE* file) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            return std::string();
        });
        if (!reason.empty()) state.SkipWithError(reason.c_str());
    }
}

void PictureSizes(benchmark::internal::Benchmark* b)
{
    for (int format = 0; format < 3; ++format) {
        b->Args({640, 480, format});
        b->Args({2000, 1500, format});
    }
}

} // namespace

BENCHMARK(WriteInPlace)->Apply(PictureSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveReplacing)->Apply(PictureSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EncodeInMemory)->Apply(PictureSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveInMemoryFirst)->Apply(PictureSizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BytesInPlace)->Arg(64 << 10)->Arg(1 << 20)->Arg(9 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BytesReplacing)->Arg(64 << 10)->Arg(1 << 20)->Arg(9 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
