#include "viewer/HeightMapView.h"

// Until the OpenGL view is built in, the default factory makes no view and
// the 3-D window runs without one; tests install their own.
namespace {
HeightMapViewFactory& Factory()
{
    static HeightMapViewFactory factory;
    return factory;
}
} // namespace

IHeightMapView* CreateHeightMapView(QWidget* parent)
{
    const HeightMapViewFactory& factory = Factory();
    return factory ? factory(parent) : nullptr;
}

void SetHeightMapViewFactory(HeightMapViewFactory factory) { Factory() = std::move(factory); }
