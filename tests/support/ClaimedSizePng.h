#pragma once
// A small PNG file whose header claims another size than its pixels: what a
// picture bomb looks like (a few hundred bytes claiming 100000 x 100000),
// made by the test itself. Plain C++: the core tests use it too.
#include <Magick++.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testing_support {

inline std::uint32_t PngCrc(const unsigned char* data, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

inline void PutBigEndian(unsigned char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// Writes a 16 x 16 PNG to `path` and rewrites its header to claim
// columns x rows (with a valid checksum, so the reader believes it).
inline void WriteClaimedSizePng(const std::string& path, std::uint32_t columns, std::uint32_t rows)
{
    Magick::Image picture(Magick::Geometry(16, 16), Magick::Color("red"));
    picture.depth(8);
    picture.write("png:" + path);
    std::vector<unsigned char> bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Signature (8), IHDR length (4), "IHDR" (4), width, height, 5 more bytes, checksum.
    PutBigEndian(&bytes[16], columns);
    PutBigEndian(&bytes[20], rows);
    PutBigEndian(&bytes[29], PngCrc(&bytes[12], 17));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace testing_support
