// The height-map command and the completion of its scan.
#include "app/MainForm.h"

void TMainForm::StereoHMExecute() {}
void TMainForm::HeightMapScanDone(QObject*) {}
