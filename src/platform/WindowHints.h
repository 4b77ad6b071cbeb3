#pragma once
// Hints for the window manager that Qt leaves out.
class QWidget;

namespace platform {

// The motif hints' bits (the window managers' common convention).
namespace motif {
constexpr unsigned kHintsFunctions = 1, kHintsDecorations = 2;
constexpr unsigned kFuncResize = 2, kFuncMove = 4, kFuncMinimize = 8, kFuncMaximize = 16, kFuncClose = 32;
constexpr unsigned kDecorBorder = 2, kDecorResize = 4, kDecorTitle = 8, kDecorMenu = 16, kDecorMinimize = 32,
                   kDecorMaximize = 64;
} // namespace motif

// Asks for a frame with a title and a border only: no system menu, no
// minimise, maximise or close box, no resizing; the window can be moved.
// For such a window Qt writes no decorations at all, which leaves the buttons
// to each window manager's defaults. Call it once the native window exists
// and before it is mapped (from showEvent); nothing off X11.
void AskForTitleOnlyFrame(QWidget& window);

} // namespace platform
