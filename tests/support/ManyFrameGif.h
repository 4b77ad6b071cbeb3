#pragma once
// A GIF of many 1 x 1 frames, written byte by byte by the test itself (the
// library would need every frame in memory to write it). Its first frame is
// blue, every other red, and the last one is cut off in its pixel data: a
// reader that decodes every frame fails with "Corrupt image", one that
// decodes the first alone opens a blue pixel. Plain C++: the core tests use it too.
#include <fstream>
#include <string>

namespace testing_support {

inline std::string ManyFrameGif(int frames)
{
    // Header, a 1 x 1 screen with a global table of two colours: red, blue.
    std::string gif = "GIF89a";
    gif += std::string("\x01\x00\x01\x00\x80\x00\x00", 7);
    gif += std::string("\xff\x00\x00\x00\x00\xff", 6);
    for (int i = 0; i < frames; ++i) {
        // Image descriptor: at 0, 0, 1 x 1, no local table.
        gif += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        // LZW with 2-bit codes: clear, the colour's index, end (3 bits each).
        const char pixel = i == 0 ? '\x4c' : '\x44'; // index 1 (blue), index 0 (red)
        if (i == frames - 1) {
            gif += std::string("\x02\x02", 2); // the last frame ends here
            return gif;
        }
        gif += std::string("\x02\x02", 2) + pixel + std::string("\x01\x00", 2);
    }
    return gif + ";";
}

inline void WriteManyFrameGif(const std::string& path, int frames)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << ManyFrameGif(frames);
}

} // namespace testing_support
