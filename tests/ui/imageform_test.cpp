// The image window as a document: caption, zoom, view, selection, grey maps.
#include "support/AppFixture.h"
#include "support/ScopedResourcePolicy.h"

#include "workspace/ImageForm.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTemporaryDir>

#include <vector>

using testing_support::AppFixture;
using testing_support::ScopedResourcePolicy;

namespace {

// An 8-bit picture file of one colour.
QString WritePicture(const QTemporaryDir& dir, const QString& name, unsigned columns, unsigned rows,
                     const char* colour = "green")
{
    Magick::Image picture(Magick::Geometry(columns, rows), Magick::Color(colour));
    picture.depth(8);
    const QString path = dir.filePath(name);
    picture.write(path.toStdString());
    return path;
}

// Writes yellow into every mask pixel of the inclusive rectangle left..right, top..bottom. For
// example, Select(0, 0, 19, 14) marks 20 x 15 = 300 pixels, a quarter of a 40 x 30 picture.
void Select(TImageForm& form, int left, int top, int right, int bottom)
{
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) form.mask.pixelColor(x, y, Magick::Color("yellow"));
    // The overlay is rebuilt from the changed mask before the view is rendered, so the view the
    // tests read reflects the new selection.
    form.BuildSelectionOverlay();
    form.RenderView(0, 0);
}

// Sends a move with no button held straight to the control, with matching local and global
// positions. sendEvent runs the window's move handling synchronously, so no real cursor is needed.
void MoveMouse(QWidget* control, int x, int y, Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(x, y), control->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                     Qt::NoButton, keys);
    QApplication::sendEvent(control, &move);
}

// Tests use main_form, ui and ProcessEvents from AppFixture. The dir member holds the picture
// files a test writes.
class ImageWindow : public AppFixture {
protected:
    // A new window of the main window, as the commands create one.
    TImageForm* NewWindow()
    {
        // Pending events from adding the window are processed before the test reads it.
        auto* form = new TImageForm();
        main_form->AddChild(form);
        ProcessEvents();
        return form;
    }

    // A window showing a picture of that size made in memory.
    TImageForm* WindowWith(const Magick::Image& picture)
    {
        TImageForm* form = NewWindow();
        // The picture is assigned directly and the mask is reset only after it, then RefreshAll
        // comes last.
        form->image = picture;
        form->ResetSelectionMask();
        form->RefreshAll();
        return form;
    }

    QTemporaryDir dir;
};

} // namespace

// A new window has the title "Image", counts as modified, has no picture and has nothing selected.
TEST_F(ImageWindow, CaptionNamesTitleDepthZoomAndSelectedShare)
{
    TImageForm* form = NewWindow();
    EXPECT_EQ(form->windowTitle(), "Image");
    EXPECT_TRUE(form->IsModified());
    EXPECT_FALSE(form->PictureEnabled());
    EXPECT_EQ(form->SelectedFraction(), 0.0);

    form->OpenFile(WritePicture(dir, "leaf.png", 40, 30));
    // The caption is title, depth, zoom percent and selected percent. WritePicture saves at depth
    // 8, hence 8BPP.
    EXPECT_EQ(form->windowTitle(), "leaf.png 8BPP Zoom: 100% Selected: 0%");
    Select(*form, 0, 0, 19, 14); // a quarter of 40 x 30
    main_form->Zoomplus->trigger();
    // One Zoomplus step takes 100% to 120%. The 20 x 15 selection is 300 of 1200 pixels, so 25%.
    EXPECT_EQ(form->windowTitle(), "leaf.png 8BPP Zoom: 120% Selected: 25%");
    EXPECT_DOUBLE_EQ(form->SelectedFraction(), 0.25);

    // SetTitle replaces only the title part of the caption, and GetTitle returns just that part.
    form->SetTitle("other");
    EXPECT_EQ(form->windowTitle(), "other 8BPP Zoom: 120% Selected: 25%");
    EXPECT_EQ(form->GetTitle(), "other");
}

TEST_F(ImageWindow, TwentyNineOfAHundredSelectedShows29Percent)
{
    // The picture is made in memory without setting a depth, and the caption shows 16BPP for it.
    TImageForm* form = WindowWith(Magick::Image(Magick::Geometry(100, 1), Magick::Color("red")));
    form->SetTitle("line");
    // 29 of 100 pixels is chosen because 0.29 * 100 in double is just under 29, so the caption
    // must round rather than cut off to show 29%.
    Select(*form, 0, 0, 28, 0);
    EXPECT_EQ(form->windowTitle(), "line 16BPP Zoom: 100% Selected: 29%");
}

