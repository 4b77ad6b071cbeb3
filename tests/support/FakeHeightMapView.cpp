/*
 * Stands in for the 3-D view and records each load, paint and setting it is given. The factory's
 * lambda makes every new view a fake and keeps the latest in a guarded pointer. A view owns the
 * grid passed to LoadHM and frees it with std::free, so that grid must come from malloc. Each
 * freed grid is added to one static list, which every new factory clears.
 */
#include "support/FakeHeightMapView.h"

#include <QPointer>

#include <cstdlib>

namespace testing_support {

namespace {
QPointer<FakeHeightMapView>& LastView()
{
    // A QPointer becomes null when its view is destroyed, so Last() returns null once the window
    // has gone.
    static QPointer<FakeHeightMapView> view;
    return view;
}
} // namespace

FakeHeightMapView::FakeHeightMapView(QWidget* parent) : QWidget(parent) {}

FakeHeightMapView::FakeHeightMapView(float height_ratio, int step_size, float scale_value)
    : height_ratio_(height_ratio), step_size_(step_size), scale_value_(scale_value)
{
}

FakeHeightMapView::~FakeHeightMapView()
{
    if (heights) {
        // Only the address is kept; it still compares equal after the free but must not be read.
        FakeViewFactory::Released().push_back(heights);
        std::free(heights);
    }
}

void FakeHeightMapView::LoadHM(float* data, int w, int h, float max, float min)
{
    // Loading the grid already held keeps it.
    if (heights && heights != data) {
        FakeViewFactory::Released().push_back(heights);
        std::free(heights);
    }
    heights = data;
    width = w;
    height = h;
    max_height = max;
    min_height = min;
    ++loads;
    // A load also counts as a paint.
    ++paints;
}

void FakeHeightMapView::UnloadHM()
{
    // The grid is neither freed nor recorded here, so the destructor afterwards releases nothing.
    heights = nullptr;
    width = height = 0;
}

void FakeHeightMapView::Setheight_ratio(float value)
{
    height_ratio_ = value;
    // Each setter records and counts a paint even when the value is unchanged.
    ratios.push_back(value);
    ++paints;
}

void FakeHeightMapView::Setstep_size(int value)
{
    step_size_ = value;
    steps.push_back(value);
    ++paints;
}

void FakeHeightMapView::Setscale_value(float value)
{
    scale_value_ = value;
    zooms.push_back(value);
    ++paints;
}

void FakeHeightMapView::Forget()
{
    // The load and paint counts stay as they are.
    ratios.clear();
    steps.clear();
    zooms.clear();
}

std::vector<const float*>& FakeViewFactory::Released()
{
    static std::vector<const float*> released;
    return released;
}

FakeViewFactory::FakeViewFactory()
{
    // Cleared so that a test sees only the grids released while its factory lives.
    Released().clear();
    SetHeightMapViewFactory([this](QWidget* parent) -> IHeightMapView* {
        auto* view = new FakeHeightMapView(parent);
        LastView() = view;
        ++made;
        return view;
    });
}

FakeViewFactory::~FakeViewFactory() { SetHeightMapViewFactory({}); }

FakeHeightMapView* FakeViewFactory::Last() const { return LastView().data(); }

} // namespace testing_support
