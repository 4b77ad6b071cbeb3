#include "viewer/OpenGLDisplay.h"

#include "platform/Messages.h"
#include "viewer/core/GLSetup.h"
#include "viewer/core/ViewGeometry.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <GL/gl.h>
#include <GL/glu.h>

TOpenGLDisplay::TOpenGLDisplay(QWidget* parent) : QOpenGLWidget(parent) { Build(); }

TOpenGLDisplay::TOpenGLDisplay(QWidget* parent, const QSurfaceFormat& format) : QOpenGLWidget(parent)
{
    setFormat(format);
    Build();
}

void TOpenGLDisplay::Build()
{
    // The control paints its whole area; nothing is erased behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Keep the last frame when a paint draws nothing (a disabled control).
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    CreateRenderingContext();
}

TOpenGLDisplay::~TOpenGLDisplay() = default;

QSurfaceFormat TOpenGLDisplay::RequestedFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(16);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return format;
}

bool TOpenGLDisplay::CreateRenderingContext()
{
    // The widget makes its own context only when it is first shown; a trial
    // context of the same format, made now, finds out at creation whether
    // drawing will work, so a failure is reported once, here.
    color_bits = 16;
    viewer::GLSetupProbe probe;
    QOffscreenSurface surface;
    surface.setFormat(format());
    surface.create();
    probe.surface_created = surface.isValid();
    QOpenGLContext context;
    if (probe.surface_created) {
        context.setFormat(format());
        probe.context_created = context.create();
    }
    if (probe.context_created) {
        probe.desktop_gl = !context.isOpenGLES();
        probe.fixed_function = context.format().profile() != QSurfaceFormat::CoreProfile;
        probe.made_current = context.makeCurrent(&surface);
        if (probe.made_current) context.doneCurrent();
    }
    if (auto failure = viewer::SetupFailureText(probe)) {
        rendering_context_ready_ = false;
        platform::ShowBox(QStringLiteral("ERROR"), QString::fromStdString(*failure), platform::BoxIcon::Exclamation);
        return false;
    }
    rendering_context_ready_ = true;
    return true;
}

void TOpenGLDisplay::InitGLState()
{
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void TOpenGLDisplay::ResizeViewport(int width, int height)
{
    const viewer::ViewportSetup v = viewer::ViewportFor(width, height, devicePixelRatioF());
    glViewport(0, 0, v.width, v.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(v.fovy, v.aspect, v.z_near, v.z_far);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

bool TOpenGLDisplay::DrawGLScene()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    return true;
}

void TOpenGLDisplay::Paint()
{
    // Qt composes OpenGL widgets at most once per frame and turns a repaint
    // that comes sooner into a queued one; the scene is drawn here and now,
    // and the composition that follows shows this frame without drawing it
    // again.
    if (isValid()) {
        makeCurrent();
        fresh_frame_ = DrawFrame();
        glFlush();
        doneCurrent();
    }
    repaint();
}

bool TOpenGLDisplay::DrawFrame()
{
    // A disabled control keeps what it showed.
    if (!isEnabled() || !rendering_context_ready_) return false;
    // Each frame sets its own projection: several controls share the thread.
    ResizeViewport(width(), height());
    DrawGLScene();
    return true;
}

void TOpenGLDisplay::initializeGL()
{
    if (rendering_context_ready_) InitGLState();
}

void TOpenGLDisplay::resizeGL(int width, int height)
{
    // A new size comes with a new frame buffer: what Paint drew is gone.
    fresh_frame_ = false;
    if (rendering_context_ready_) ResizeViewport(width, height);
}

void TOpenGLDisplay::paintGL()
{
    if (fresh_frame_) {
        fresh_frame_ = false;
        return;
    }
    DrawFrame();
}