TEST_F(ImageWindow, ZoomCommandsStepTheActiveWindowAndResizeItsView)
{
    TImageForm* form = WindowWith(Magick::Image(Magick::Geometry(40, 30), Magick::Color("red")));
    // Each Zoomplus step multiplies the zoom by 1.2. 1.2^15 is about 15.41, below 16, so the
    // sixteenth step still applies and gives 1.2^16 = 18.488426.
    for (int step = 0; step < 16; ++step) main_form->Zoomplus->trigger();
    EXPECT_NEAR(form->GetZoom(), 18.488426f, 1e-5f);
    EXPECT_TRUE(form->windowTitle().contains("Zoom: 1848%"));
    main_form->Zoomplus->trigger(); // at 16 or above nothing happens
    EXPECT_NEAR(form->GetZoom(), 18.488426f, 1e-5f);
    // 40 x 30 at 18.488426 is 739.5 x 554.6: the view takes 739 x 554.
    EXPECT_EQ(form->PictureControl()->size(), QSize(739, 554));
    // The view bitmap has the same size as the picture control.
    EXPECT_EQ(form->ViewBitmap().size(), QSize(739, 554));

    form->SetZoom(1.0f);
    main_form->Zoomminus->trigger();
    // Zoomminus divides by 1.2: 1 / 1.2 = 0.8333, shown as 83%.
    EXPECT_FLOAT_EQ(form->GetZoom(), 0.8333333f);
    EXPECT_TRUE(form->windowTitle().contains("Zoom: 83%"));
    main_form->Zoomplus->trigger();
    // Zoomplus after Zoomminus gives exactly 1.0 again, and the view returns to the picture size.
    EXPECT_EQ(form->GetZoom(), 1.0f);
    EXPECT_EQ(form->ViewBitmap().size(), QSize(40, 30));
}

TEST_F(ImageWindow, SetZoomRefusesZeroAndNegativeZooms)
{
    TImageForm* form = WindowWith(Magick::Image(Magick::Geometry(10, 10), Magick::Color("red")));
    for (float z : {0.0f, -2.0f}) {
        // A valid zoom of 3 is set before each bad one. The expected result is 1.0, not 3, so a
        // refused zoom resets to 1 rather than keeping the old value.
        form->SetZoom(3.0f);
        form->SetZoom(z);
        EXPECT_EQ(form->GetZoom(), 1.0f) << z;
    }
}

TEST_F(ImageWindow, ZoomPlusStopsAtTheMemoryBudgetAndZoomMinusAtOnePixel)
{
    TImageForm* form = WindowWith(Magick::Image(Magick::Geometry(40, 30), Magick::Color("red")));
    // The window holds its share; the zoomed copy at 1.2 (48 x 36) must fit
    // in what is left beside it.
    const std::uint64_t held = workspace::SharedMemoryBudget().Held();
    // The bytes the zoomed copy at 1.2 would need, 48 x 36 pixels.
    const std::uint64_t next_copy = workspace::ZoomedBytes(48, 36);
    {
        // The budget is one byte short, so the step is refused and the zoom stays at 1.0.
        const ScopedResourcePolicy tight(testing_support::BudgetOf(held + next_copy - 1));
        main_form->Zoomplus->trigger();
        EXPECT_EQ(form->GetZoom(), 1.0f);
    }
    {
        // The budget is exactly enough, so the step goes through: a copy that fills the budget
        // completely is allowed.
        const ScopedResourcePolicy enough(testing_support::BudgetOf(held + next_copy));
        main_form->Zoomplus->trigger();
        EXPECT_FLOAT_EQ(form->GetZoom(), 1.2f);
    }
    // No message box was shown, not even for the refused step.
    EXPECT_TRUE(ui->boxes.empty()) << (ui->boxes.empty() ? QString() : ui->boxes[0].text).toStdString();

    // At 1/1.2 a picture 1 pixel high would be under one pixel, so Zoomminus leaves the zoom at
    // 1.0 and the view at 5 x 1.
    TImageForm* thin = WindowWith(Magick::Image(Magick::Geometry(5, 1), Magick::Color("red")));
    main_form->Zoomminus->trigger();
    EXPECT_EQ(thin->GetZoom(), 1.0f);
    EXPECT_EQ(thin->ViewBitmap().size(), QSize(5, 1));
}

