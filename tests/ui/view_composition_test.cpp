// The composed view of an image window, pixel for pixel: after every
// selection tool (replace, add, subtract), a move, Invert and Undo, at zooms
// below, at and above 100 %, on odd sizes and at the picture's edges, it is
// the picture zoomed by the library with the selection's outline over it,
// built here step by step with the library alone.
#include "support/AppFixture.h"
#include "support/RandomPicture.h"

#include "workspace/ImageForm.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cmath>
#include <list>
#include <string>
#include <vector>

using testing_support::AppFixture;

namespace {

// The zoomed size: each side times the zoom, rounded down, at least 1.
Magick::Geometry ZoomedSize(const Magick::Image& picture, float zoom)
{
    const auto side = [zoom](std::size_t n) {
        const long double product = std::floor(static_cast<long double>(n) * static_cast<long double>(zoom));
        return static_cast<unsigned>(product < 1 ? 1 : product);
    };
    return Magick::Geometry(side(picture.columns()), side(picture.rows()));
}

// What the window must show: the picture scaled (area averaging) to the
// zoomed size, and over it, shifted by (dx, dy), the selection's outline:
// the edge-filtered zoomed mask with a frame three pixels in from the right
// and bottom, kept only where it is not black and the zoomed mask is not
// black, in the zoomed mask's colour.
// With `whole_view`, a transparent layer goes over the whole zoomed picture
// first, so that a wholly transparent pixel that a shifted outline leaves
// uncovered is composed black too, as everywhere else, instead of keeping
// the colour stored under it.
QImage ReferenceView(const Magick::Image& picture, const Magick::Image& mask, float zoom, int dx = 0, int dy = 0,
                     bool whole_view = false)
{
    const Magick::Geometry size = ZoomedSize(picture, zoom);
    Magick::Image view = picture;
    view.scale(size);
    if (view.colorSpace() != Magick::RGBColorspace) view.colorSpace(Magick::RGBColorspace);
    if (whole_view) {
        Magick::Image layer(Magick::Geometry(view.columns(), view.rows()), Magick::Color(0, 0, 0, MaxRGB));
        layer.matte(true);
        view.composite(layer, 0, 0, Magick::AtopCompositeOp);
    }

    Magick::Image outline = mask;
    outline.scale(size);
    outline.strokeWidth(1.0);
    outline.strokeColor(mask.fillColor());
    if (outline.columns() >= 3 && outline.rows() >= 3) {
        const double w3 = static_cast<double>(outline.columns()) - 3, h3 = static_cast<double>(outline.rows()) - 3;
        outline.edge(1.0);
        std::list<Magick::Drawable> frame{Magick::DrawableLine(0, 0, w3, 0), Magick::DrawableLine(w3, 0, w3, h3),
                                          Magick::DrawableLine(w3, h3, 0, h3), Magick::DrawableLine(0, h3, 0, 0)};
        outline.draw(frame);
    }
    Magick::Image zoomed_mask = mask;
    zoomed_mask.scale(size);
    outline.transparent(Magick::Color("black"));
    outline.composite(zoomed_mask, 0, 0, Magick::InCompositeOp);
    outline.transparent(Magick::Color("black"));
    view.composite(outline, dx, dy, Magick::AtopCompositeOp);

    view.matte(false);
    QImage bitmap(static_cast<int>(view.columns()), static_cast<int>(view.rows()), QImage::Format_RGB32);
    view.write(0, 0, view.columns(), view.rows(), "BGRA", Magick::CharPixel, bitmap.bits());
    return bitmap;
}

// The first differing pixel, for the failure message.
std::string FirstDifference(const QImage& shown, const QImage& expected)
{
    if (shown.size() != expected.size())
        return "size " + std::to_string(shown.width()) + "x" + std::to_string(shown.height()) + " instead of " +
               std::to_string(expected.width()) + "x" + std::to_string(expected.height());
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != expected.pixel(x, y))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       QString::number(shown.pixel(x, y), 16).toStdString() + " instead of " +
                       QString::number(expected.pixel(x, y), 16).toStdString();
    return {};
}

void SendMouse(QWidget* control, QEvent::Type type, int x, int y, Qt::KeyboardModifiers keys)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, QPointF(x, y), control->mapToGlobal(QPointF(x, y)), Qt::LeftButton, held, keys);
    QApplication::sendEvent(control, &event);
}

// A drag in control pixels, as a user makes it.
struct Drag {
    int x0, y0, x1, y1;
    Qt::KeyboardModifiers keys = Qt::NoModifier;
};

