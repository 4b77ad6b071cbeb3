// The main road on the shipped sample pair, with the real OpenGL view: two
// pictures, "Calculate height map...", the scan, and the relief in 3-D.
#include "support/AppFixture.h"
#include "support/SamplePair.h"

#include "stereo/core/StereoPlanes.h"
#include "viewer/HMForm.h"
#include "viewer/OGLHMForm.h"
#include "viewer/OpenGLHM.h"
#include "workspace/ImageForm.h"
#include "support/WaitFor.h"

#include <QMdiArea>
#include <QTest>

using testing_support::AppFixture;

TEST_F(AppFixture, SamplePairGivesTheDomeInTheHeightMapAndTheView)
{
    // The values the README gives.
    testing_support::OpenSamplePairAndScan(*main_form, *ui);
    ProcessEvents();
    ASSERT_TRUE(ui->boxes.empty()) << ui->boxes[0].text.toStdString();

    THMForm* map = main_form->findChild<THMForm*>();
    TOGLHMForm* view_window = main_form->findChild<TOGLHMForm*>();
    ASSERT_NE(map, nullptr);
    ASSERT_NE(view_window, nullptr);
    const int columns = 200 - 16;
    const float factor = stereo::HeightFactor(10.0f);
    const float* heights = map->Heights();
    // Flat ground (disparity 0) near the corners, the dome's top (disparity 8) in the middle.
    EXPECT_FLOAT_EQ(heights[5 * columns + 5], 2.0f / factor);
    EXPECT_FLOAT_EQ(heights[(75 - 8) * columns + (100 - 8)], 10.0f / factor);

    auto* view = dynamic_cast<TOpenGLHM*>(view_window->View());
    ASSERT_NE(view, nullptr);
    view_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_form, testing_support::kWindowSystemDeadlineMs));
    view->Paint();
    const QImage frame = view->grabFramebuffer();
    int lit = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) lit += qGray(frame.pixel(x, y)) > 20;
    EXPECT_GT(lit, frame.width() * frame.height() / 20) << "the surface is drawn";
    if (qEnvironmentVariableIsSet("TESSARINE_SAVE_FRAME")) frame.save(qEnvironmentVariable("TESSARINE_SAVE_FRAME"));
}
