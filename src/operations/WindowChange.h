#pragma once
// The image commands' names for a change of a window through the imaging
// library, which lives beside the window.
#include "operations/core/PictureChange.h"
#include "workspace/WindowChange.h"

namespace operations {

using workspace::ChangeWindow;
using workspace::FailureMessage;
using workspace::ModifiedMark;
using workspace::WindowChange;

} // namespace operations
