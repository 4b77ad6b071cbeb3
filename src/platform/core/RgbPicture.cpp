#include "platform/core/RgbPicture.h"

namespace platform {

void ToRgb(Magick::Image& picture)
{
    // The library's own conversion reads black from the fourth sample and the
    // transparency of an ink picture from where its readers put it.
    if (picture.colorSpace() != Magick::RGBColorspace) picture.colorSpace(Magick::RGBColorspace);
}

Magick::Image RgbCopy(const Magick::Image& picture)
{
    Magick::Image copy = picture;
    ToRgb(copy);
    return copy;
}

} // namespace platform