TEST_F(ImageWindow, ViewShowsTheOutlineOverTheZoomedPictureInEightBitColours)
{
    // A 16-bit colour: red 255, green 128, blue 1 on the screen.
    TImageForm* form = WindowWith(Magick::Image(Magick::Geometry(50, 50), Magick::Color(65535, 128 * 257, 257)));
    // Only the border pixels of this 10 x 10 box show yellow in the view; the inside keeps the
    // picture colour.
    Select(*form, 20, 20, 29, 29);
    const QImage& view = form->ViewBitmap();
    ASSERT_EQ(view.size(), QSize(50, 50));
    EXPECT_EQ(view.format(), QImage::Format_RGB32);
    // 16-bit channels are shown divided by 257: 65535 gives 255, 128 * 257 gives 128, 257 gives 1.
    const QRgb picture = qRgb(255, 128, 1), yellow = qRgb(255, 255, 0);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            const bool ring = x >= 20 && x <= 29 && y >= 20 && y <= 29 &&
                              (x == 20 || x == 29 || y == 20 || y == 29);
            ASSERT_EQ(view.pixel(x, y), ring ? yellow : picture) << x << "," << y;
        }
    // What the panel paints is that bitmap.
    const QImage painted = form->PictureControl()->grab().toImage();
    EXPECT_EQ(painted.pixel(20, 20), yellow);
    EXPECT_EQ(painted.pixel(24, 24), picture);
    // The picture itself carries no outline.
    EXPECT_EQ(form->image.pixelColor(20, 20), Magick::Color(65535, 128 * 257, 257));

    // Clearing the selection clears the outline and the share.
    form->ClearSelection();
    // Pixel (20, 20) was on the ring and now shows the picture colour.
    EXPECT_EQ(form->ViewBitmap().pixel(20, 20), picture);
    EXPECT_FALSE(form->HasSelection());
}

TEST_F(ImageWindow, SelectionBoundsAreInclusive)
{
    TImageForm* form = WindowWith(Magick::Image(Magick::Geometry(40, 30), Magick::Color("red")));
    int l, t, r, b;
    form->SelectionBounds(l, t, r, b);
    // With nothing selected the bounds come back as width, height, 0, 0, so left is past right and
    // top past bottom.
    EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{40, 30, 0, 0}));
    Select(*form, 10, 20, 19, 29);
    form->SelectionBounds(l, t, r, b);
    // The bounds are inclusive: right 19 and bottom 29 are the last marked pixels.
    EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{10, 20, 19, 29}));
    EXPECT_TRUE(form->HasSelection());
}

TEST_F(ImageWindow, ResampleToGivesExactlyThatSizeToPictureAndMask)
{
    Magick::Image picture(Magick::Geometry(100, 100), Magick::Color("red"));
    TImageForm* form = WindowWith(picture);
    // The modified mark is cleared first, so the checks below show that ResampleTo itself sets it
    // and enables Save.
    form->SetModified(false);
    // 100 x 100 becomes 7 x 3: the aspect ratio is not kept, and the mask follows the picture.
    form->ResampleTo(7, 3);
    EXPECT_EQ(form->image.columns(), 7u);
    EXPECT_EQ(form->image.rows(), 3u);
    EXPECT_EQ(form->mask.columns(), 7u);
    EXPECT_EQ(form->mask.rows(), 3u);
    EXPECT_TRUE(form->IsModified());
    EXPECT_TRUE(main_form->FileSave->isEnabled());
    EXPECT_EQ(form->ViewBitmap().size(), QSize(7, 3));
}

TEST_F(ImageWindow, ActivationSetsSaveFromTheWindowsOwnModifiedMark)
{
    Magick::Image picture(Magick::Geometry(8, 8), Magick::Color("red"));
    TImageForm* changed = WindowWith(picture);
    changed->SetModified(true);
    TImageForm* saved = WindowWith(picture);
    saved->SetModified(false);
    // Marking a window sets Save as well: only the activations below decide.
    struct Step { TImageForm* activated; bool save; };
    // The steps alternate twice, so each window is activated right after the other. Save must come
    // from the window being activated, not from the last one marked.
    for (const Step& step : {Step{changed, true}, Step{saved, false}, Step{changed, true}, Step{saved, false}}) {
        main_form->MdiArea()->setActiveSubWindow(step.activated);
        ProcessEvents();
        ASSERT_EQ(main_form->ActiveImageForm(), step.activated);
        EXPECT_EQ(main_form->FileSave->isEnabled(), step.save) << (step.activated == changed ? "changed" : "saved");
        // Save As is there for every image window.
        EXPECT_TRUE(main_form->SaveAs->isEnabled());
    }
}

