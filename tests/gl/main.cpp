#include "app/Application.h"
#include "platform/Environment.h"
#include "viewer/OpenGLDisplay.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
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
    context.doneCurrent();
    return RUN_ALL_TESTS();
}
