#pragma once
#include <QIcon>

// Pictures of the actions, drawn at start-up so that no image files are needed.
namespace icons {
QIcon FileNew();
QIcon OpenPicture();
QIcon FileSave();
QIcon SaveAs();
QIcon FileExit();
QIcon MaskRectangle();
QIcon MaskEllipse();
QIcon MaskLine();
QIcon WindowCascade();
QIcon WindowTileHorizontal();
QIcon WindowTileVertical();
// The program's own picture: a relief over a grid.
QIcon Application();
} // namespace icons
