#include "texture/core/RedBytes.h"

#include "platform/core/RgbPicture.h"

namespace texture {

void CopyRedBytes(const Magick::Image& picture, std::uint8_t* grey)
{
    const std::size_t columns = picture.columns();
    const std::size_t rows = picture.rows();
    if (columns == 0 || rows == 0 || !grey) return;
    Magick::Image source = platform::RgbCopy(picture);
    // One export of 8-bit samples (the library's own are 16-bit).
    source.write(0, 0, columns, rows, "R", Magick::CharPixel, grey);
}

} // namespace texture
