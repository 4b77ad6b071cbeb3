#pragma once
// The grey picture of the texture analysis: the 8-bit red of every pixel.
#include <Magick++.h>

#include <cstdint>

namespace texture {

// Writes the 8-bit red of pixel (x, y) to grey[y * columns + x]. A CMYK
// picture gives its colour's red, not the cyan ink of its first channel; the
// picture itself is left as it is.
void CopyRedBytes(const Magick::Image& picture, std::uint8_t* grey);

} // namespace texture
