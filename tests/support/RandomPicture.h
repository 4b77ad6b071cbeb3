#pragma once
// A picture whose pixels all differ, as a photograph's do: a plain colour
// would be a palette picture, and its file would be tiny.
#include <Magick++.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

inline Magick::Image RandomBytesPicture(unsigned columns, unsigned rows, std::uint32_t seed)
{
    std::vector<unsigned char> rgb(static_cast<std::size_t>(columns) * rows * 3);
    std::uint32_t state = seed;
    for (unsigned char& byte : rgb) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(state >> 24);
    }
    return Magick::Image(columns, rows, "RGB", Magick::CharPixel, rgb.data());
}

} // namespace testing_support
