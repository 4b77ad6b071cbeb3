/*
 * Checks the height-map image window (THMForm) together with its linked 3-D window, following the
 * steps the scan's completion takes. A grid malloc'ed by the test passes to THMForm when
 * SetHeightMap succeeds. LinkTo3D and ShowIn3D then give the grid, the height range and the
 * selection mask to the 3-D window's view. FakeViewFactory::Released records each grid a view lets
 * go of when it is destroyed, and from then on Heights() must return null so the image window
 * stops reading it. Other tests cover the area caption on the 3-D window, the status read-out with
 * scale and unit, the save prompt, and the order in which linked windows close.
 */
#include "support/AppFixture.h"
#include "support/FakeHeightMapView.h"

#include "viewer/HMForm.h"
#include "viewer/OGLHMForm.h"

#include <QApplication>
#include <QMdiArea>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

using testing_support::AppFixture;
using testing_support::FakeHeightMapView;
using testing_support::FakeViewFactory;
using testing_support::ScriptedUi;

namespace {

// Allocated with malloc because grids are freed with std::free, as the refused-grid test does with
// the one it keeps.
float* MallocGrid(const std::vector<float>& values)
{
    auto* grid = static_cast<float*>(std::malloc(values.size() * sizeof(float)));
    std::memcpy(grid, values.data(), values.size() * sizeof(float));
    return grid;
}


class HeightMapWindows : public AppFixture {
protected:
    // The scan's completion road: window, title, grid, 3-D window, links, ShowIn3D.
    THMForm* MakeLinked(const std::vector<float>& values, int width, int height)
    {
        // The order matters: the grid is set before linking, and ShowIn3D runs only once the link
        // exists.
        hm = new THMForm();
        main_form->AddChild(hm);
        hm->SetTitle("Result");
        grid = MallocGrid(values);
        // On success the window takes the grid; the fixture keeps the pointer only to compare it
        // with what the view received or released.
        EXPECT_TRUE(hm->SetHeightMap(grid, width, height));
        ogl = new TOGLHMForm();
        main_form->AddChild(ogl);
        hm->LinkTo3D(ogl);
        hm->ShowIn3D();
        ProcessEvents();
        return hm;
    }

    void Select(const std::vector<std::pair<int, int>>& pixels)
    {
        // A pixel counts as selected when its mask colour is yellow.
        for (auto [x, y] : pixels) hm->mask.pixelColor(x, y, Magick::Color("yellow"));
    }

    FakeViewFactory views;
    THMForm* hm = nullptr;
    // A guarded pointer, because the code under test deletes the 3-D window when it closes.
    QPointer<TOGLHMForm> ogl;
    float* grid = nullptr;
};

// A 3x3 grid has 2x2 cells, so the whole grid covers 4 x 1.414214 = 5.656854.
const std::vector<float> kRamp3x3 = {0, 1, 2, 0, 1, 2, 0, 1, 2};  // every cell sqrt(2)

} // namespace

