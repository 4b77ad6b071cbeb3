#pragma once
// A 3-D view without OpenGL (the offscreen platform cannot make OpenGL
// widgets). It records what the windows and the options dialog ask of it
// and, like the real view, releases the grid it holds when it is destroyed.
#include "viewer/HeightMapView.h"

#include <QWidget>

#include <vector>

namespace testing_support {

class FakeHeightMapView : public QWidget, public IHeightMapView {
public:
    explicit FakeHeightMapView(QWidget* parent = nullptr);
    // A view holding these settings, without a parent.
    FakeHeightMapView(float height_ratio, int step_size, float scale_value);
    ~FakeHeightMapView() override;

    QWidget* Widget() override { return this; }
    void LoadHM(float* data, int width, int height, float max, float min) override;
    void UnloadHM() override;
    void SetMask(const Magick::Image* value) override { mask = value; }
    void Paint() override { ++paints; }
    float height_ratio() const override { return height_ratio_; }
    int step_size() const override { return step_size_; }
    float scale_value() const override { return scale_value_; }
    void Setheight_ratio(float value) override;
    void Setstep_size(int value) override;
    void Setscale_value(float value) override;
    // Forgets the settings applied so far (not the settings themselves).
    void Forget();

    float* heights = nullptr;
    int width = 0, height = 0;
    float max_height = 0, min_height = 0;
    int loads = 0;
    int paints = 0;
    const Magick::Image* mask = nullptr;
    float height_ratio_ = 1.0f;
    int step_size_ = 3;
    float scale_value_ = 1.0f;
    // Every value given to each setter, in order.
    std::vector<float> ratios;
    std::vector<int> steps;
    std::vector<float> zooms;
};

// Installs the fake as the factory's product for the life of this object.
class FakeViewFactory {
public:
    FakeViewFactory();
    ~FakeViewFactory();
    // The view made last, or null once it has gone with its window.
    FakeHeightMapView* Last() const;
    int made = 0;
    // Grids released by fake views, in order.
    static std::vector<const float*>& Released();
};

} // namespace testing_support
