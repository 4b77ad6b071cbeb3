// What the screen shows of overlapping children after a scan: where the 3-D
// window lies on top, its own pixels, whatever the height-map window below
// it repaints.
#include "support/AppFixture.h"
#include "support/SamplePair.h"
#include "support/WaitFor.h"

#include "viewer/HMForm.h"
#include "viewer/OGLHMForm.h"
#include "workspace/ImageForm.h"

#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

using testing_support::AppFixture;
using testing_support::ScriptedUi;

namespace {

// Two grabs of the same drawing: equal but for the rounding of a gradient
// (the screen and a pixmap blend it a unit apart here and there).
bool SameDrawing(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
                std::abs(qBlue(p) - qBlue(q)) > 8)
                return false;
        }
    return true;
}

// The screen's pixels under `rect` of the screen.
QImage ScreenAt(const QRect& rect)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The screen shows every window of its display: these cases run on a display
// of their own, one at a time (the build names them by their suite).
class OnScreenOverlappingWindows : public AppFixture {
protected:
    // The README scan of the sample pair; the 3-D window, on top, is then
    // dragged so that its caption crosses the height-map window's picture.
    void ScanSamplePair()
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main_form, testing_support::kWindowSystemDeadlineMs));
        testing_support::OpenSamplePairAndScan(*main_form, *ui);
        ProcessEvents();
        ASSERT_TRUE(ui->boxes.empty()) << ui->boxes[0].text.toStdString();
        map = main_form->findChild<THMForm*>();
        view_window = main_form->findChild<TOGLHMForm*>();
        ASSERT_NE(map, nullptr);
        ASSERT_NE(view_window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view_window, testing_support::kWindowSystemDeadlineMs));
        ASSERT_EQ(main_form->MdiArea()->currentSubWindow(), view_window);
        // Smaller, so that the whole window stays in the workspace wherever the picture lies.
        view_window->resize(300, 200);
        // The caption bar without its rounded ends, which show the workspace behind.
        caption = QRect(8, 0, view_window->width() - 16, view_window->widget()->y());
        ASSERT_GT(caption.height(), 0);
        QWidget* workspace = main_form->MdiArea()->viewport();
        const QPoint picture_middle = map->PictureControl()->mapTo(workspace, map->PictureControl()->rect().center());
        view_window->move(std::clamp(picture_middle.x() - 60, 0, workspace->width() - view_window->width()),
                          std::clamp(picture_middle.y() - caption.height() / 2, 0,
                                     workspace->height() - view_window->height()));
        ProcessEvents();
        ASSERT_TRUE(workspace->rect().contains(view_window->geometry()));
        const QRect caption_in_area(view_window->mapTo(workspace, caption.topLeft()), caption.size());
        ASSERT_TRUE(QRect(map->PictureControl()->mapTo(workspace, QPoint(0, 0)), map->PictureControl()->size())
                        .intersects(caption_in_area))
            << "the height-map window's picture lies under the caption";
    }

    // True once the screen shows in the caption what the 3-D window alone draws there.
    bool CaptionShowsOnlyItself()
    {
        const QImage alone = view_window->grab(caption).toImage().convertToFormat(QImage::Format_RGB32);
        QImage shown;
        const bool same = testing_support::WaitFor(
            [&] {
                shown = ScreenAt(QRect(view_window->mapToGlobal(caption.topLeft()), caption.size()));
                return SameDrawing(shown, alone);
            },
            5000);
        if (!same && qEnvironmentVariableIsSet("TESSARINE_SAVE_FRAME")) {
            shown.save(qEnvironmentVariable("TESSARINE_SAVE_FRAME") + "-shown.png");
            alone.save(qEnvironmentVariable("TESSARINE_SAVE_FRAME") + "-alone.png");
        }
        return same;
    }

    THMForm* map = nullptr;
    TOGLHMForm* view_window = nullptr;
    QRect caption;
};

} // namespace

TEST_F(OnScreenOverlappingWindows, TheHeightMapWindowRedrawingBelowLeavesThe3DCaptionAlone)
{
    ScanSamplePair();
    ASSERT_TRUE(CaptionShowsOnlyItself());
    // Every redraw of its picture, as a zoom, a selection or a command makes.
    map->RenderView(0, 0);
    ProcessEvents();
    EXPECT_TRUE(CaptionShowsOnlyItself()) << "the height-map window painted over the 3-D window";
}

TEST_F(OnScreenOverlappingWindows, ActivationHandedBackToTheFrameLeavesThe3DCaptionAlone)
{
    ScanSamplePair();
    // As a window manager does when the progress window goes: another window
    // is active for a moment, then the frame again, and every child repaints
    // in its new state.
    QWidget other;
    other.resize(60, 60);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, testing_support::kWindowSystemDeadlineMs));
    main_form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main_form, testing_support::kWindowSystemDeadlineMs));
    ProcessEvents();
    EXPECT_TRUE(CaptionShowsOnlyItself()) << "a window below painted over the 3-D window";
}

using OnScreenRepaint = AppFixture;

TEST_F(OnScreenRepaint, WhatAClosedDialogCoveredShowsAgainBeforeTheCommandGoesOn)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_form, testing_support::kWindowSystemDeadlineMs));
    ShowPicture(Magick::Image(Magick::Geometry(600, 300), Magick::Color("orange")), "orange.png");

    // The real dialog, drawn on the screen over the frame, then closed with
    // its field empty: the command's next step is its message.
    QRect dialog_area;
    ui->dialog_scripts.push_back([&dialog_area](QDialog& dialog) {
        QTimer::singleShot(0, &dialog, [&dialog, &dialog_area] {
            dialog.findChild<QLineEdit*>("Edit1")->clear();
            if (QTest::qWaitForWindowExposed(&dialog, testing_support::kWindowSystemDeadlineMs)) dialog.repaint();
            dialog_area = dialog.frameGeometry();
            dialog.accept();
        });
        return testing_support::RunRealModal(dialog);
    });
    // Nothing runs the event loop between the dialog and the message: only
    // what the command itself repainted can show.
    QImage shown, frame_alone;
    bool same = false;
    ui->on_box = [&] {
        const QRect covered = dialog_area & main_form->geometry();
        if (covered.isEmpty()) return;
        frame_alone = main_form->grab(QRect(main_form->mapFromGlobal(covered.topLeft()), covered.size()))
                          .toImage()
                          .convertToFormat(QImage::Format_RGB32);
        // The screen takes what was sent to it a moment later.
        for (int i = 0; i < 200 && !same; ++i) {
            shown = ScreenAt(covered);
            same = SameDrawing(shown, frame_alone);
            if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    main_form->FindEdges->trigger();
    ProcessEvents();
    ASSERT_EQ(ui->boxTexts(), std::vector<QString>{"Value must not be empty."});
    ASSERT_FALSE((dialog_area & main_form->geometry()).isEmpty()) << "the dialog lay over the frame";
    if (!same && qEnvironmentVariableIsSet("TESSARINE_SAVE_FRAME")) {
        shown.save(qEnvironmentVariable("TESSARINE_SAVE_FRAME") + "-shown.png");
        frame_alone.save(qEnvironmentVariable("TESSARINE_SAVE_FRAME") + "-alone.png");
    }
    EXPECT_TRUE(same) << "the closed dialog still showed when the command went on";
}