TEST_F(HeightMapWindows, GreyPictureOfTheGridAsAnImageWindow)
{
    hm = new THMForm();
    main_form->AddChild(hm);
    // Heights run from -1 to 3.
    grid = MallocGrid({-1, 0, 3, 1, 2, 3});  // 3 columns, 2 rows
    ASSERT_TRUE(hm->SetHeightMap(grid, 3, 2));
    EXPECT_EQ(platform::ClassName(hm), "THMForm");
    EXPECT_EQ(main_form->ActiveImageForm(), hm);
    EXPECT_EQ(hm->max_height, 3.0f);
    EXPECT_EQ(hm->min_height, -1.0f);
    // Each grey value is (v - min) / (max - min) x 255 truncated: 0 gives 1/4 x 255 = 63.75, which
    // becomes 63, and 1 gives 127.5, which becomes 127.
    EXPECT_EQ(hm->grey_map, (std::vector<unsigned char>{0, 63, 255, 127, 191, 255}));
    ASSERT_EQ(hm->image.columns(), 3u);
    ASSERT_EQ(hm->image.rows(), 2u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(hm->image.pixelColor(x, y).redQuantum(), hm->grey_map[y * 3 + x] * 257) << x << "," << y;
    EXPECT_TRUE(hm->IsModified());
    EXPECT_FALSE(hm->HasSelection());
    // Not linked yet: no height is read.
    EXPECT_EQ(hm->Heights(), nullptr);
    hm->ShowCursorPosition(0, 0);
    // Without a linked view the read-out shows coordinates but no height.
    EXPECT_EQ(main_form->Readout(), "X: 0 Y: 0");
}

TEST_F(HeightMapWindows, RefusedGridStaysWithTheCaller)
{
    QPointer<THMForm> window = new THMForm();
    main_form->AddChild(window);
    float* kept = MallocGrid({1, 2});
    // A zero width is refused with a message box.
    EXPECT_FALSE(window->SetHeightMap(kept, 0, 2));
    EXPECT_EQ(ui->boxTexts(), std::vector<QString>{"Fail reading map."});
    ProcessEvents();
    EXPECT_TRUE(window.isNull());  // discarded without a save prompt
    EXPECT_EQ(ui->boxes.size(), 1u);
    std::free(kept);  // still the caller's
}

TEST_F(HeightMapWindows, ShowIn3DHandsTheGridToTheViewAndCaptionsTheArea)
{
    MakeLinked({0, 1, 0, 1}, 2, 2);
    FakeHeightMapView* view = views.Last();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->heights, grid);
    EXPECT_EQ(view->width, 2);
    EXPECT_EQ(view->height, 2);
    EXPECT_EQ(view->max_height, 1.0f);
    EXPECT_EQ(view->min_height, 0.0f);
    // The mask is shared by address, not copied, so the view sees later selection changes.
    EXPECT_EQ(view->mask, &hm->mask);
    EXPECT_EQ(ogl->hm_link, hm);
    EXPECT_EQ(ogl->title, "Result");
    // A 2x2 grid is one cell, rising 1 across it, so the area is sqrt(2) = 1.414214.
    EXPECT_EQ(ogl->windowTitle(), QString::fromUtf8("Height Map - Result - Area: 1.414214 pixels\u00B2"));
    // The 3-D window is active: no saving, though the height-map window is modified.
    EXPECT_TRUE(hm->IsModified());
    EXPECT_FALSE(main_form->FileSave->isEnabled());
    EXPECT_FALSE(main_form->SaveAs->isEnabled());
    // Activating the image window re-enables saving.
    main_form->MdiArea()->setActiveSubWindow(hm);
    EXPECT_TRUE(main_form->FileSave->isEnabled());
    EXPECT_TRUE(main_form->SaveAs->isEnabled());
}

