#include "app/Application.h"
#include "app/MainForm.h"
#include "platform/Guard.h"

#include <QSurfaceFormat>

int main(int argc, char** argv)
{
    // The 3-D view draws with OpenGL 1.1 immediate mode and GLU.
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(16);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    QSurfaceFormat::setDefaultFormat(format);

    TApplication app(argc, argv);
    int result = 0;
    platform::Guarded([&] {
        auto* main_form = new TMainForm();
        main_form->setAttribute(Qt::WA_DeleteOnClose);
        main_form->show();
        app.exec();
    });
    return result;
}
