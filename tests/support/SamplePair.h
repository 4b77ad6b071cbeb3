#pragma once
// The shipped sample stereo pair (samples/), driven as the README tells a
// new user to: open both pictures, then "Calculate height map...".
#include <QString>

class TMainForm;

namespace testing_support {

class ScriptedUi;

QString SamplePath(const char* name);

// Opens dome-right.png and dome-left.png and runs the height-map command with
// the README's values (window 16 x 16, offsets 2 and 10, tilt 10, no
// discards, result "Dome") behind the real progress window.
void OpenSamplePairAndScan(TMainForm& main_form, ScriptedUi& ui);

} // namespace testing_support