TEST_F(ImageWindow, GreyMapIsReadAsEightBitGreyAndMarksTheWindowModified)
{
    TImageForm* form = NewWindow();
    form->SetTitle("map"); // as its creators do, before the map comes
    // Six bytes read row by row for 3 x 2: row 0 is 0, 64, 128 and row 1 is 255, 1, 2.
    const unsigned char map[] = {0, 64, 128, 255, 1, 2};
    ASSERT_TRUE(form->LoadGreyMap(map, 3, 2));
    EXPECT_EQ(form->windowTitle(), "map 8BPP Zoom: 100% Selected: 0%");
    EXPECT_EQ(form->image.columns(), 3u);
    EXPECT_EQ(form->image.rows(), 2u);
    EXPECT_EQ(form->image.depth(), 8u);
    // An 8-bit grey value reads back scaled by 257, so 64 gives 16448.
    EXPECT_EQ(form->image.pixelColor(1, 0).redQuantum(), 64 * 257);
    EXPECT_EQ(form->image.pixelColor(0, 1).redQuantum(), 255 * 257);
    EXPECT_TRUE(form->IsModified());
    EXPECT_TRUE(form->PictureEnabled());
    // Pixel (2, 0) is the byte 128, shown as grey 128.
    EXPECT_EQ(form->ViewBitmap().pixel(2, 0), qRgb(128, 128, 128));
    EXPECT_FALSE(form->HasSelection());
    EXPECT_TRUE(ui->boxes.empty()) << (ui->boxes.empty() ? QString() : ui->boxes[0].text).toStdString();
}

TEST_F(ImageWindow, GreyMapThatCannotBeReadDiscardsTheWindowWithoutAPrompt)
{
    const unsigned char map[] = {1, 2, 3, 4};
    struct Case { const unsigned char* bytes; int width, height; };
    // The bytes are null, or the width is zero, the height is zero or the width is negative; each
    // case must fail.
    for (const Case c : {Case{nullptr, 2, 2}, Case{map, 0, 2}, Case{map, 2, 0}, Case{map, -2, 2}}) {
        ui->boxes.clear();
        // A QPointer lets the test see that the window is gone without reading a dangling pointer.
        QPointer<TImageForm> form = NewWindow();
        EXPECT_FALSE(form->LoadGreyMap(c.bytes, c.width, c.height)) << c.width << "x" << c.height;
        // Events are processed before the check, since the window may be removed only when they
        // run.
        ProcessEvents();
        EXPECT_TRUE(form.isNull()) << c.width << "x" << c.height;
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_EQ(ui->boxes[0].caption, "Error");
        EXPECT_EQ(ui->boxes[0].text, "Fail reading map.");
    }
    // After all four cases no window is left, and the zoom command is disabled with no image
    // window present.
    EXPECT_TRUE(main_form->MdiArea()->subWindowList().isEmpty());
    EXPECT_FALSE(main_form->Zoomplus->isEnabled());
}

TEST_F(ImageWindow, APictureOnePixelHighShowsAndRedrawsWithItsSelection)
{
    TImageForm* form = WindowWith(Magick::Image(Magick::Geometry(9999, 1), Magick::Color("red")));
    // The picture is one pixel high, so every selected pixel lies on the outline.
    Select(*form, 100, 0, 199, 0);
    main_form->Zoomplus->trigger();
    main_form->Zoomminus->trigger();
    EXPECT_TRUE(ui->boxes.empty()) << (ui->boxes.empty() ? QString() : ui->boxes[0].text).toStdString();
    EXPECT_EQ(form->ViewBitmap().size(), QSize(9999, 1));
    // Pixel 150 lies inside 100..199 and stays yellow after zooming up and back down.
    EXPECT_EQ(form->ViewBitmap().pixel(150, 0), qRgb(255, 255, 0));
    // Pixel 99 is just left of the selection and keeps the picture colour.
    EXPECT_EQ(form->ViewBitmap().pixel(99, 0), qRgb(255, 0, 0));
}

