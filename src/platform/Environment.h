#pragma once
// Where the program stands and what it finds beside itself.
#include <QString>

namespace platform {

// The folder of the program's own file, with a trailing "/".
QString ProgramFolder();

// The two web pages of the Help menu, read from Tessarine.ini beside the program.
struct WebPages {
    QString home;
    QString donate;
};
WebPages ReadWebPages();

// Initialises the imaging library once per process, leaves it only the
// allowed file formats, and sets the resource policy of the machine (the
// library's limits, the shared memory budget).
void InitImaging(const char* argv0);

} // namespace platform
