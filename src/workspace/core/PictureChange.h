#pragma once
// Changing a window's picture and mask through the imaging library without
// putting them at risk. The library can throw and leave the image it worked
// on without pixels, or return without an error and without readable pixels
// (it does both on small or odd sizes and at its resource limits). So every
// change works on copies, and the copies replace the originals only when
// they came back readable and of the expected size; otherwise the originals
// stay exactly as they were and the outcome says why.
#include <Magick++.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace workspace {

// A picture's size in pixels, as a change's expected result.
struct PictureSize {
    std::int64_t columns = 0;
    std::int64_t rows = 0;
};

// Whether every row of the picture can be read (its pixel cache is open).
bool PixelsReadable(const Magick::Image& picture);

// The reasons a change gives when the library itself names none.
inline const std::string kNotEnoughMemory = "not enough memory.";
inline const std::string kNoReadablePixels = "the library returned no readable pixels.";
inline const std::string kWrongResultSize = "the library returned a picture of another size.";

// Thrown by a change that refuses a picture the library would break without
// an error of its own.
class LibraryRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a change does, to the copies of the picture and the mask.
using PictureChange = std::function<void(Magick::Image& picture, Magick::Image& mask)>;

struct ChangeOutcome {
    bool applied = false;
    std::string reason;  // when not applied: the library's message where it gives one
    std::string warning; // a warning the library gave during the change, else empty
};

// Runs `change` on copies of picture and mask. They replace the originals
// when the change returns and both copies have readable pixels, the same
// size as each other and, where `expected` is given, that size; a library
// warning during the change does not stop that, its text comes with the
// outcome. A library error, a refusal, a failed allocation or any other error of the
// change leaves both originals untouched and is given as the reason; the
// library at its resource limits counts as not enough memory. Only the
// platform's conversion error passes through (a typed text that is no
// number), with the originals untouched as well.
ChangeOutcome ChangeOnCopies(Magick::Image& picture, Magick::Image& mask, const PictureChange& change,
                             std::optional<PictureSize> expected);

// The size of `picture`, as an expected size.
PictureSize SizeOf(const Magick::Image& picture);

} // namespace workspace
