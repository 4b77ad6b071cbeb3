#include "viewer/HMForm.h"

#include "app/MainForm.h"
#include "viewer/HeightMapView.h"
#include "viewer/OGLHMForm.h"
#include "viewer/core/HeightGrid.h"
#include "viewer/core/SurfaceArea.h"
#include "viewer/core/ViewerText.h"

#include <optional>

THMForm::THMForm(QWidget* parent) : TImageForm(parent) {}

THMForm::~THMForm()
{
    // Destroyed without closing (with the main window): the 3-D window stays
    // as it is but must no longer see this window's mask.
    if (ogl_form) {
        disconnect(ogl_form, nullptr, this, nullptr);
        if (IHeightMapView* view = ogl_form->View()) view->SetMask(nullptr);
        ogl_form->hm_link = nullptr;
    }
}

bool THMForm::SetHeightMap(float* grid, int width, int height)
{
    // No grid reads as a failed map (LoadGreyMap refuses impossible sizes).
    if (!grid) return LoadGreyMap(nullptr, 0, 0);
    const viewer::GridExtremes extremes = viewer::FindExtremes(grid, width, height);
    max_height = extremes.max_height;
    min_height = extremes.min_height;
    map_width = width;
    map_height = height;
    grey_map = viewer::MakeGreyMap(grid, width, height, extremes);
    // Not linked yet, so the redraw inside leaves the grid alone.
    if (!LoadGreyMap(grey_map.data(), width, height)) return false;
    owned_heights.Adopt(grid);
    heights = grid;
    ScrollBoxResize();
    return true;
}

void THMForm::LinkTo3D(TOGLHMForm* form)
{
    if (ogl_form) disconnect(ogl_form, nullptr, this, nullptr);
    ogl_form = form;
    if (!form) return;
    form->hm_link = this;
    form->title = GetTitle();
    if (IHeightMapView* view = form->View()) view->SetMask(&mask);
    connect(form, &TOGLHMForm::Unlinked, this, [this] { Unlink3D(); });
}

void THMForm::Unlink3D()
{
    if (ogl_form) disconnect(ogl_form, nullptr, this, nullptr);
    ogl_form = nullptr;
    // The view releases the grid it was given; one never handed over is
    // never read again either.
    owned_heights = viewer::OwnedGrid();
    heights = nullptr;
}

void THMForm::ShowIn3D()
{
    if (!ogl_form) return;
    IHeightMapView* view = ogl_form->View();
    if (view && heights) {
        // The grid's own size: the picture may differ from it by now.
        view->LoadHM(heights, map_width, map_height, max_height, min_height);
        owned_heights.Release();  // the view owns it from here on
    }
    UpdateSurfaceArea();
}

void THMForm::UpdateSurfaceArea()
{
    if (!ogl_form) return;
    std::optional<viewer::MaskSelection> selection;
    if (HasSelection()) selection.emplace(&mask, map_width, map_height, 1);
    const double sum = viewer::SurfaceArea(Heights(), map_width, map_height, static_cast<int>(image.columns()),
                                           static_cast<int>(image.rows()), selection ? &*selection : nullptr);
    const double scale = MainForm ? MainForm->scale : 0.0;
    const std::string unit = MainForm ? MainForm->scale_unit.toStdString() : std::string();
    ogl_form->SetAreaCaption(QString::fromStdString(viewer::FormatArea(sum, scale, unit)));
}

double THMForm::TriangleArea(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3)
{
    return viewer::TriangleArea(x1, y1, z1, x2, y2, z2, x3, y3, z3);
}

void THMForm::RenderView(int dx, int dy)
{
    TImageForm::RenderView(dx, dy);
    if (!ogl_form) return;
    if (IHeightMapView* view = ogl_form->View()) view->Paint();  // the selection tint follows the mask
    UpdateSurfaceArea();
}

void THMForm::ShowCursorPosition(int x, int y)
{
    std::optional<float> height;
    if (const float* grid = Heights()) height = viewer::HeightAt(grid, map_width, map_height, x, y);
    const double scale = MainForm ? MainForm->scale : 0.0;
    const std::string unit = MainForm ? MainForm->scale_unit.toStdString() : std::string();
    const std::optional<std::string> text = viewer::FormatReadout(x, y, height, scale, unit);
    if (!text) return;
    status_text = QString::fromStdString(*text);
    if (MainForm) MainForm->SetReadout(status_text);
}

void THMForm::FormClose(CloseAction& action)
{
    // The 3-D window goes before the save question; its close unlinks it.
    if (ogl_form) ogl_form->close();
    TImageForm::FormClose(action);
}
