#pragma once
// The 3-D height-map view: the grid as a smoothly shaded surface seen by an
// orbit camera, grey by height and yellow where the selection mask selects;
// the mouse turns it.
#include "viewer/HeightMapView.h"
#include "viewer/OpenGLDisplay.h"
#include "viewer/core/HeightMesh.h"

class TOpenGLHM : public TOpenGLDisplay, public IHeightMapView {
    Q_OBJECT
public:
    explicit TOpenGLHM(QWidget* parent);
    ~TOpenGLHM() override;

    QWidget* Widget() override { return this; }
    void LoadHM(float* data, int width, int height, float max, float min) override;
    void UnloadHM() override;
    void SetMask(const Magick::Image* mask) override { mask_ = mask; }
    void Paint() override { TOpenGLDisplay::Paint(); }

    float height_ratio() const override { return height_ratio_; }
    int step_size() const override { return step_size_; }
    float scale_value() const override { return scale_value_; }
    void Setheight_ratio(float value) override;
    // Steps below 1 are refused (the mesh would never advance).
    void Setstep_size(int value) override;
    void Setscale_value(float value) override;

    // Emits the mesh of `data` with the loaded size, range, step and mask.
    void RenderHeightMap(const float* data);

    // The mouse orbit, also reached through the widget's mouse events.
    void GLHMMouseDown();
    void GLHMMouseUp();
    void GLHMMouseMove(int x, int y);

    float azimuth() const { return azimuth_; }
    float polar_angle() const { return polar_angle_; }
    bool dragging() const { return dragging_; }
    const float* heights() const { return heights_.get(); }
    int map_width() const { return map_width_; }
    int map_height() const { return map_height_; }

protected:
    bool DrawGLScene() override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int map_width_ = 0;
    int map_height_ = 0;
    viewer::OwnedGrid heights_;
    float azimuth_;
    float polar_angle_;
    bool dragging_ = false;
    float max_height_ = 0;
    float min_height_ = 0;
    float height_ratio_ = 1.0f;
    int step_size_ = 3;
    float scale_value_ = 1.0f;
    float height_range_ = 0;
    const Magick::Image* mask_ = nullptr;
};