class ViewComposition : public AppFixture {
protected:
    TImageForm* Window(const Magick::Image& picture, float zoom)
    {
        auto* form = new TImageForm();
        main_form->AddChild(form);
        form->image = picture;
        form->ResetSelectionMask();
        form->SetTitle("view.tif");
        form->RefreshAll();
        if (zoom != 1.0f) form->SetZoom(zoom);
        ProcessEvents();
        return form;
    }

    void DragOn(TImageForm* form, const Drag& d)
    {
        QWidget* control = form->PictureControl();
        SendMouse(control, QEvent::MouseButtonPress, d.x0, d.y0, d.keys);
        SendMouse(control, QEvent::MouseMove, (d.x0 + d.x1) / 2 + 1, (d.y0 + d.y1) / 2 + 1, d.keys);
        SendMouse(control, QEvent::MouseMove, d.x1, d.y1, d.keys);
        SendMouse(control, QEvent::MouseButtonRelease, d.x1, d.y1, d.keys);
    }

    void ExpectReferenceView(TImageForm* form, const std::string& what, int dx = 0, int dy = 0,
                             bool whole_view = false)
    {
        const std::string difference = FirstDifference(
            form->ViewBitmap(), ReferenceView(form->image, form->mask, form->GetZoom(), dx, dy, whole_view));
        EXPECT_TRUE(difference.empty()) << what << ": " << difference;
    }

    QAction* Tool(int tool) const
    {
        return tool == 0 ? main_form->MaskLine : tool == 2 ? main_form->MaskEllipse : main_form->MaskRectangle;
    }
};

struct Size {
    unsigned columns, rows;
};

} // namespace

// Every tool, replacing, adding and subtracting, with shapes inside, across
// and past the picture's edges, then undone one entry at a time.
TEST_F(ViewComposition, EveryToolAtEveryZoomShowsTheReferenceViewAndUndoesToIt)
{
    struct View {
        Size size;
        float zoom;
    };
    const View views[] = {{{37, 23}, 0.6944444f}, {{37, 23}, 1.0f}, {{37, 23}, 1.44f}, {{37, 23}, 2.0736f},
                          {{64, 41}, 0.8333333f}};
    const char* tool_names[] = {"line", "rectangle", "ellipse"};
    for (const auto& [size, zoom] : views) {
        const Magick::Image picture = testing_support::RandomBytesPicture(size.columns, size.rows, 31);
        {
            for (int tool = 0; tool < 3; ++tool) {
                TImageForm* form = Window(picture, zoom);
                Tool(tool)->trigger();
                const int w = form->ViewBitmap().width(), h = form->ViewBitmap().height();
                // Inside; added across the top left corner; subtracted through
                // the middle; added past the right and bottom edges; a
                // one-pixel drag leaving the first row and column.
                const Drag drags[] = {
                    {w / 5, h / 4, w / 2 + 1, h / 2 + 2},
                    {w / 3, h / 3, 0, 0, Qt::ShiftModifier},
                    {w / 6, h / 2, w - w / 4, h / 2 + 3, Qt::ControlModifier},
                    {w / 2 + 2, h / 2 + 1, w + 7, h + 5, Qt::ShiftModifier},
                    {0, 0, -1, -1, Qt::ShiftModifier},
                    {w - 1, 1, w - 3, h - 1, Qt::ShiftModifier},
                };
                int step = 0;
                for (const Drag& d : drags) {
                    DragOn(form, d);
                    ExpectReferenceView(form, std::string(tool_names[tool]) + " drag " + std::to_string(step++) +
                                                  " at zoom " + std::to_string(zoom) + " on " +
                                                  std::to_string(size.columns) + "x" + std::to_string(size.rows));
                }
                while (form->undo_count > 0) {
                    form->UndoStep(3, QString());
                    ExpectReferenceView(form, std::string(tool_names[tool]) + " undo, " +
                                                  std::to_string(form->undo_count) + " entries left, at zoom " +
                                                  std::to_string(zoom));
                }
                form->Discard();
                ProcessEvents();
            }
        }
    }
}

