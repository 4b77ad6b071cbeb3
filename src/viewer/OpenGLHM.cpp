#include "viewer/OpenGLHM.h"

#include "viewer/core/ViewGeometry.h"

#include <QEvent>
#include <QMouseEvent>

#include <GL/gl.h>
#include <GL/glu.h>

namespace {
// The last mouse position seen by any view, in the coordinates of the view
// that saw it: all views turn by the movement since then.
int last_mouse_x = 0;
int last_mouse_y = 0;
} // namespace

TOpenGLHM::TOpenGLHM(QWidget* parent)
    : TOpenGLDisplay(parent), azimuth_(viewer::kInitialAngle), polar_angle_(viewer::kInitialAngle)
{
    // Moves without a button keep the shared last position up to date.
    setMouseTracking(true);
}

TOpenGLHM::~TOpenGLHM() = default;

void TOpenGLHM::LoadHM(float* data, int width, int height, float max, float min)
{
    setEnabled(true);
    heights_.Adopt(data);
    map_height_ = height;
    map_width_ = width;
    max_height_ = max;
    min_height_ = min;
    height_range_ = max - min;
    if (auto ratio = viewer::HeightRatioForRange(max, min)) Setheight_ratio(*ratio);
    update();
}

void TOpenGLHM::UnloadHM()
{
    setEnabled(false);
    heights_.Release();
}

void TOpenGLHM::Setheight_ratio(float value)
{
    height_ratio_ = value;
    Paint();
}

void TOpenGLHM::Setstep_size(int value)
{
    if (value < 1) return;
    step_size_ = value;
    Paint();
}

void TOpenGLHM::Setscale_value(float value)
{
    scale_value_ = value;
    Paint();
}

void TOpenGLHM::RenderHeightMap(const float* data)
{
    if (!data) return;
    const viewer::HeightMeshInput mesh{data, map_width_, map_height_, step_size_, min_height_, height_range_};
    const viewer::MaskSelection selection(mask_, map_width_, map_height_, step_size_);
    glBegin(GL_QUADS);
    viewer::ForEachMeshCorner(mesh, selection, [](const viewer::MeshCorner& c) {
        glColor3f(c.grey, c.grey, c.selected ? 0.0f : c.grey);
        glVertex3i(c.x, c.y, c.z);
    });
    glEnd();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

bool TOpenGLHM::DrawGLScene()
{
    TOpenGLDisplay::DrawGLScene();
    const viewer::Point3 eye = viewer::EyePosition(azimuth_, polar_angle_);
    gluLookAt(eye.x, eye.y, eye.z, 0, 0, 0, 0, 1, 0);
    glScalef(scale_value_, scale_value_ * height_ratio_, scale_value_);
    RenderHeightMap(heights_.get());
    return true;
}

void TOpenGLHM::GLHMMouseDown() { dragging_ = true; }

void TOpenGLHM::GLHMMouseUp() { dragging_ = false; }

void TOpenGLHM::GLHMMouseMove(int x, int y)
{
    if (dragging_) {
        azimuth_ = viewer::TurnAngle(azimuth_, last_mouse_x, x);
        last_mouse_x = x;
        polar_angle_ = viewer::TurnAngle(polar_angle_, last_mouse_y, y);
        last_mouse_y = y;
        Paint();
    } else {
        last_mouse_x = x;
        last_mouse_y = y;
    }
}

bool TOpenGLHM::event(QEvent* event)
{
    // The pop-up menu takes the button's release, which then never reaches
    // the view (on X11 the menu even opens on the press): stop dragging here.
    if (event->type() == QEvent::ContextMenu) dragging_ = false;
    return TOpenGLDisplay::event(event);
}

void TOpenGLHM::mousePressEvent(QMouseEvent* event)
{
    GLHMMouseDown();
    event->accept();
}

void TOpenGLHM::mouseReleaseEvent(QMouseEvent* event)
{
    GLHMMouseUp();
    event->accept();
}

void TOpenGLHM::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    GLHMMouseMove(at.x(), at.y());
    event->accept();
}
