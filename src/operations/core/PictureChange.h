#pragma once
// The image commands' names for the change on copies of a window's picture
// and mask, which lives beside the window's document.
#include "operations/core/ImageOperations.h"
#include "workspace/core/PictureChange.h"

namespace operations {

using workspace::ChangeOnCopies;
using workspace::ChangeOutcome;
using workspace::kNoReadablePixels;
using workspace::kNotEnoughMemory;
using workspace::kWrongResultSize;
using workspace::LibraryRefusal;
using workspace::PictureChange;
using workspace::PictureSize;
using workspace::PixelsReadable;
using workspace::SizeOf;

} // namespace operations
