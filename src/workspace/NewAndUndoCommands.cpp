// The New and Undo commands of the main window.
#include "app/MainForm.h"

void TMainForm::UndoExecute() {}
void TMainForm::FileNewExecute() {}
