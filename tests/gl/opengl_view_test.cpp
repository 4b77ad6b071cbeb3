/*
 * Drives TOpenGLHM and TOpenGLDisplay on a real OpenGL context and checks what they draw. Helpers
 * build grids on the heap, host views in a top-level window, and read pixels either from a grabbed
 * frame, which draws again, or from the view's current framebuffer, which does not. The bounds of
 * the non-black pixels measure the drawn surface. The GLView fixture's ScriptedUi collects each
 * message box shown, so tests can require none or exactly one. Further tests cover the load and
 * step rules, the view factory, dragging shared between views, and the context menu ending a drag.
 */
#include "support/ScriptedUi.h"
#include "viewer/HeightMapView.h"
#include "viewer/OpenGLHM.h"
#include "viewer/core/ViewGeometry.h"
#include "support/WaitFor.h"

#include <Magick++.h>
#include <QContextMenuEvent>
#include <QImage>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

float* MakeGrid(int w, int h, float value)
{
    // Allocated with malloc, so any grid the test releases itself must go back through std::free.
    auto* grid = static_cast<float*>(std::malloc(sizeof(float) * w * h));
    for (int i = 0; i < w * h; ++i) grid[i] = value;
    return grid;
}

// A top-level window holding views at given places.
struct Host {
    // Parent of every view that AddView makes, so Qt deletes the views with the Host.
    QWidget window;
    explicit Host(int w, int h) { window.resize(w, h); }
    TOpenGLHM* AddView(int x, int y, int w, int h)
    {
        auto* view = new TOpenGLHM(&window);
        view->setGeometry(x, y, w, h);
        return view;
    }
    void Show()
    {
        window.show();
        // Views only get a size and a frame to read once the window is exposed, so callers load
        // grids after Show.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, testing_support::kWindowSystemDeadlineMs));
    }
};

struct Rgb {
    int r, g, b;
};

Rgb At(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}

bool IsBlack(Rgb p) { return p.r == 0 && p.g == 0 && p.b == 0; }
// Equal channels between 111 and 144 accept a shade of about half of 255, e.g. 127 or 128 for
// heights at 0.5 of the range; IsMidYellow requires blue 0 as well.
bool IsMidGrey(Rgb p) { return p.r == p.g && p.g == p.b && p.r > 110 && p.r < 145; }
bool IsMidYellow(Rgb p) { return p.r == p.g && p.b == 0 && p.r > 110 && p.r < 145; }

