/*
 * Checks the helpers behind the 3D height-map view and its GL setup: the starting camera angle,
 * where the orbiting eye sits, the viewport and projection for a widget size and device pixel
 * ratio, how a drag turns an angle, the vertical ratio from a height range, and which message a
 * failed GL setup step gives.
 */
#include "viewer/core/GLSetup.h"
#include "viewer/core/ViewGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace viewer;

TEST(ViewGeometry, InitialAngleIsTheSinglePrecisionThirdOf314159)
{
    EXPECT_EQ(kInitialAngle, 1.0471966f);
    // The exact float is pinned because it differs from pi/3 rounded to float.
    EXPECT_NE(kInitialAngle, static_cast<float>(M_PI / 3));
}

TEST(ViewGeometry, EyeOrbitsAtDistance300AroundTheOrigin)
{
    struct Case { float azimuth, polar; double x, y, z; };
    // The eye sits at 300 times (cos az sin polar, cos polar, sin az sin polar): polar 0 puts it
    // on +y, and azimuth 0 with polar pi/2 puts it on +x.
    for (const Case& c : {Case{0, 0, 0, 300, 0}, Case{0, static_cast<float>(M_PI / 2), 300, 0, 0},
                          Case{static_cast<float>(M_PI / 2), static_cast<float>(M_PI / 2), 0, 0, 300},
                          Case{kInitialAngle, kInitialAngle, 300 * std::cos(1.0471966) * std::sin(1.0471966),
                               300 * std::cos(1.0471966), 300 * std::sin(1.0471966) * std::sin(1.0471966)}}) {
        Point3 eye = EyePosition(c.azimuth, c.polar);
        EXPECT_NEAR(eye.x, c.x, 1e-4);
        EXPECT_NEAR(eye.y, c.y, 1e-4);
        EXPECT_NEAR(eye.z, c.z, 1e-4);
        // Whatever the angles, the eye stays 300 from the origin to rounding.
        EXPECT_NEAR(std::hypot(eye.x, eye.y, eye.z), 300.0, 1e-9);
    }
}

TEST(ViewGeometry, ViewportTurnsZeroSizesIntoOneAndCoversDevicePixels)
{
    struct Case { int w, h; double dpr; int vw, vh; double aspect; };
    // A zero side becomes 1 before the pixel ratio scales it, so 0 x 10 at ratio 2 gives 2 x 20
    // and aspect 0.1; 101 x 51 at 1.5 gives 151.5 and 76.5, taken up to 152 and 77, while the
    // aspect keeps the unscaled 101/51.
    for (const Case& c : {Case{200, 100, 1, 200, 100, 2.0}, Case{0, 100, 1, 1, 100, 0.01},
                          Case{100, 0, 1, 100, 1, 100.0}, Case{0, 0, 1, 1, 1, 1.0},
                          Case{200, 100, 2, 400, 200, 2.0}, Case{101, 51, 1.5, 152, 77, 101.0 / 51},
                          Case{0, 10, 2, 2, 20, 0.1}}) {
        ViewportSetup v = ViewportFor(c.w, c.h, c.dpr);
        EXPECT_EQ(v.width, c.vw) << c.w << "x" << c.h << " @" << c.dpr;
        EXPECT_EQ(v.height, c.vh) << c.w << "x" << c.h << " @" << c.dpr;
        EXPECT_DOUBLE_EQ(v.aspect, c.aspect);
        EXPECT_EQ(v.fovy, 45.0);
        // The near plane is float 0.1 widened to double, so an exact comparison holds.
        EXPECT_EQ(v.z_near, 0.10000000149011612);
        EXPECT_EQ(v.z_far, 500.0);
    }
}

TEST(ViewGeometry, DraggingTurns0003RadianPerPixel)
{
    // 100 pixels right: azimuth +0.3; 100 pixels up: polar angle -0.3.
    EXPECT_FLOAT_EQ(TurnAngle(kInitialAngle, 10, 110), static_cast<float>(kInitialAngle + 0.3));
    EXPECT_FLOAT_EQ(TurnAngle(kInitialAngle, 150, 50), static_cast<float>(kInitialAngle - 0.3));
    // Equal start and end positions leave the angle unchanged, bit for bit.
    EXPECT_EQ(TurnAngle(1.5f, 40, 40), 1.5f);
    // Neither limited nor wrapped.
    EXPECT_FLOAT_EQ(TurnAngle(0.0f, 0, 10000), 30.0f);
}

TEST(ViewGeometry, HeightRatioSpansTheRangeOverFiftyUnits)
{
    // The ratio is 50 over max minus min: a range of 20 gives 2.5, and an empty range gives no
    // ratio.
    EXPECT_EQ(HeightRatioForRange(20, 0), 2.5f);
    EXPECT_EQ(HeightRatioForRange(37, 0), 50.0f / 37.0f);
    EXPECT_EQ(HeightRatioForRange(4, 4), std::nullopt);
}

TEST(GLSetup, EachFailedStepHasItsMessage)
{
    struct Case { GLSetupProbe probe; const char* text; };
    const GLSetupProbe ok{true, true, true, true, true};
    auto with = [&](auto change) { GLSetupProbe p = ok; change(p); return p; };
    for (const Case& c : {
             // When several steps fail, the earliest one decides the text, so a failed surface
             // reports the device context even though the context failed too.
             Case{with([](GLSetupProbe& p) { p.surface_created = false; p.context_created = false; }),
                  "Can't create a GL device context."},
             Case{with([](GLSetupProbe& p) { p.context_created = false; }), "Can't create a GL rendering context."},
             Case{with([](GLSetupProbe& p) { p.desktop_gl = false; p.fixed_function = false; }),
                  "Can't find a suitable pixelformat."},
             Case{with([](GLSetupProbe& p) { p.fixed_function = false; }), "Can't set the pixelformat."},
             Case{with([](GLSetupProbe& p) { p.made_current = false; }), "Can't activate the GL rendering context."},
         }) {
        EXPECT_EQ(SetupFailureText(c.probe), c.text);
    }
    // With every step passing there is no message.
    EXPECT_EQ(SetupFailureText(ok), std::nullopt);
}