// Selections that reach every border, a whole selected mask and Invert;
// tiny pictures where the zoomed view is under three pixels a side.
TEST_F(ViewComposition, BorderSelectionsInvertAndTinyViewsShowTheReferenceView)
{
    const Size sizes[] = {{1, 1}, {2, 5}, {3, 3}, {4, 7}, {9, 2}, {31, 17}};
    const float zooms[] = {0.5f, 1.0f, 1.2f, 3.0f};
    for (const Size& size : sizes) {
        const Magick::Image picture = testing_support::RandomBytesPicture(size.columns, size.rows, 7);
        for (const float zoom : zooms) {
            TImageForm* form = Window(picture, zoom);
            const std::string where =
                std::to_string(size.columns) + "x" + std::to_string(size.rows) + " at zoom " + std::to_string(zoom);
            ExpectReferenceView(form, "nothing selected, " + where);
            const int w = form->ViewBitmap().width(), h = form->ViewBitmap().height();
            DragOn(form, {w / 2, h / 2, w + 3, h + 3});
            ExpectReferenceView(form, "to the bottom right corner, " + where);
            main_form->InvertSelection->trigger();
            ExpectReferenceView(form, "inverted, " + where);
            DragOn(form, {-2, -2, w + 2, h + 2});
            ExpectReferenceView(form, "everything, " + where);
            main_form->InvertSelection->trigger();
            ExpectReferenceView(form, "nothing after invert, " + where);
            while (form->undo_count > 0) {
                form->UndoStep(3, QString());
                ExpectReferenceView(form, "undo, " + std::to_string(form->undo_count) + " left, " + where);
            }
            form->Discard();
            ProcessEvents();
        }
    }
}

// While a selection is dragged the outline follows the mouse in control
// pixels; at the release the moved mask is shown.
TEST_F(ViewComposition, AMovedSelectionShowsTheShiftedOutlineThenTheMovedMask)
{
    const Magick::Image picture = testing_support::RandomBytesPicture(45, 29, 3);
    for (const float zoom : {0.8333333f, 1.0f, 1.728f}) {
        TImageForm* form = Window(picture, zoom);
        const int w = form->ViewBitmap().width(), h = form->ViewBitmap().height();
        main_form->MaskEllipse->trigger();
        DragOn(form, {w / 4, h / 4, w / 2, h / 2});
        main_form->MaskRectangle->trigger();
        DragOn(form, {w / 2, h / 2, w - 2, h - 1, Qt::ShiftModifier});
        const std::string where = " at zoom " + std::to_string(zoom);
        ExpectReferenceView(form, "before the move" + where);
        // A press on a selected pixel, then moves toward the top left and past the right.
        const int px = w * 3 / 4, py = h * 3 / 4;
        QWidget* control = form->PictureControl();
        SendMouse(control, QEvent::MouseButtonPress, px, py, Qt::NoModifier);
        ASSERT_TRUE(form->moving_selection) << where;
        for (const auto& [mx, my] : {std::pair{px - 9, py - 7}, std::pair{px + 13, py + 2}}) {
            SendMouse(control, QEvent::MouseMove, mx, my, Qt::NoModifier);
            ExpectReferenceView(form, "dragging to " + std::to_string(mx) + "," + std::to_string(my) + where,
                                form->current_screen_x - form->anchor_screen_x,
                                form->current_screen_y - form->anchor_screen_y);
        }
        SendMouse(control, QEvent::MouseButtonRelease, px + 13, py + 2, Qt::NoModifier);
        ExpectReferenceView(form, "after the move" + where);
        form->UndoStep(3, QString());
        ExpectReferenceView(form, "move undone" + where);
        form->Discard();
        ProcessEvents();
    }
}

// Pictures with transparency and of 16-bit depth show as the library
// composes them too.
TEST_F(ViewComposition, TransparentAndDeepPicturesShowTheReferenceView)
{
    Magick::Image transparent = testing_support::RandomBytesPicture(33, 21, 11);
    transparent.matte(true);
    transparent.opacity(20000);
    Magick::Image deep(Magick::Geometry(27, 19), Magick::Color(12345, 54321, 777));
    deep.draw(Magick::DrawableCircle(13, 9, 20, 9));
    for (const Magick::Image& picture : {transparent, deep}) {
        for (const float zoom : {0.6944444f, 1.0f, 1.44f}) {
            TImageForm* form = Window(picture, zoom);
            const int w = form->ViewBitmap().width(), h = form->ViewBitmap().height();
            main_form->MaskEllipse->trigger();
            DragOn(form, {1, 1, w - 3, h - 2});
            ExpectReferenceView(form, "ellipse at zoom " + std::to_string(zoom));
            form->UndoStep(3, QString());
            ExpectReferenceView(form, "undone at zoom " + std::to_string(zoom));
            form->Discard();
            ProcessEvents();
        }
    }
}

