// Rendered frames of an asymmetric bump: a raised block off the centre of a
// flat grid, so that orientation, the sign of the heights, the vertical
// exaggeration, the zoom and which surface hides which all show in where
// its pixels land.
#include "support/ScriptedUi.h"
#include "viewer/OpenGLHM.h"
#include "support/WaitFor.h"

#include <Magick++.h>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

namespace {

constexpr int kGrid = 100;     // columns and rows
constexpr int kBlockFirst = 60, kBlockLast = 80; // block columns, inclusive
constexpr int kRowFirst = 20, kRowLast = 40;     // block rows, inclusive
constexpr float kBlockHeight = 40.0f;
constexpr int kFrame = 300;    // view width and height

// The flat ground at height 0, the block at 40: with the range -40 to 40 the
// ground is mid grey and the block's top white.
float* BlockGrid()
{
    auto* grid = static_cast<float*>(std::malloc(sizeof(float) * kGrid * kGrid));
    for (int r = 0; r < kGrid; ++r)
        for (int c = 0; c < kGrid; ++c)
            grid[r * kGrid + c] =
                c >= kBlockFirst && c <= kBlockLast && r >= kRowFirst && r <= kRowLast ? kBlockHeight : 0.0f;
    return grid;
}

float* FlatGrid()
{
    auto* grid = static_cast<float*>(std::malloc(sizeof(float) * kGrid * kGrid));
    for (int i = 0; i < kGrid * kGrid; ++i) grid[i] = 0.0f;
    return grid;
}

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec Unit(Vec a)
{
    const double n = std::sqrt(Dot(a, a));
    return {a.x / n, a.y / n, a.z / n};
}

// Where a point of the scene lands in a square frame, from the camera as the
// view defines it: the eye 300 from the origin at the view's two angles,
// looking at the origin with +y up, a 45 degree field of view.
QPointF Project(const TOpenGLHM& view, Vec point)
{
    const double a = view.azimuth(), p = view.polar_angle();
    const Vec eye{300 * std::cos(a) * std::sin(p), 300 * std::cos(p), 300 * std::sin(a) * std::sin(p)};
    const Vec forward = Unit(Vec{0, 0, 0} - eye);
    const Vec side = Unit(Cross(forward, Vec{0, 1, 0}));
    const Vec up = Cross(side, forward);
    const Vec d = point - eye;
    const double depth = Dot(forward, d);
    const double t = std::tan(22.5 * M_PI / 180.0);
    const double ndc_x = Dot(side, d) / (depth * t), ndc_y = Dot(up, d) / (depth * t);
    return {(ndc_x + 1) / 2 * kFrame, (1 - ndc_y) / 2 * kFrame};
}

// The mesh point of grid column c, row r at height h, as the view scales it.
Vec Scene(const TOpenGLHM& view, double c, double r, double h)
{
    const double s = view.scale_value();
    return {(c - kGrid / 2) * s, h * view.height_ratio() * s, (r - kGrid / 2) * s};
}

bool White(QRgb p) { return qRed(p) > 250 && qGreen(p) > 250 && qBlue(p) > 250; }
bool Yellow(QRgb p) { return qRed(p) > 100 && qRed(p) == qGreen(p) && qBlue(p) < 8; }

// Centre and size of the pixels that pass `test`.
struct Region {
    QPointF centre;
    int pixels = 0;
};
template <class Test>
Region Find(const QImage& frame, Test test)
{
    Region region;
    double sx = 0, sy = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (test(frame.pixel(x, y))) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++region.pixels;
            }
    if (region.pixels) region.centre = {sx / region.pixels, sy / region.pixels};
    return region;
}

class HeightSurfaceFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(kFrame, kFrame);
        view = new TOpenGLHM(&window);
        view->setGeometry(0, 0, kFrame, kFrame);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testing_support::kWindowSystemDeadlineMs));
    }

    testing_support::ScriptedUi ui;
    QWidget window;
    TOpenGLHM* view = nullptr;
};

#define EXPECT_AT(region, expected, tolerance)                                                  \
    do {                                                                                        \
        EXPECT_GT((region).pixels, 0);                                                          \
        EXPECT_NEAR((region).centre.x(), (expected).x(), tolerance) << "x";                     \
        EXPECT_NEAR((region).centre.y(), (expected).y(), tolerance) << "y";                     \
    } while (0)

} // namespace

