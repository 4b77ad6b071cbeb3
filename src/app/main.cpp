#include "app/Application.h"
#include "app/MainForm.h"
#include "platform/Guard.h"
#include "viewer/OpenGLDisplay.h"
#include "workspace/core/ImagingStart.h"

#include <QSurfaceFormat>

int main(int argc, char** argv)
{
    workspace::RestartWithSleepingHelperThreads(argv);
    // The 3-D view draws with OpenGL 1.1 immediate mode and GLU: every
    // context is a compatibility one, set before the application exists.
    QSurfaceFormat::setDefaultFormat(TOpenGLDisplay::RequestedFormat());

    TApplication app(argc, argv);
    platform::Guarded([&] { app.RunMainForm(new TMainForm()); });
    return 0;
}
