#pragma once
// What the 3-D window and the height-map window need of the 3-D view. The
// OpenGL view implements it; tests may install a fake through the factory
// (the offscreen platform cannot make OpenGL widgets).
#include <functional>

class QWidget;
namespace Magick { class Image; }

class IHeightMapView {
public:
    virtual ~IHeightMapView() = default;
    virtual QWidget* Widget() = 0;

    // Takes the grid (from malloc; the view releases it with free). Loading
    // the grid the view already holds keeps it; loading another releases the
    // one held, so the giver must no longer read that one.
    virtual void LoadHM(float* data, int width, int height, float max, float min) = 0;
    // Lets go of the grid without releasing it and disables the view.
    virtual void UnloadHM() = 0;
    // The height-map window's selection mask (not owned; may be null).
    virtual void SetMask(const Magick::Image* mask) = 0;
    // Repaints at once.
    virtual void Paint() = 0;

    virtual float height_ratio() const = 0;
    virtual int step_size() const = 0;
    virtual float scale_value() const = 0;
    virtual void Setheight_ratio(float value) = 0;
    virtual void Setstep_size(int value) = 0;
    virtual void Setscale_value(float value) = 0;
};

using HeightMapViewFactory = std::function<IHeightMapView*(QWidget* parent)>;

// The factory in force (the OpenGL view unless a test replaced it).
IHeightMapView* CreateHeightMapView(QWidget* parent);
// Replaces the factory; an empty function restores the OpenGL view.
void SetHeightMapViewFactory(HeightMapViewFactory factory);
