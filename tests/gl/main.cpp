#include "app/Application.h"
#include "platform/Environment.h"
#include "viewer/OpenGLDisplay.h"
#include "workspace/core/ImagingStart.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Keeps the OpenGL driver (Mesa's DRI module) loaded until the process ends.
// Mesa unloads it with the last context, and the leak checker, which runs at
// exit, could then no longer name the library of the driver's own leaks.
void KeepDriverLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    workspace::RestartWithSleepingHelperThreads(argv);
    // Under CTest all cases share one virtual display, started by a fixture
    // that writes its number to this file.
    if (const char* file = std::getenv("TESSARINE_DISPLAY_FILE")) {
        std::string number;
        if (!(std::ifstream(file) >> number)) {
            std::fprintf(stderr, "gl_tests: no display number in %s\n", file);
            return 1;
        }
        qputenv("DISPLAY", QByteArray(":") + QByteArray::fromStdString(number));
    }
    platform::InitImaging(argv[0]);
    ::testing::InitGoogleTest(&argc, argv);
    QSurfaceFormat::setDefaultFormat(TOpenGLDisplay::RequestedFormat());
    TApplication app(argc, argv);
    // These tests draw for real: without a display that can make an OpenGL
    // context they fail, they never skip.
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) {
        std::fprintf(stderr, "gl_tests: no OpenGL context can be made on platform '%s'\n",
                     qPrintable(QGuiApplication::platformName()));
        return 1;
    }
    KeepDriverLoaded();
    context.doneCurrent();
    return RUN_ALL_TESTS();
}