// The pixel the view shows now, read from its frame without drawing again.
Rgb Shown(TOpenGLHM* view, int x, int y)
{
    // GL calls need the view's context current; the default framebuffer object is bound because a
    // QOpenGLWidget draws into its own object, not into framebuffer 0.
    view->makeCurrent();
    QOpenGLContext::currentContext()->functions()->glBindFramebuffer(GL_FRAMEBUFFER, view->defaultFramebufferObject());
    unsigned char px[4] = {};
    // glReadPixels counts rows from the bottom, so the row is flipped in device pixels: in a
    // 150-high view at ratio 1, y = 75 reads row 74.
    const int h = static_cast<int>(view->height() * view->devicePixelRatioF());
    glReadPixels(x, h - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    view->doneCurrent();
    return {px[0], px[1], px[2]};
}

QRect LitBounds(const QImage& image)
{
    // Starts as a null rectangle and grows by one-pixel unions, so it stays null only when every
    // pixel is black, which tests read as nothing drawn.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!IsBlack(At(image, x, y))) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// A selection mask of one colour whose fill colour (what counts as selected) is yellow.
Magick::Image MaskOf(int w, int h, const char* colour)
{
    Magick::Image mask(Magick::Geometry(w, h), Magick::Color(colour));
    mask.fillColor(Magick::Color("yellow"));
    return mask;
}

class GLView : public ::testing::Test {
protected:
    // One view filling a 200 x 150 window, showing a flat 100 x 100 grid of
    // mid grey (heights 0.5 of the range 0 to 1) with `mask`.
    TOpenGLHM* ShowMidGreyGrid(Host& host, const Magick::Image* mask)
    {
        TOpenGLHM* view = host.AddView(0, 0, 200, 150);
        // The mask is set before the window is shown and the grid loaded after it.
        view->SetMask(mask);
        host.Show();
        view->LoadHM(MakeGrid(100, 100, 0.5f), 100, 100, 1.0f, 0.0f);
        return view;
    }
    testing_support::ScriptedUi ui;
};

} // namespace

TEST_F(GLView, GreySurfaceOnBlackForAnUnselectedGrid)
{
    Host host(200, 150);
    // A black mask selects nothing, so the surface is drawn grey and the corners show the black
    // background.
    Magick::Image mask = MaskOf(100, 100, "black");
    TOpenGLHM* view = ShowMidGreyGrid(host, &mask);
    const QImage frame = view->grabFramebuffer();
    ASSERT_EQ(frame.size(), QSize(200, 150));
    EXPECT_TRUE(IsBlack(At(frame, 0, 0)));
    EXPECT_TRUE(IsBlack(At(frame, 199, 0)));
    Rgb centre = At(frame, 100, 75);
    EXPECT_TRUE(IsMidGrey(centre)) << centre.r << "," << centre.g << "," << centre.b;
    // No message box was shown while the view was drawing.
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(GLView, YellowWhereTheMaskSelectsAndGreyOutsideASmallerMask)
{
    // A fully selected mask of 40 columns over a 100-column grid (as after a
    // crop): selected where it reaches, grey beyond it.
    Host host(200, 150);
    Magick::Image mask = MaskOf(40, 100, "yellow");
    TOpenGLHM* view = ShowMidGreyGrid(host, &mask);
    const QImage partial = view->grabFramebuffer();
    int yellow = 0, grey = 0;
    for (int y = 0; y < partial.height(); ++y)
        for (int x = 0; x < partial.width(); ++x) {
            if (IsMidYellow(At(partial, x, y))) ++yellow;
            if (IsMidGrey(At(partial, x, y))) ++grey;
        }
    EXPECT_GT(yellow, 500);
    EXPECT_GT(grey, 500);
    EXPECT_GT(grey, yellow);  // 60 of the 100 columns lie outside the mask

    Magick::Image whole = MaskOf(100, 100, "yellow");
    // The next grab already shows the new mask, with no further call.
    view->SetMask(&whole);
    Rgb centre = At(view->grabFramebuffer(), 100, 75);
    EXPECT_TRUE(IsMidYellow(centre)) << centre.r << "," << centre.g << "," << centre.b;
}

TEST_F(GLView, NothingButBlackForTheBaseSceneAndAGridNoWiderThanTheStep)
{
    Host host(300, 100);
    // A bare TOpenGLDisplay, whose frame must stay all black.
    auto* display = new TOpenGLDisplay(&host.window);
    display->setGeometry(0, 0, 100, 100);
    TOpenGLHM* small = host.AddView(100, 0, 100, 100);
    TOpenGLHM* none = host.AddView(200, 0, 100, 100);
    host.Show();
    // A 3 x 3 grid at the default step of 3 leaves no quadrilateral to draw, so this view must be
    // black as well.
    small->LoadHM(MakeGrid(3, 3, 0.5f), 3, 3, 1.0f, 0.0f);
    for (QOpenGLWidget* w : {static_cast<QOpenGLWidget*>(display), static_cast<QOpenGLWidget*>(small),
                             static_cast<QOpenGLWidget*>(none)}) {
        const QImage frame = w->grabFramebuffer();
        ASSERT_FALSE(frame.isNull());
        EXPECT_TRUE(LitBounds(frame).isNull()) << "lit pixels in " << w->metaObject()->className();
    }
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(GLView, SettersRepaintAtOnceAndADisabledViewKeepsWhatItShowed)
{
    Host host(200, 150);
    TOpenGLHM* view = host.AddView(0, 0, 200, 150);
    host.Show();
    float* grid = MakeGrid(100, 100, 0.5f);
    view->LoadHM(grid, 100, 100, 1.0f, 0.0f);  // sets the height ratio, which draws
    EXPECT_TRUE(IsMidGrey(Shown(view, 100, 75)));
    view->Setstep_size(200);  // no quadrilateral left
    EXPECT_TRUE(IsBlack(Shown(view, 100, 75)));
    // Back at step 3 the grey surface returns at once, read without a grab.
    view->Setstep_size(3);
    { Rgb p = Shown(view, 100, 75); EXPECT_TRUE(IsMidGrey(p)) << p.r << "," << p.g << "," << p.b; }

    // Unloading disables the view and drops its grid pointer.
    view->UnloadHM();
    EXPECT_FALSE(view->isEnabled());
    EXPECT_EQ(view->heights(), nullptr);
    view->Setstep_size(200);
    // While disabled, the change of step does not redraw: the frame still shows the old grey
    // surface, and a grab gives the same picture.
    EXPECT_TRUE(IsMidGrey(Shown(view, 100, 75)));
    EXPECT_TRUE(IsMidGrey(At(view->grabFramebuffer(), 100, 75)));
    // Enabled again, it draws its (now empty) scene.
    view->setEnabled(true);
    EXPECT_TRUE(LitBounds(view->grabFramebuffer()).isNull());
    std::free(grid);  // the view let go of it without releasing it
}

TEST_F(GLView, TwoViewsEachWithTheirOwnProjection)
{
    // The same surface in a wide and a tall view: the vertical field of view
    // is fixed, so the tall view (twice the height) shows it twice as large
    // in both directions, undistorted, whatever the other view drew last.
    Host host(300, 200);
    TOpenGLHM* wide = host.AddView(0, 0, 200, 100);
    // The wide view is 200 x 100 and the tall one 100 x 200.
    TOpenGLHM* tall = host.AddView(200, 0, 100, 200);
    host.Show();
    wide->LoadHM(MakeGrid(60, 60, 0.5f), 60, 60, 1.0f, 0.0f);
    tall->LoadHM(MakeGrid(60, 60, 0.5f), 60, 60, 1.0f, 0.0f);
    const QImage wide_first = wide->grabFramebuffer();
    const QImage tall_frame = tall->grabFramebuffer();
    const QImage wide_again = wide->grabFramebuffer();
    // Drawing the tall view in between must not change what the wide view draws, since each view
    // sets its own projection.
    EXPECT_EQ(wide_first, wide_again);
    const QRect a = LitBounds(wide_first);
    const QRect b = LitBounds(tall_frame);
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    EXPECT_NEAR(static_cast<double>(b.width()) / a.width(), 2.0, 0.15);
    EXPECT_NEAR(static_cast<double>(b.height()) / a.height(), 2.0, 0.15);
    // Each surface is centred across its own view, 100 in the wide one and 50 in the tall one,
    // within 6 pixels.
    EXPECT_NEAR(a.center().x(), 100, 6);
    EXPECT_NEAR(b.center().x(), 50, 6);
}

TEST_F(GLView, LoadingSetsTheRatioAndKeepsTheSameGrid)
{
    Host host(100, 100);
    TOpenGLHM* view = host.AddView(0, 0, 100, 100);
    EXPECT_EQ(view->height_ratio(), 1.0f);
    EXPECT_EQ(view->step_size(), 3);
    EXPECT_EQ(view->scale_value(), 1.0f);
    EXPECT_EQ(view->azimuth(), 1.0471966f);
    EXPECT_EQ(view->polar_angle(), 1.0471966f);
    float* grid = MakeGrid(10, 10, 4.0f);
    // With a range of 20 down to 0 the height ratio becomes 2.5.
    view->LoadHM(grid, 10, 10, 20.0f, 0.0f);
    EXPECT_EQ(view->height_ratio(), 2.5f);
    view->LoadHM(grid, 10, 10, 4.0f, 4.0f);  // the same grid again, no range
    // Reloading the same pointer keeps it, leaves the values untouched and, with no range, keeps
    // the previous ratio.
    EXPECT_EQ(view->heights(), grid);
    EXPECT_EQ(view->height_ratio(), 2.5f);
    EXPECT_EQ(grid[99], 4.0f);
    // A step of 0 is refused and the step stays 3.
    view->Setstep_size(0);
    EXPECT_EQ(view->step_size(), 3);
}

TEST_F(GLView, FactoryMakesTheOpenGLViewUnlessReplaced)
{
    QWidget parent;
    std::unique_ptr<IHeightMapView> made(CreateHeightMapView(&parent));
    EXPECT_NE(dynamic_cast<TOpenGLHM*>(made.get()), nullptr);
    EXPECT_EQ(made->Widget()->parentWidget(), &parent);
    // The parent already owns the view, so the unique_ptr must not delete it as well.
    made.release();  // the parent owns it
    // A replaced factory is used as it is, even when it makes nothing.
    SetHeightMapViewFactory([](QWidget*) -> IHeightMapView* { return nullptr; });
    EXPECT_EQ(CreateHeightMapView(&parent), nullptr);
    // An empty function brings back the default OpenGL view; with no parent, the unique_ptr owns
    // what it makes.
    SetHeightMapViewFactory({});
    std::unique_ptr<IHeightMapView> again(CreateHeightMapView(nullptr));
    EXPECT_NE(dynamic_cast<TOpenGLHM*>(again.get()), nullptr);
}

namespace {

void Send(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    // The global position is mapped from the widget's, and the event is delivered synchronously.
    QMouseEvent event(type, QPointF(at), to->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &event);
}

void MoveTo(QWidget* to, QPoint at, Qt::MouseButtons held = Qt::NoButton)
{
    Send(to, QEvent::MouseMove, at, Qt::NoButton, held);
}

// Counts the context-menu events that reach the window, for a view whose policy is
// DefaultContextMenu.
struct MenuWatcher : QWidget {
    int menus = 0;
    void contextMenuEvent(QContextMenuEvent*) override { ++menus; }
};

} // namespace

TEST_F(GLView, DraggingTurnsByTheMovementSinceTheLastPositionAnyViewSaw)
{
    Host host(400, 200);
    TOpenGLHM* a = host.AddView(0, 0, 200, 200);
    TOpenGLHM* b = host.AddView(200, 0, 200, 200);
    host.Show();
    // Mouse tracking lets moves with no button pressed reach the view, so they are recorded as the
    // last position.
    EXPECT_TRUE(a->hasMouseTracking());
    const float start = viewer::kInitialAngle;

    MoveTo(a, {10, 10});  // no button: only recorded
    EXPECT_EQ(a->azimuth(), start);
    Send(b, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(b->dragging());
    // The press at (50, 50) did not count as a position: from view a's (10, 10), 100 pixels right
    // gives +0.3 in azimuth, and the unchanged y leaves the polar angle alone.
    MoveTo(b, {110, 10}, Qt::LeftButton);  // 100 right of what view a saw last
    // Only the view being dragged turns; view a keeps its starting angle.
    EXPECT_FLOAT_EQ(b->azimuth(), static_cast<float>(start + 0.3));
    EXPECT_EQ(b->polar_angle(), start);
    EXPECT_EQ(a->azimuth(), start);
    Send(b, QEvent::MouseButtonRelease, {110, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(b->dragging());

    Send(a, QEvent::MouseButtonPress, {0, 0}, Qt::MiddleButton, Qt::MiddleButton);
    // Measured from (110, 10), where view b last saw the mouse, this is 100 pixels up, giving -0.3
    // in polar angle; x is unchanged, so the azimuth stays.
    MoveTo(a, {110, -90}, Qt::MiddleButton);  // 100 up of what view b saw last
    EXPECT_FLOAT_EQ(a->polar_angle(), static_cast<float>(start - 0.3));
    EXPECT_EQ(a->azimuth(), start);
}

TEST_F(GLView, AContextMenuPressEndsDraggingAndStillReachesTheWindow)
{
    // With DefaultContextMenu the event should reach MenuWatcher, with CustomContextMenu the
    // signal should fire instead; either way exactly one of the two counts goes up.
    for (Qt::ContextMenuPolicy policy : {Qt::DefaultContextMenu, Qt::CustomContextMenu}) {
        MenuWatcher window;
        window.resize(200, 200);
        auto* view = new TOpenGLHM(&window);
        view->setGeometry(0, 0, 200, 200);
        view->setContextMenuPolicy(policy);
        int custom = 0;
        QObject::connect(view, &QWidget::customContextMenuRequested, [&] { ++custom; });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testing_support::kWindowSystemDeadlineMs));

        Send(view, QEvent::MouseButtonPress, {20, 20}, Qt::RightButton, Qt::RightButton);
        // A right press starts a drag just as the other buttons do.
        EXPECT_TRUE(view->dragging());
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(20, 20), view->mapToGlobal(QPoint(20, 20)));
        QCoreApplication::sendEvent(view, &menu);
        EXPECT_FALSE(view->dragging());
        EXPECT_EQ(window.menus + custom, 1);
        // The menu took the release; moving afterwards does not turn the view.
        const float azimuth = view->azimuth();
        MoveTo(view, {120, 20});
        EXPECT_EQ(view->azimuth(), azimuth);
    }
}

TEST_F(GLView, ACoreProfileIsReportedOnceAtCreation)
{
    // Asking for a 3.3 core profile is expected to fail: one message box, and no rendering
    // context.
    QSurfaceFormat core = TOpenGLDisplay::RequestedFormat();
    core.setVersion(3, 3);
    core.setProfile(QSurfaceFormat::CoreProfile);
    QWidget host;
    host.resize(100, 100);
    auto* display = new TOpenGLDisplay(&host, core);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "ERROR");
    EXPECT_EQ(ui.boxes[0].text, "Can't set the pixelformat.");
    EXPECT_EQ(ui.boxes[0].icon, platform::BoxIcon::Exclamation);
    EXPECT_FALSE(display->HasRenderingContext());
    // Painting and grabbing without a context must not report the error again.
    display->Paint();
    display->grabFramebuffer();
    display->Paint();
    EXPECT_EQ(ui.boxes.size(), 1u);

    // A display with the default requested format gets a context and adds no message box.
    auto* fine = new TOpenGLDisplay(&host);
    EXPECT_TRUE(fine->HasRenderingContext());
    EXPECT_EQ(ui.boxes.size(), 1u);
}
