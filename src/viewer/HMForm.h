#pragma once
// The height-map window: an image window whose picture is the grey rendering
// of a height grid. While its 3-D window is open it reads the height under
// the mouse, measures the surface area for that window's caption and repaints
// its view on every redraw.
#include "viewer/core/HeightMesh.h"
#include "workspace/ImageForm.h"

#include <QPointer>

#include <vector>

class TOGLHMForm;

class THMForm : public TImageForm {
    Q_OBJECT
public:
    explicit THMForm(QWidget* parent = nullptr);
    ~THMForm() override;

    // Makes the grey picture of the grid (from malloc) and takes the grid,
    // but only when it returns true. False: the grey picture could not be
    // read and the window has been discarded; the caller keeps the grid and
    // must not use the window any more.
    bool SetHeightMap(float* grid, int width, int height);
    // Links this window and its 3-D window both ways, points the view at this
    // window's mask and gives the 3-D window this window's title.
    void LinkTo3D(TOGLHMForm* form);
    // Hands the grid to the 3-D view and measures the area.
    void ShowIn3D();
    // Sends the surface area to the 3-D window's caption.
    void UpdateSurfaceArea();
    static double TriangleArea(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3,
                               float z3);

    void RenderView(int dx, int dy) override;
    void ShowCursorPosition(int x, int y) override;
    void FormClose(CloseAction& action) override;

    // The grid while this window may read it (linked to its 3-D window), else null.
    const float* Heights() const { return ogl_form ? heights : nullptr; }

    QPointer<TOGLHMForm> ogl_form;
    float max_height = 0.0f;
    float min_height = 0.0f;
    int map_height = 0;
    int map_width = 0;
    std::vector<unsigned char> grey_map;

private:
    void Unlink3D();

    // The grid while this window owns it: from SetHeightMap until ShowIn3D
    // hands it to a view.
    viewer::OwnedGrid owned_heights;
    // The grid, whoever holds it; read only while linked.
    float* heights = nullptr;
};