// An opened picture and a grey map show as the library composes them before
// anything is selected, and the first selection is drawn over that view.
TEST_F(ViewComposition, OpenedPicturesAndGreyMapsShowTheReferenceView)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("opened.tif");
    Magick::Image written = testing_support::RandomBytesPicture(41, 27, 5);
    written.depth(8);
    written.write(path.toStdString());
    auto* opened = new TImageForm();
    main_form->AddChild(opened);
    opened->OpenFile(path);
    ProcessEvents();
    ASSERT_EQ(opened->image.columns(), 41u);
    ExpectReferenceView(opened, "opened");
    main_form->MaskRectangle->trigger();
    DragOn(opened, {3, 4, 30, 20});
    ExpectReferenceView(opened, "opened, then selected");

    std::vector<unsigned char> grey(23 * 13);
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<unsigned char>(i * 11);
    auto* map = new TImageForm();
    main_form->AddChild(map);
    ASSERT_TRUE(map->LoadGreyMap(grey.data(), 23, 13));
    ProcessEvents();
    ExpectReferenceView(map, "grey map");
    DragOn(map, {2, 2, 15, 9});
    ExpectReferenceView(map, "grey map, then selected");
}

// A picture whose right half is wholly transparent with white stored under
// it, as a PNG from a paint program often is, with wholly transparent pixels
// scattered over the left half and pixels a step short of that beside them:
// at every zoom, with and without a selection and while one is dragged, the
// library's composition shows the wholly transparent pixels black (under the
// outline too) and the others in their colour.
TEST_F(ViewComposition, WhollyTransparentPixelsShowBlackAtEveryZoomAsTheLibraryComposesThem)
{
    const unsigned columns = 38, rows = 25;
    std::vector<unsigned char> rgba(static_cast<std::size_t>(columns) * rows * 4);
    std::uint32_t state = 19;
    for (unsigned char& byte : rgba) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(state >> 24);
    }
    for (unsigned y = 0; y < rows; ++y)
        for (unsigned x = 0; x < columns; ++x) {
            unsigned char* p = &rgba[(static_cast<std::size_t>(y) * columns + x) * 4];
            if (x >= columns / 2) {
                p[0] = p[1] = p[2] = 255;
                p[3] = 0;
            } else if ((x + 2 * y) % 5 == 0) {
                p[3] = 0;
            } else {
                p[3] = 255;
            }
        }
    Magick::Image picture(columns, rows, "RGBA", Magick::CharPixel, rgba.data());
    {
        picture.modifyImage();
        Magick::Pixels view(picture);
        Magick::PixelPacket* p = view.get(0, 0, columns, rows);
        for (unsigned y = 0; y < rows; ++y)
            for (unsigned x = 0; x < columns / 2; ++x)
                if ((x + 2 * y) % 5 == 1) p[y * columns + x].opacity = MaxRGB - 1;
        view.sync();
    }
    for (const float zoom : {0.6944444f, 1.0f, 1.44f, 2.0736f}) {
        const std::string where = " at zoom " + std::to_string(zoom);
        TImageForm* form = Window(picture, zoom);
        ExpectReferenceView(form, "nothing selected" + where);
        // The white under the right half never shows.
        const QImage& shown = form->ViewBitmap();
        EXPECT_EQ(shown.pixel(shown.width() - 1, shown.height() / 2), 0xFF000000u) << where;
        const int w = shown.width(), h = shown.height();
        main_form->MaskEllipse->trigger();
        DragOn(form, {w / 6, h / 6, w - w / 6, h - h / 6});
        ExpectReferenceView(form, "ellipse across both halves" + where);
        main_form->MaskRectangle->trigger();
        DragOn(form, {w / 2 - 3, -2, w + 2, h / 3, Qt::ShiftModifier});
        ExpectReferenceView(form, "rectangle to the right border" + where);
        // A drag of the selection across the boundary, then its release.
        const int px = w / 2, py = h / 2;
        QWidget* control = form->PictureControl();
        SendMouse(control, QEvent::MouseButtonPress, px, py, Qt::NoModifier);
        ASSERT_TRUE(form->moving_selection) << where;
        for (const auto& [mx, my] : {std::pair{px - 7, py + 3}, std::pair{px + 9, py - 2}}) {
            SendMouse(control, QEvent::MouseMove, mx, my, Qt::NoModifier);
            ExpectReferenceView(form, "dragged to " + std::to_string(mx) + "," + std::to_string(my) + where,
                                form->current_screen_x - form->anchor_screen_x,
                                form->current_screen_y - form->anchor_screen_y, true);
        }
        SendMouse(control, QEvent::MouseButtonRelease, px + 9, py - 2, Qt::NoModifier);
        ExpectReferenceView(form, "after the move" + where);
        main_form->InvertSelection->trigger();
        ExpectReferenceView(form, "inverted" + where);
        while (form->undo_count > 0) {
            form->UndoStep(3, QString());
            ExpectReferenceView(form, "undo, " + std::to_string(form->undo_count) + " left" + where);
        }
        form->Discard();
        ProcessEvents();
    }
}