TEST_F(ImageWindow, SmallPicturesSitInTheMiddleAndLargeOnesAtTheTopLeft)
{
    TImageForm* small = WindowWith(Magick::Image(Magick::Geometry(10, 10), Magick::Color("red")));
    small->resize(300, 200);
    ProcessEvents();
    // ScrollBoxResize is called after the resize so the placement is worked out for the new
    // viewport.
    small->ScrollBoxResize();
    const QSize view = small->findChild<QScrollArea*>("ScrollBox")->viewport()->size();
    // A picture smaller than the viewport is centred using integer halves of the spare width and
    // height.
    EXPECT_EQ(small->PictureControl()->pos(), QPoint((view.width() - 10) / 2, (view.height() - 10) / 2));

    TImageForm* large = WindowWith(Magick::Image(Magick::Geometry(2000, 1500), Magick::Color("red")));
    large->resize(300, 200);
    ProcessEvents();
    large->ScrollBoxResize();
    // A picture larger than the viewport sits at (0, 0), so scrolling starts from its top left.
    EXPECT_EQ(large->PictureControl()->pos(), QPoint(0, 0));
}

TEST_F(ImageWindow, MouseReadoutIsOneBasedAndDropsMovesWithinOnePicturePixel)
{
    TImageForm* form = WindowWith(Magick::Image(Magick::Geometry(40, 30), Magick::Color("red")));
    QWidget* control = form->PictureControl();
    // A new window starts the repeat filter at (0, 0).
    main_form->SetReadout("before");
    // (0, 0) matches the starting position, so the readout is left alone.
    MoveMouse(control, 0, 0);
    EXPECT_EQ(main_form->Readout(), "before");
    MoveMouse(control, 5, 7);
    // At zoom 1, control point (5, 7) is picture pixel (5, 7), shown one-based as X: 6 Y: 8.
    EXPECT_EQ(main_form->Readout(), "X: 6 Y: 8");
    MoveMouse(control, 0, 0);
    EXPECT_EQ(main_form->Readout(), "X: 1 Y: 1");
    EXPECT_EQ(form->status_text, "X: 1 Y: 1");

    form->SetZoom(2.0f);
    // At zoom 2 the point maps down by truncation: 11 / 2 = 5.5 gives 5, and 15 / 2 = 7.5 gives 7.
    MoveMouse(control, 11, 15); // picture pixel (5, 7)
    EXPECT_EQ(main_form->Readout(), "X: 6 Y: 8");
    main_form->SetReadout("kept");
    MoveMouse(control, 10, 14); // the same picture pixel
    EXPECT_EQ(main_form->Readout(), "kept");
    // cur_x and cur_y hold the zero-based picture pixel of the last move that was taken.
    EXPECT_EQ(form->cur_x, 5);
    EXPECT_EQ(form->cur_y, 7);

    // Over the selection the cursor offers to move it, unless Alt is held.
    Select(*form, 0, 0, 9, 9);
    MoveMouse(control, 2, 2);
    // At zoom 2, (2, 2) is picture pixel (1, 1), inside the 0..9 selection.
    EXPECT_EQ(control->cursor().shape(), Qt::SizeAllCursor);
    MoveMouse(control, 4, 4, Qt::AltModifier);
    // (4, 4) is picture pixel (2, 2), also inside the selection, but Alt turns the cursor back to
    // a cross.
    EXPECT_EQ(control->cursor().shape(), Qt::CrossCursor);
    MoveMouse(control, 40, 40);
    // (40, 40) is picture pixel (20, 20), outside the selection.
    EXPECT_EQ(control->cursor().shape(), Qt::CrossCursor);
}

// Before it has a picture a window takes its designed size: 340 wide, 339 high.
TEST_F(ImageWindow, AWindowWithoutAPictureOpensAtItsDesignedSize)
{
    // The main window is enlarged so the workspace has room for 340 x 339; the asserts below guard
    // that the new window is not shrunk to fit.
    main_form->resize(1000, 800);
    ProcessEvents();
    const QSize workspace = main_form->MdiArea()->viewport()->size();
    ASSERT_GE(workspace.width(), 340);
    ASSERT_GE(workspace.height(), 340);
    TImageForm* form = NewWindow();
    EXPECT_EQ(form->width(), 340);
    EXPECT_EQ(form->height(), 339);
    EXPECT_EQ(form->sizeHint(), QSize(340, 339));
}

TEST_F(ImageWindow, AnEmptyWindowTakesNoMouseInput)
{
    // The window has no picture, so moves over its control must not change the readout.
    TImageForm* form = NewWindow();
    main_form->SetReadout("none");
    MoveMouse(form->PictureControl(), 5, 5);
    EXPECT_EQ(main_form->Readout(), "none");
}
