/*
 * Creates 3-D views through a replaceable function-local factory, falling back to the OpenGL view
 * while none is installed.
 */
#include "viewer/HeightMapView.h"

#include "viewer/OpenGLHM.h"

namespace {
HeightMapViewFactory& Factory()
{
    static HeightMapViewFactory factory;
    return factory;
}
} // namespace

IHeightMapView* CreateHeightMapView(QWidget* parent)
{
    if (Factory()) return Factory()(parent);
    return new TOpenGLHM(parent);
}

void SetHeightMapViewFactory(HeightMapViewFactory factory) { Factory() = std::move(factory); }
