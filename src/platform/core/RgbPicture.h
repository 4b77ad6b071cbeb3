#pragma once
// Every place that reads a picture's red, green or blue reads it through
// here: a picture that holds inks (CMYK from TIFF, JPEG or raw ink files)
// keeps cyan, magenta, yellow and black in its colour samples, and its
// transparency, if any, beside them; read as it stands it gives its cyan as
// red.
#include <Magick++.h>

namespace platform {

// Turns `picture` (the caller's own copy) into red, green and blue, keeping
// its transparency; an RGB picture is left as it is.
void ToRgb(Magick::Image& picture);

// A copy of `picture` in red, green and blue; the picture itself keeps its
// samples. An RGB picture's copy shares its pixels.
Magick::Image RgbCopy(const Magick::Image& picture);

} // namespace platform
