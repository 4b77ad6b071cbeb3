#include "support/FakeHeightMapView.h"

#include <QPointer>

#include <cstdlib>

namespace testing_support {

namespace {
QPointer<FakeHeightMapView>& LastView()
{
    static QPointer<FakeHeightMapView> view;
    return view;
}
} // namespace

FakeHeightMapView::FakeHeightMapView(QWidget* parent) : QWidget(parent) {}

FakeHeightMapView::~FakeHeightMapView()
{
    if (heights) {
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
    ++paints;
}

void FakeHeightMapView::UnloadHM()
{
    heights = nullptr;
    width = height = 0;
}

std::vector<const float*>& FakeViewFactory::Released()
{
    static std::vector<const float*> released;
    return released;
}

FakeViewFactory::FakeViewFactory()
{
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
