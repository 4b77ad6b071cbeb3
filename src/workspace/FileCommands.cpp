// Open, Save, Save As and the zoom commands of the main window.
#include "app/MainForm.h"

void TMainForm::OpenPictureExecute() {}
void TMainForm::OpenPictureAccept() {}
void TMainForm::SaveAsExecute() {}
void TMainForm::SaveAsAccept() {}
void TMainForm::FileSaveExecute() {}
void TMainForm::ZoomplusExecute() {}
void TMainForm::ZoomminusExecute() {}
