/*
 * Runs a change on copies of a picture and its mask and commits them only when the library left
 * them usable. PixelsReadable probes pixel rows through a view, SizeOf turns dimensions into an
 * expected size, and ChangeOnCopies turns library exceptions into reasons, then checks readability
 * and sizes before assigning back.
 */
#include "workspace/core/PictureChange.h"

#include "platform/core/Exception.h"

#include <new>

namespace workspace {

bool PixelsReadable(const Magick::Image& picture)
{
    const std::size_t columns = picture.columns(), rows = picture.rows();
    if (columns == 0 || rows == 0) return false;
    try {
        // Magick::Pixels needs a non-const image, so it views a copy that shares the pixels.
        Magick::Image shared = picture;
        Magick::Pixels view(shared);
        // Only the first and last rows are fetched: rows 0 and 99 of a 100-row picture. A one-row
        // picture checks row 0 twice.
        for (const std::size_t y : {std::size_t{0}, rows - 1})
            if (!view.getConst(0, static_cast<long>(y), columns, 1)) return false;
    } catch (const Magick::Exception&) {
        return false;
    }
    return true;
}


PictureSize SizeOf(const Magick::Image& picture)
{
    return {static_cast<std::int64_t>(picture.columns()), static_cast<std::int64_t>(picture.rows())};
}

ChangeOutcome ChangeOnCopies(Magick::Image& picture, Magick::Image& mask, const PictureChange& change,
                             std::optional<PictureSize> expected)
{
    // Copies share the pixels until the library writes; the handles the
    // library may leave broken are these.
    Magick::Image new_picture = picture;
    Magick::Image new_mask = mask;
    std::string warning;
    try {
        change(new_picture, new_mask);
    } catch (const platform::ConversionError&) {
        throw;
    } catch (const Magick::Warning& e) {
        // Only a warning: the copies decide below whether the work is whole.
        warning = e.what();
    } catch (const Magick::ErrorResourceLimit&) {
        // Caught before std::exception, so resource limits report kNotEnoughMemory rather than the
        // library's text.
        return {false, kNotEnoughMemory, {}};
    } catch (const std::bad_alloc&) {
        return {false, kNotEnoughMemory, {}};
    } catch (const std::exception& e) {
        return {false, e.what(), {}};
    }
    if (!PixelsReadable(new_picture) || !PixelsReadable(new_mask)) return {false, kNoReadablePixels, {}};
    const PictureSize size = SizeOf(new_picture);
    const PictureSize mask_size = SizeOf(new_mask);
    if (size.columns != mask_size.columns || size.rows != mask_size.rows) return {false, kWrongResultSize, {}};
    if (expected && (size.columns != expected->columns || size.rows != expected->rows))
        return {false, kWrongResultSize, {}};
    // Assigned only after every check, so every earlier return leaves both originals unchanged.
    picture = new_picture;
    mask = new_mask;
    return {true, {}, warning};
}

} // namespace workspace