TEST_F(HeightSurfaceFrames, TheBlocksFootprintLandsWhereTheCameraLooksFromItsAnglesAndZoom)
{
    // A selection over the block's footprint on flat ground: its yellow shows
    // where the grid's columns and rows go, without any height.
    Magick::Image mask(Magick::Geometry(kGrid, kGrid), Magick::Color("black"));
    mask.fillColor(Magick::Color("yellow"));
    for (int r = kRowFirst; r <= kRowLast; ++r)
        for (int c = kBlockFirst; c <= kBlockLast; ++c) mask.pixelColor(c, r, Magick::Color("yellow"));
    view->SetMask(&mask);
    view->Setstep_size(1);
    view->LoadHM(FlatGrid(), kGrid, kGrid, kBlockHeight, -kBlockHeight);

    const double centre_c = (kBlockFirst + kBlockLast) / 2.0, centre_r = (kRowFirst + kRowLast) / 2.0;
    struct Case { const char* what; float zoom; int turn_x, turn_y; };
    // Columns to the right (+x), rows away from the eye (-z): at the start
    // the footprint lies right of the centre and above it.
    for (const Case& c : {Case{"initial camera", 1.0f, 0, 0}, Case{"zoomed in", 1.6f, 0, 0},
                          Case{"zoomed out", 0.5f, 0, 0}, Case{"turned", 1.0f, 300, 120}}) {
        SCOPED_TRACE(c.what);
        if (c.turn_x || c.turn_y) {
            view->GLHMMouseMove(0, 0);
            view->GLHMMouseDown();
            view->GLHMMouseMove(c.turn_x, c.turn_y);
            view->GLHMMouseUp();
        }
        view->Setscale_value(c.zoom);
        const QImage frame = view->grabFramebuffer();
        ASSERT_EQ(frame.size(), QSize(kFrame, kFrame));
        const Region footprint = Find(frame, Yellow);
        EXPECT_AT(footprint, Project(*view, Scene(*view, centre_c, centre_r, 0)), 3.0);
        if (!c.turn_x) {
            EXPECT_GT(footprint.centre.x(), kFrame / 2 + 10);
            EXPECT_LT(footprint.centre.y(), kFrame / 2);
        }
    }
}

TEST_F(HeightSurfaceFrames, TheBlocksTopStandsUpByItsHeightTimesTheRatioAndHidesWhatLiesBehind)
{
    // Loaded into a disabled view: loading enables it.
    view->UnloadHM();
    ASSERT_FALSE(view->isEnabled());
    view->LoadHM(BlockGrid(), kGrid, kGrid, kBlockHeight, -kBlockHeight);
    EXPECT_TRUE(view->isEnabled());
    EXPECT_EQ(view->height_ratio(), 50 / (2 * kBlockHeight));
    view->Setstep_size(1);

    const double centre_c = (kBlockFirst + kBlockLast) / 2.0, centre_r = (kRowFirst + kRowLast) / 2.0;
    struct Case { const char* what; float ratio, zoom; int turn_x; };
    // Turned by half a circle the block stands in front of ground that is
    // drawn after it: only the depth test keeps that ground behind it.
    for (const Case& c : {Case{"ratio from the range", 0.625f, 1.0f, 0}, Case{"ratio 1.5", 1.5f, 1.0f, 0},
                          Case{"ratio 0.3, zoomed in", 0.3f, 1.4f, 0},
                          Case{"from the other side", 0.625f, 1.0f, 1047}}) {
        SCOPED_TRACE(c.what);
        if (c.turn_x) {
            view->GLHMMouseMove(0, 0);
            view->GLHMMouseDown();
            view->GLHMMouseMove(c.turn_x, 0);
            view->GLHMMouseUp();
        }
        view->Setheight_ratio(c.ratio);
        view->Setscale_value(c.zoom);
        const QImage frame = view->grabFramebuffer();
        const QPointF top = Project(*view, Scene(*view, centre_c, centre_r, kBlockHeight));
        const Region white = Find(frame, White);
        EXPECT_AT(white, top, 3.0);
        // The top covers several pixels around its centre.
        for (int dy : {-2, 0, 2})
            for (int dx : {-2, 0, 2})
                EXPECT_TRUE(White(frame.pixel(static_cast<int>(top.x()) + dx, static_cast<int>(top.y()) + dy)))
                    << dx << "," << dy;
        // The ground beside it keeps its mid grey.
        const QPointF ground = Project(*view, Scene(*view, 20, 70, 0));
        const QRgb g = frame.pixel(static_cast<int>(ground.x()), static_cast<int>(ground.y()));
        EXPECT_NEAR(qRed(g), 128, 3);
        EXPECT_EQ(qRed(g), qBlue(g));
    }
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(HeightSurfaceFrames, GreysAreShadedSmoothlyAcrossEachQuadrilateral)
{
    // Heights rising along the columns, drawn nearly flat: ten quadrilaterals
    // across, each a gradient of its own, not one grey each.
    auto* grid = static_cast<float*>(std::malloc(sizeof(float) * kGrid * kGrid));
    for (int r = 0; r < kGrid; ++r)
        for (int c = 0; c < kGrid; ++c) grid[r * kGrid + c] = static_cast<float>(c) / (kGrid - 1);
    view->LoadHM(grid, kGrid, kGrid, 1.0f, 0.0f);
    view->Setstep_size(10);
    const QImage frame = view->grabFramebuffer();
    std::set<int> greys;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb p = frame.pixel(x, y);
            if (p != qRgb(0, 0, 0)) greys.insert(qRed(p));
        }
    EXPECT_GT(greys.size(), 100u);
}