TEST_F(HeightMapWindows, EveryRedrawRepaintsTheViewAndRenewsTheArea)
{
    MakeLinked(kRamp3x3, 3, 3);
    FakeHeightMapView* view = views.Last();
    EXPECT_EQ(ogl->windowTitle(), QString::fromUtf8("Height Map - Result - Area: 5.656854 pixels\u00B2"));
    const int paints = view->paints;
    // Selecting a 2x2 block of pixels covers one cell, so the area falls to 1.414214.
    Select({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    hm->RenderView(0, 0);
    EXPECT_GT(view->paints, paints);
    EXPECT_EQ(ogl->windowTitle(), QString::fromUtf8("Height Map - Result - Area: 1.414214 pixels\u00B2"));
    // With 2.5 pixels per unit the area is divided by 2.5 squared: 1.414214 / 6.25 = 0.2262742.
    main_form->scale = 2.5;
    main_form->scale_unit = QString::fromUtf8("\u00B5m");
    hm->RefreshAll();
    EXPECT_EQ(ogl->windowTitle(), QString::fromUtf8("Height Map - Result - Area: 0.2262742 \u00B5m\u00B2"));
    // The picture grows past the grid: the area stays that of the grid.
    main_form->scale = 0.0;
    hm->ClearSelection();
    // Enlarging the picture to 7x5 still measures only the 3x3 grid's four cells.
    hm->ResampleTo(7, 5);
    EXPECT_EQ(ogl->windowTitle(), QString::fromUtf8("Height Map - Result - Area: 5.656854 pixels\u00B2"));
    // Shrinking it to 2x2 leaves one cell, 1.414214.
    hm->ResampleTo(2, 2);
    EXPECT_EQ(ogl->windowTitle(), QString::fromUtf8("Height Map - Result - Area: 1.414214 pixels\u00B2"));
}

TEST_F(HeightMapWindows, ReadoutInStatusPanelOne)
{
    MakeLinked({12.5f, 1, 2, 3, 4, 5}, 3, 2);
    // The image window's mouse handler reaches this window's read-out.
    hm->vclImageMouseMove(Qt::NoModifier, 1, 1);
    EXPECT_EQ(main_form->Readout(), "X: 1 Y: 1 Height: 4 Pixels");
    hm->ShowCursorPosition(0, 0);
    EXPECT_EQ(main_form->Readout(), "X: 0 Y: 0 Height: 12.5 Pixels");
    EXPECT_EQ(hm->status_text, main_form->Readout());
    hm->ShowCursorPosition(2, 1);
    EXPECT_EQ(main_form->Readout(), "X: 2 Y: 1 Height: 5 Pixels");
    main_form->scale = 2.5;
    main_form->scale_unit = QString::fromUtf8("\u00B5m");
    hm->ShowCursorPosition(0, 0);
    // The height is divided by the scale too: 12.5 / 2.5 = 5.
    EXPECT_EQ(main_form->Readout(), QString::fromUtf8("X: 0 Y: 0 Height: 5 \u00B5m"));
    // Negative positions change nothing.
    hm->ShowCursorPosition(-1, 0);
    hm->ShowCursorPosition(0, -3);
    EXPECT_EQ(main_form->Readout(), QString::fromUtf8("X: 0 Y: 0 Height: 5 \u00B5m"));
    // Beyond the grid (the picture was enlarged): coordinates only.
    hm->ResampleTo(6, 4);
    // (5,3) lies outside the 3x2 grid, so no height is shown.
    hm->ShowCursorPosition(5, 3);
    EXPECT_EQ(main_form->Readout(), "X: 5 Y: 3");
    hm->ShowCursorPosition(2, 1);
    // (2,1) is index 5, height 5, and 5 / 2.5 = 2.
    EXPECT_EQ(main_form->Readout(), QString::fromUtf8("X: 2 Y: 1 Height: 2 \u00B5m"));
    // Once the 3-D window has closed: coordinates only.
    ogl->close();
    hm->ShowCursorPosition(0, 0);
    EXPECT_EQ(main_form->Readout(), "X: 0 Y: 0");
}

TEST_F(HeightMapWindows, ClosingTheHeightMapWindowClosesIts3DWindowFirst)
{
    MakeLinked(kRamp3x3, 3, 3);
    bool linked_at_prompt = true, shown_at_prompt = true;
    // Runs while the save prompt is up and records whether the 3-D window was still linked and
    // visible at that moment.
    ui->on_box = [&] {
        linked_at_prompt = !hm->ogl_form.isNull();
        shown_at_prompt = ogl && ogl->isVisible();
    };
    QPointer<THMForm> window(hm);
    ui->box_answers.push_back(platform::BoxAnswer::Cancel);
    hm->close();
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Save changes to Result?");
    // The 3-D window was unlinked and hidden before the prompt appeared.
    EXPECT_FALSE(linked_at_prompt);
    EXPECT_FALSE(shown_at_prompt);
    ProcessEvents();
    // Cancel keeps the height-map window, unlinked; the view went with its
    // window and released the grid, which the height-map window no longer reads.
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(ogl.isNull());
    // The view released the grid exactly once.
    EXPECT_EQ(FakeViewFactory::Released(), std::vector<const float*>{grid});
    EXPECT_EQ(hm->Heights(), nullptr);
    hm->RefreshAll();
    hm->ShowCursorPosition(1, 1);
    EXPECT_EQ(main_form->Readout(), "X: 1 Y: 1");
    // Closing again asks again, now without a 3-D window.
    ui->on_box = nullptr;
    ui->box_answers.push_back(platform::BoxAnswer::No);
    hm->close();
    ProcessEvents();
    EXPECT_EQ(ui->boxes.size(), 2u);
    EXPECT_TRUE(window.isNull());
    // Closing the unlinked window releases nothing more.
    EXPECT_EQ(FakeViewFactory::Released().size(), 1u);
}

TEST_F(HeightMapWindows, ClosingThe3DWindowFirstLeavesAPlainImageWindow)
{
    MakeLinked(kRamp3x3, 3, 3);
    ogl->close();
    EXPECT_TRUE(hm->ogl_form.isNull());
    ProcessEvents();
    EXPECT_TRUE(ogl.isNull());
    EXPECT_EQ(FakeViewFactory::Released(), std::vector<const float*>{grid});
    // Redraws, area updates and the read-out no longer reach for the view or
    // the grid it released (the sanitizer build sees any read of it).
    Select({{0, 0}});
    hm->RenderView(0, 0);
    hm->UpdateSurfaceArea();
    EXPECT_EQ(hm->Heights(), nullptr);
    hm->ShowCursorPosition(2, 1);
    EXPECT_EQ(main_form->Readout(), "X: 2 Y: 1");
    EXPECT_TRUE(hm->HasSelection());
    ui->box_answers.push_back(platform::BoxAnswer::No);
    QPointer<THMForm> window(hm);
    hm->close();
    ProcessEvents();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(ui->boxes.size(), 1u);
}

TEST_F(HeightMapWindows, DestroyingTheHeightMapWindowLeavesNoLinkBehind)
{
    MakeLinked(kRamp3x3, 3, 3);
    FakeHeightMapView* view = views.Last();
    delete hm;
    // Destroying the image window clears the view's mask pointer, so the view keeps no address
    // into the deleted window.
    EXPECT_EQ(view->mask, nullptr);
    ASSERT_FALSE(ogl.isNull());
    EXPECT_TRUE(ogl->hm_link.isNull());
    // The 3-D window is already unlinked, so closing it has no height-map window to notify.
    ogl->close();  // no height-map window to tell
    ProcessEvents();
    EXPECT_TRUE(ogl.isNull());
    EXPECT_EQ(FakeViewFactory::Released(), std::vector<const float*>{grid});
}

TEST_F(HeightMapWindows, WithoutAViewTheGridStaysWithTheWindow)
{
    SetHeightMapViewFactory([](QWidget*) -> IHeightMapView* { return nullptr; });
    MakeLinked({0, 1, 0, 1}, 2, 2);
    EXPECT_EQ(ogl->View(), nullptr);
    EXPECT_EQ(hm->Heights(), grid);  // still read, and still owned, by the window
    EXPECT_EQ(ogl->windowTitle(), QString::fromUtf8("Height Map - Result - Area: 1.414214 pixels\u00B2"));
    hm->ShowCursorPosition(1, 0);
    EXPECT_EQ(main_form->Readout(), "X: 1 Y: 0 Height: 1 Pixels");
    ogl->close();
    // Closing the 3-D window stops the image window reading the grid, even though no view was
    // made.
    EXPECT_EQ(hm->Heights(), nullptr);
}

TEST_F(HeightMapWindows, ShutdownClosesThe3DWindowThroughItsHeightMapWindow)
{
    MakeLinked(kRamp3x3, 3, 3);
    bool linked_at_prompt = true;
    // Either a remaining link or a still-visible 3-D window at prompt time counts as a failure.
    ui->on_box = [&] { linked_at_prompt = !hm->ogl_form.isNull() || (ogl && ogl->isVisible()); };
    ui->box_answers.push_back(platform::BoxAnswer::No);
    main_form->close();
    ProcessEvents();
    EXPECT_EQ(ui->boxes.size(), 1u);
    EXPECT_FALSE(linked_at_prompt);
    // Answering No lets the shutdown finish, and no MDI child is left.
    EXPECT_TRUE(main_form->close_ok);
    EXPECT_TRUE(ogl.isNull());
    EXPECT_TRUE(main_form->MdiArea()->subWindowList().isEmpty());
}
