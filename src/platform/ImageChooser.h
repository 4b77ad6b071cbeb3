#pragma once
// The image chooser of the dialogs: an editable combo box listing the open
// windows whose class is exactly "TImageForm" or "THMForm", most recently
// focused first, each entry carrying its window.
#include <initializer_list>
#include <vector>

class QComboBox;
class QMdiSubWindow;

namespace platform {

class MdiChild;

// Makes `box` a chooser showing "Choose image" with no entry.
void MakeImageChooser(QComboBox* box);
// Fills every chooser with the image windows of `children` (in that order)
// and selects the first entry in each when there is one.
void FillImageChoosers(const std::vector<QMdiSubWindow*>& children, std::initializer_list<QComboBox*> choosers);
// The chosen window; null when no entry is selected or the text typed over
// the box names no entry.
MdiChild* ChosenWindow(const QComboBox* box);

} // namespace platform
