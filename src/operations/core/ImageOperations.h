#pragma once
// What the image commands do to a window's pictures, without any window:
// a filter on the whole picture or on its selection alone, the geometric
// changes of picture and mask together, the size budget of their results,
// and the red-cyan anaglyph of a stereo pair.
#include "workspace/core/PictureChange.h"

#include <Magick++.h>

#include <cstdint>
#include <functional>

namespace operations {

using workspace::PictureSize;
using workspace::PixelsReadable;

// ---- Filters ----

// Per pixel: `picture` takes the pixel of `filtered` where `mask` holds its
// fill colour (red, green and blue equal), and keeps its own elsewhere, also
// where the mask holds a blended colour. The picture gets pixels of its own
// and direct colours before it is written. All three must have the same size.
void MergeSelected(Magick::Image& picture, const Magick::Image& filtered, const Magick::Image& mask);

// Runs `op` on the whole picture, or, with a selection, on a copy of it in
// `scratch` that is then merged into the selected pixels only. The filter
// always sees the whole picture, so pixels at the border of the selection
// are filtered with their unselected neighbours. A filtered copy without
// readable pixels of the picture's size is refused (LibraryRefusal) before
// anything is merged.
void FilterPictureOrSelection(Magick::Image& picture, Magick::Image& scratch, const Magick::Image& mask,
                              bool has_selection, const std::function<void(Magick::Image&)>& op);

// The library's enhance returns a picture under 5 x 5 pixels without
// readable pixels and without an error: such a picture is refused
// (LibraryRefusal) before the call.
constexpr std::size_t kEnhanceSmallestSide = 5;
void EnhancePicture(Magick::Image& picture);

// ---- Result sizes ----

// Whether a picture of that size, with its mask and the window's copies,
// fits the memory the program allows itself.
bool ResultSizeFits(std::int64_t width, std::int64_t height);

// At least the size the library gives a picture turned by `degrees`: sides
// swapped or kept for multiples of 90, else the turned bounding box with a
// pixel to spare on each side. A non-finite angle gives the size unchanged.
PictureSize RotatedSize(std::int64_t columns, std::int64_t rows, double degrees);

// ---- Geometry ----

// The angle brought into [0, 360): its remainder by 360 (exact), plus 360
// when negative. The library brings an angle into range by repeated
// subtraction, so its time grows with the angle.
double ReduceAngle(double degrees);

// Turns mask and picture by `degrees`, reduced first; the mask's new corners
// are black (unselected), the picture's take its own background colour.
void RotatePictureAndMask(Magick::Image& picture, Magick::Image& mask, double degrees);

// Samples (picks pixels, never blends) picture and mask to `geometry`. At
// its resource limits the library can return a picture whose pixels cannot
// be read: run it on copies (ChangeOnCopies).
void ResizePictureAndMask(Magick::Image& picture, Magick::Image& mask, const Magick::Geometry& geometry);

// ---- Anaglyph ----

// Red from the left picture, green and blue from the right one, and as
// opacity the mean of the two pictures' 8-bit opacities, rounded down. CMYK
// pictures are read through RGB copies: the library would take their cyan
// ink as red. The two must have the same size; neither is changed.
Magick::Image MakeAnaglyph(const Magick::Image& left, const Magick::Image& right);

} // namespace operations
