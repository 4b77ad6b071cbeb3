#include "workspace/ImageForm.h"

#include "app/MainForm.h"
#include "platform/Environment.h"
#include "platform/Guard.h"
#include "platform/Messages.h"
#include "platform/Ui.h"
#include "workspace/core/ImageDocument.h"
#include "workspace/core/MemoryBudget.h"
#include "workspace/core/PictureFile.h"
#include "workspace/core/PictureFormats.h"
#include "workspace/core/ResourcePolicy.h"
#include "workspace/core/ScreenView.h"
#include "workspace/core/SelectionShapes.h"
#include "workspace/core/UndoRing.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>

namespace {

// The black panel that shows the composed view. It paints every pixel
// itself and never erases first, so redraws do not flicker.
class TImagePanel final : public QWidget {
public:
    explicit TImagePanel(TImageForm* form) : form_(form)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAutoFillBackground(false);
        setMouseTracking(true); // the read-out follows the mouse without a button
        setCursor(Qt::CrossCursor);
        setEnabled(false);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const QImage& bitmap = form_->ViewBitmap();
        const QRect shown = event->rect() & bitmap.rect();
        if (!shown.isEmpty()) painter.drawImage(shown.topLeft(), bitmap, shown);
        const QRegion rest = QRegion(event->rect()) - shown;
        for (const QRect& r : rest) painter.fillRect(r, Qt::black);
        PaintBand(painter);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        const QPoint at = ControlPoint(event);
        const Qt::MouseButton button = event->button();
        const Qt::KeyboardModifiers keys = event->modifiers();
        platform::Guarded([&] { form_->vclImageMouseDown(button, keys, at.x(), at.y()); });
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QPoint at = ControlPoint(event);
        const Qt::KeyboardModifiers keys = event->modifiers();
        platform::Guarded([&] { form_->vclImageMouseMove(keys, at.x(), at.y()); });
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const QPoint at = ControlPoint(event);
        const Qt::MouseButton button = event->button();
        const Qt::KeyboardModifiers keys = event->modifiers();
        platform::Guarded([&] { form_->vclImageMouseUp(button, keys, at.x(), at.y()); });
    }

private:
    static QPoint ControlPoint(const QMouseEvent* event)
    {
        const QPointF at = event->position();
        return {static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y()))};
    }

    // The rubber band in the not-xor look: the pixels under the black pen are
    // inverted, so the band shows on any picture.
    void PaintBand(QPainter& painter) const
    {
        const workspace::RubberBand band = form_->Band();
        if (!band.shown) return;
        painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        painter.setPen(QPen(Qt::black, 0));
        painter.setBrush(Qt::NoBrush);
        if (band.tool == workspace::kLineTool) {
            painter.drawLine(band.x0, band.y0, band.x1, band.y1);
            return;
        }
        const QRect box(QPoint(band.left, band.top), QPoint(band.right, band.bottom));
        // The outline of a box two pixels wide or high is all of it.
        if (box.width() < 3 || box.height() < 3) {
            painter.fillRect(box, Qt::black);
            return;
        }
        // A stroked shape reaches one pixel past its rectangle's width and height.
        const QRect stroked = box.adjusted(0, 0, -1, -1);
        if (band.tool == workspace::kEllipseTool) painter.drawEllipse(stroked);
        else painter.drawRect(stroked);
    }

private:
    TImageForm* form_;
};

bool IsImageAction(const QAction* action)
{
    return action->property("category").toString() == QLatin1String("Image") &&
           action->property("className").toString() == QLatin1String("TAction");
}

// The commands an active image window hands to the main window: every
// "Image" TAction, the three process commands and Save As.
void EnableImageCommands(bool on)
{
    for (QAction* action : MainForm->ActionList1)
        if (IsImageAction(action)) action->setEnabled(on);
    for (QAction* action : {MainForm->StereoHM, MainForm->StereoAnaglyph, MainForm->TextureAnalyzer, MainForm->SaveAs})
        action->setEnabled(on);
}

std::string FileName(const QString& path) { return QFile::encodeName(path).toStdString(); }

} // namespace

TImageForm::TImageForm(QWidget* parent) : platform::MdiChild(parent)
{
    // Windows free themselves when they close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Image"));

    ScrollBox = new QScrollArea;
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setWidgetResizable(false);
    // A small picture sits in the middle; a large one starts at the top left.
    ScrollBox->setAlignment(Qt::AlignCenter);
    Panel = new TImagePanel(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->resize(0, 0);
    ScrollBox->setWidget(Panel);
    Panel->setAutoFillBackground(false); // the scroll box turns it on
    setWidget(ScrollBox);

    zoom = 1.0f;
    drawing = false;
    SetModified(true);
    undo_capacity = kUndoCapacity;
    undo_count = 0;
    undo_top = -1;
}

TImageForm::~TImageForm() = default;

// ---- Filling the window ----

bool TImageForm::ReadOrDiscard(const std::function<std::string(std::uint64_t)>& read)
{
    std::string problem;
    try {
        problem = read(workspace::SharedMemoryBudget().Left());
    } catch (const std::bad_alloc&) {
        Discard();
        throw;
    }
    if (problem.empty()) return true;
    platform::ShowError(QStringLiteral("Fail opening file: ") + QString::fromLocal8Bit(problem.c_str()));
    Discard();
    return false;
}

void TImageForm::OpenFile(const QString& path)
{
    Magick::Image read;
    // Opened once without blocking, its format allowed, its bytes and its
    // window within what the windows' budget has left, the first frame
    // alone decoded.
    if (!ReadOrDiscard([&](std::uint64_t budget) {
            return workspace::ReadPictureFile(FileName(path), budget, read);
        }))
        return;
    image = read;
    file_path = path;
    SetModified(false);
    title = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    try {
        UpdateCaption();
        RebuildZoomedImage();
        RenderView(0, 0);
        ResetSelectionMask();
    } catch (const std::bad_alloc&) {
        // A window that cannot show its picture goes; the standard box says why.
        Discard();
        throw;
    }
    EnablePicture();
    resize(sizeHint()); // the picture + 40, within the workspace
    ScrollBoxResize();
}

bool TImageForm::NewImage(int width, int height)
{
    // The template is read with Open's checks; without one there is nothing
    // to show, so the window goes with one message saying why.
    const QString folder = MainForm ? MainForm->template_folder : platform::ProgramFolder();
    Magick::Image picture;
    if (!ReadOrDiscard([&](std::uint64_t budget) {
            return workspace::ReadTemplatePicture(FileName(folder), budget, picture);
        }))
        return false;
    title = QStringLiteral("New");
    UpdateCaption();
    image = picture;
    RebuildZoomedImage();
    RenderView(0, 0);
    ResetSelectionMask();
    EnablePicture();
    ResampleTo(width, height);
    resize(sizeHint()); // the picture + 40, within the workspace
    ScrollBoxResize();
    return true;
}

bool TImageForm::LoadGreyMap(const unsigned char* bytes, int width, int height)
{
    bool read_ok = false;
    // The library aborts the process on a null map instead of throwing.
    if (bytes && width > 0 && height > 0) {
        try {
            Magick::Image grey;
            grey.read(static_cast<unsigned int>(width), static_cast<unsigned int>(height), "I", Magick::CharPixel,
                      bytes);
            image = grey;
            read_ok = true;
        } catch (const Magick::Exception&) {
        }
    }
    if (!read_ok) {
        platform::ShowError(QStringLiteral("Fail reading map."));
        Discard();
        return false;
    }
    RebuildZoomedImage();
    RenderView(0, 0);
    ResetSelectionMask();
    SetModified(true);
    // The title came while the window was empty: its depth was not the map's.
    // The caption is right before the window takes its size for it.
    UpdateCaption();
    EnablePicture();
    return true;
}

void TImageForm::ResampleTo(int width, int height)
{
    if (width < 1 || height < 1) throw std::invalid_argument("The picture cannot be resampled to no pixels.");
    Magick::Geometry size(static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    size.aspect(true); // exactly that size, whatever the aspect ratio
    // Into copies first: at a limit the library's sample fails silently.
    Magick::Image picture = image;
    picture.sample(size);
    workspace::RequireReadablePixels(picture);
    Magick::Image resized_mask;
    if (mask.columns() > 0 && mask.rows() > 0) {
        resized_mask = mask;
        resized_mask.sample(size);
        workspace::RequireReadablePixels(resized_mask);
    }
    image = picture;
    if (resized_mask.columns() > 0) mask = resized_mask;
    else ResetSelectionMask();
    SetModified(true);
    RefreshAll();
}

// ---- The three virtual operations ----

void TImageForm::BuildSelectionOverlay()
{
    if (mask.columns() == 0 || mask.rows() == 0 || workspace::MaskAllBlack(mask)) {
        // Nothing shows: no outline at any zoom.
        overlay = Magick::Image();
        screen_outline = std::make_shared<const workspace::ScreenOutline>();
    } else {
        const workspace::ZoomBox box = workspace::ZoomedBox(image.columns(), image.rows(), zoom);
        const Magick::Geometry zoomed = workspace::ZoomGeometry(box);
        const workspace::ZoomBox size = workspace::ScaledSize(mask.columns(), mask.rows(), zoomed);
        // At its own size the mask is traced as it is; otherwise its scaled
        // rows are traced as they are made, without a picture of them.
        auto traced = std::make_shared<workspace::ScreenOutline>();
        const bool own_size = size.columns == mask.columns() && size.rows == mask.rows();
        if (own_size ? workspace::TraceOutline(mask, *traced)
                     : workspace::TraceScaledOutline(mask, size.columns, size.rows, *traced)) {
            // The outline lives in 8 bits; no picture of it is kept, nor a
            // second hold on the mask that would make its next change copy it.
            overlay = Magick::Image();
            screen_outline = std::move(traced);
        } else {
            workspace::BuildOutline(overlay, scratch, mask, zoomed);
            screen_outline.reset();
        }
    }
    UpdateBudgetShare();
    UpdateCaption();
}

void TImageForm::RenderView(int dx, int dy)
{
    if (!screen_outline) {
        // The library's outline (or the raw mask right after a reset): composed by the library.
        workspace::ComposeView(scratch, ZoomedPicture(), overlay, dx, dy);
        BlitToCanvas(scratch);
        bitmap_from_screen = false;
        drawn_outline.reset();
        under_outline.clear();
        Panel->update();
        return;
    }
    const std::size_t columns = view_size.columns, rows = view_size.rows;
    if (columns == 0 || rows == 0) {
        Panel->update();
        return;
    }
    if (screen_stale || !bitmap_from_screen) {
        QImage screen = MakeViewBitmap(columns, rows);
        auto* pixels = reinterpret_cast<std::uint32_t*>(screen.bits());
        // Scaled a row at a time straight into the bitmap; at the picture's
        // own size, or for a picture of inks, from the picture itself.
        workspace::ClearPixels clear;
        if (columns == image.columns() && rows == image.rows())
            workspace::ExportPictureForScreen(image, pixels, clear);
        else if (!workspace::ExportScaledForScreen(image, columns, rows, pixels, clear))
            workspace::ExportPictureForScreen(ZoomedPicture(), pixels, clear);
        view_bitmap = screen;
        view_clear = std::move(clear);
        screen_stale = false;
        bitmap_from_screen = true;
        drawn_outline.reset();
        under_outline.clear();
    }
    if (drawn_outline != screen_outline || drawn_dx != dx || drawn_dy != dy) {
        // Only the outline's pixels change: the old ones get the export's
        // pixels back, then the new ones go on.
        std::vector<std::uint32_t> covered(screen_outline->points.size());
        if (!view_bitmap.isDetached()) {
            QImage own = view_bitmap.copy(); // someone holds the bitmap as it was
            if (own.isNull()) throw std::bad_alloc();
            view_bitmap = own;
        }
        auto* bits = reinterpret_cast<std::uint32_t*>(view_bitmap.bits());
        const std::size_t stride = static_cast<std::size_t>(view_bitmap.bytesPerLine()) / 4;
        if (drawn_outline)
            workspace::RestoreUnderOutline(bits, columns, rows, stride, *drawn_outline, drawn_dx, drawn_dy,
                                           view_clear, under_outline.data());
        workspace::DrawOutline(bits, columns, rows, stride, *screen_outline, dx, dy, view_clear, covered.data());
        under_outline.swap(covered);
        drawn_outline = screen_outline;
        drawn_dx = dx;
        drawn_dy = dy;
    }
    Panel->update();
}

void TImageForm::ShowCursorPosition(int x, int y)
{
    status_text = QStringLiteral("X: ") + QString::number(x + 1) + QStringLiteral(" Y: ") + QString::number(y + 1);
    if (MainForm) MainForm->SetReadout(status_text);
}

// ---- Document ----

void TImageForm::SetTitle(const QString& text)
{
    title = text;
    UpdateCaption();
}

void TImageForm::SetModified(bool value)
{
    if (value == modified) return;
    modified = value;
    if (MainForm && MainForm->FileSave) MainForm->FileSave->setEnabled(value);
}

void TImageForm::SetZoom(float z)
{
    const float next = z > 0 ? z : 1.0f;
    // Nothing changes for a view the library could not hold.
    const workspace::ZoomBox next_size = ViewSizeAt(next);
    const float old_zoom = zoom;
    const Magick::Image old_display = display_image;
    const Magick::Image old_overlay = overlay;
    const Magick::Image old_zoomed_from = zoomed_from;
    const float old_zoomed_at = zoomed_at;
    const auto old_outline = screen_outline;
    const bool old_stale = screen_stale;
    const workspace::ZoomBox old_size = view_size;
    const QSize old_panel = Panel->size();
    try {
        zoom = next;
        display_image = Magick::Image();
        zoomed_from = image;
        zoomed_at = next;
        view_size = next_size;
        screen_stale = true;
        Panel->resize(static_cast<int>(view_size.columns), static_cast<int>(view_size.rows));
        BuildSelectionOverlay();
        RenderView(0, 0);
    } catch (...) {
        // The view still shows the old zoom (the screen bitmap changes last).
        zoom = old_zoom;
        display_image = old_display;
        overlay = old_overlay;
        zoomed_from = old_zoomed_from;
        zoomed_at = old_zoomed_at;
        view_size = old_size;
        screen_outline = old_outline;
        screen_stale = old_stale;
        Panel->resize(old_panel);
        UpdateCaption();
        // The new zoom's outline and size were counted when it was traced.
        UpdateBudgetShare();
        throw;
    }
    UpdateBudgetShare();
    ScrollBoxResize();
}

// ---- View ----

Magick::Image TImageForm::ZoomedCopy(float at_zoom) const
{
    if (image.columns() == 0 || image.rows() == 0) return Magick::Image();
    Magick::Image zoomed = image;
    zoomed.scale(workspace::ZoomGeometry(workspace::ZoomedBox(image.columns(), image.rows(), at_zoom)));
    workspace::RequireReadablePixels(zoomed);
    return zoomed;
}

workspace::ZoomBox TImageForm::ViewSizeAt(float at_zoom) const
{
    if (image.columns() == 0 || image.rows() == 0) return {};
    const Magick::Geometry box = workspace::ZoomGeometry(workspace::ZoomedBox(image.columns(), image.rows(), at_zoom));
    const workspace::ZoomBox size = workspace::ScaledSize(image.columns(), image.rows(), box);
    const workspace::ImagingLimits limits = workspace::CurrentImagingLimits();
    const auto over = [](std::uint64_t value, std::int64_t limit) {
        return limit >= 0 && value > static_cast<std::uint64_t>(limit);
    };
    if (over(size.columns, limits.width) || over(size.rows, limits.height) ||
        over(size.columns * size.rows, limits.pixels))
        throw std::bad_alloc();
    return size;
}

const Magick::Image& TImageForm::ZoomedPicture()
{
    if (display_image.columns() == 0 && image.columns() > 0 && image.rows() > 0) display_image = ZoomedCopy(zoom);
    return display_image;
}

void TImageForm::RebuildZoomedImage()
{
    // A refresh after a change of the mask alone finds the picture it was
    // zoomed from: the zoomed copy and its export stay.
    const bool unchanged = view_size.columns > 0 && zoomed_at == zoom && image.columns() > 0 &&
                           zoomed_from.constImage() == image.constImage();
    if (!unchanged) {
        const workspace::ZoomBox size = ViewSizeAt(zoom);
        display_image = Magick::Image();
        zoomed_from = image;
        zoomed_at = zoom;
        view_size = size;
        screen_stale = true;
    }
    Panel->resize(static_cast<int>(view_size.columns), static_cast<int>(view_size.rows));
    UpdateBudgetShare();
}

void TImageForm::UpdateBudgetShare()
{
    std::uint64_t bytes = 0;
    if (image.columns() > 0 && image.rows() > 0)
        bytes = workspace::WindowBytes(image.columns(), image.rows(), view_size.columns, view_size.rows);
    // Every snapshot the ring keeps, valid or not yet overwritten: once the
    // window's picture or mask has changed, each holds pixels of its own.
    for (const Magick::Image& snapshot : undo_images)
        bytes += workspace::PictureBytes(snapshot.columns(), snapshot.rows());
    // A box kept for a slot written since, until the next recording.
    for (std::size_t i = 0; i < undo_patches.size(); ++i)
        if (!undo_patches[i].Holds(undo_images[i])) bytes += undo_patches[i].Bytes();
    // The outline's pixels, and the one still drawn until the next render.
    if (screen_outline) bytes += screen_outline->Bytes();
    if (drawn_outline && drawn_outline != screen_outline) bytes += drawn_outline->Bytes();
    bytes += static_cast<std::uint64_t>(under_outline.capacity()) * sizeof(std::uint32_t);
    bytes += view_clear.Bytes();
    budget_share.Set(bytes);
}

void TImageForm::BlitToCanvas(Magick::Image& picture)
{
    if (picture.columns() == 0 || picture.rows() == 0) return;
    QImage bitmap = MakeViewBitmap(picture.columns(), picture.rows());
    workspace::ExportForScreen(picture, bitmap.bits());
    view_bitmap = bitmap;
}

QImage TImageForm::MakeViewBitmap(std::size_t columns, std::size_t rows)
{
    const int width = static_cast<int>(columns), height = static_cast<int>(rows);
    if (refuse_view_bitmap && refuse_view_bitmap(width, height)) throw std::bad_alloc();
    QImage bitmap(width, height, QImage::Format_RGB32);
    // Too large for memory: the last drawn view stays.
    if (bitmap.isNull() || bitmap.bytesPerLine() != bitmap.width() * 4) throw std::bad_alloc();
    return bitmap;
}

void TImageForm::UpdateCaption()
{
    int selected = 0;
    if (picture_enabled)
        selected = workspace::SelectedPercent(workspace::CountSelected(mask),
                                              static_cast<std::uint64_t>(mask.columns()) * mask.rows());
    setWindowTitle(title + QLatin1Char(' ') + QString::number(image.depth()) + QStringLiteral("BPP Zoom: ") +
                   QString::number(workspace::ZoomPercent(zoom)) + QStringLiteral("% Selected: ") +
                   QString::number(selected) + QLatin1Char('%'));
}

void TImageForm::RefreshAll()
{
    RebuildZoomedImage();
    BuildSelectionOverlay();
    RenderView(0, 0);
    EnablePicture();
    ScrollBoxResize();
}

void TImageForm::ScrollBoxResize()
{
    // The scroll box lays the panel out the same way whenever either changes
    // size; this places it at once.
    const QSize view = ScrollBox->viewport()->size();
    const QSize panel = Panel->size();
    const int left = panel.width() < view.width() ? (view.width() - panel.width()) / 2
                                                  : -ScrollBox->horizontalScrollBar()->value();
    const int top = panel.height() < view.height() ? (view.height() - panel.height()) / 2
                                                   : -ScrollBox->verticalScrollBar()->value();
    Panel->move(left, top);
}

void TImageForm::EnablePicture()
{
    const bool first = !picture_enabled;
    picture_enabled = true;
    Panel->setEnabled(true);
    // A window filled after it was shown (computed maps) takes its picture's size.
    if (first) resize(sizeHint());
}

QSize TImageForm::PreferredSize() const
{
    // The picture and 40 pixels each way, and wide enough for the whole
    // caption; an empty window its designed size.
    if (!picture_enabled) return {340, 339};
    const QSize picture = Panel->size() + QSize(40, 40);
    return {std::max(picture.width(), WidthShowingCaption()), picture.height()};
}

// ---- Mouse ----

namespace {

int PicturePoint(int control, float zoom) { return workspace::PictureCoordinate(control, zoom); }
int ScreenPoint(int picture, float zoom) { return static_cast<int>(std::trunc(picture * static_cast<double>(zoom))); }

// Alt subtracts, and so does Ctrl: window managers that move windows with
// Alt+drag never pass that press on.
bool SubtractKeys(Qt::KeyboardModifiers keys) { return keys.testAnyFlags(Qt::AltModifier | Qt::ControlModifier); }

QString ReplaceDescription(int tool)
{
    switch (tool) {
    case workspace::kLineTool: return QStringLiteral("line selection");
    case workspace::kEllipseTool: return QStringLiteral("ellipse selection");
    default: return QStringLiteral("rectangle selection");
    }
}

} // namespace

int TImageForm::BandTool() const { return MainForm ? MainForm->mask_tool : workspace::kRectangleTool; }

workspace::RubberBand TImageForm::Band() const
{
    if (!drawing || current_screen_x == kNoPoint) return {};
    // cur_x, cur_y hold the point the band was last moved to.
    return workspace::BandOf(BandTool(), {anchor_x, anchor_y, cur_x, cur_y}, zoom);
}

void TImageForm::vclImageMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int X, int Y)
{
    if (button != Qt::LeftButton) return;
    cur_x = PicturePoint(X, zoom);
    cur_y = PicturePoint(Y, zoom);
    anchor_screen_x = ScreenPoint(cur_x, zoom);
    anchor_screen_y = ScreenPoint(cur_y, zoom);
    current_screen_x = kNoPoint;
    anchor_x = cur_x;
    anchor_y = cur_y;
    end_x = kNoPoint;
    const bool subtract = SubtractKeys(shift);
    const bool add = shift.testFlag(Qt::ShiftModifier);
    if (workspace::PixelSelected(mask, cur_x, cur_y)) {
        if (subtract) {
            UndoStep(0, QStringLiteral("subtract selection"));
            drawing = true;
            subtract_mode = true;
        } else {
            // "move selection" is recorded at the release.
            moving_selection = true;
            drawing = false;
        }
        return;
    }
    moving_selection = false;
    if (subtract) {
        UndoStep(0, QStringLiteral("subtract selection"));
        if (add) UndoStep(0, QStringLiteral("add to selection"));
        subtract_mode = true;
    } else if (add) {
        UndoStep(0, QStringLiteral("add to selection"));
        subtract_mode = false;
    } else {
        // The entry keeps the old selection; only then does it go.
        UndoStep(0, ReplaceDescription(BandTool()));
        ClearSelection();
        subtract_mode = false;
    }
    drawing = true;
}

void TImageForm::vclImageMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int X, int Y)
{
    if (button != Qt::LeftButton) return;
    cur_x = PicturePoint(X, zoom);
    cur_y = PicturePoint(Y, zoom);
    if (drawing) {
        drawing = false;
        current_screen_x = ScreenPoint(cur_x, zoom);
        current_screen_y = ScreenPoint(cur_y, zoom);
        end_x = cur_x;
        end_y = cur_y;
        // The band goes on every release, a click included.
        Panel->update();
        // A click draws nothing; the entries of the press stay.
        if (end_x == anchor_x && end_y == anchor_y) return;
        const workspace::DragPoints covered = workspace::AdjustDrag({anchor_x, anchor_y, end_x, end_y});
        anchor_x = covered.anchor_x;
        anchor_y = covered.anchor_y;
        end_x = covered.end_x;
        end_y = covered.end_y;
        DrawSelectionShape();
    } else if (moving_selection) {
        // Left first, so that a failure below does not leave the window dragging.
        moving_selection = false;
        end_x = cur_x;
        end_y = cur_y;
        UndoStep(0, QStringLiteral("move selection"));
        // The outline is rebuilt right after, so it serves as the working picture.
        workspace::ShiftMask(mask, overlay, end_x - anchor_x, end_y - anchor_y);
        BuildSelectionOverlay();
        RenderView(0, 0);
    }
}

void TImageForm::DrawSelectionShape()
{
    // The band is state painted with the view: asking for a repaint draws it.
    Panel->update();
    if (drawing) return;
    const int tool = BandTool();
    const workspace::DragPoints points{anchor_x, anchor_y, end_x, end_y};
    NarrowMaskEntries([&] { return workspace::ShapeReach(tool, points, mask.columns(), mask.rows()); });
    workspace::CommitShape(mask, tool, points, subtract_mode);
    const bool one_point = end_x == anchor_x && end_y == anchor_y;
    if (tool == workspace::kLineTool && !one_point && MainForm) MainForm->line_length = workspace::LineLength(points);
    BuildSelectionOverlay();
    RenderView(0, 0);
}

void TImageForm::vclImageMouseMove(Qt::KeyboardModifiers shift, int X, int Y)
{
    cur_x = PicturePoint(X, zoom);
    cur_y = PicturePoint(Y, zoom);
    if (cur_x == last_x && cur_y == last_y) return;
    last_x = cur_x;
    last_y = cur_y;
    if (drawing) {
        current_screen_x = ScreenPoint(cur_x, zoom);
        current_screen_y = ScreenPoint(cur_y, zoom);
        DrawSelectionShape();
    }
    if (moving_selection) {
        current_screen_x = ScreenPoint(cur_x, zoom);
        current_screen_y = ScreenPoint(cur_y, zoom);
        // The outline as it stands, shifted; the mask changes at the release.
        RenderView(current_screen_x - anchor_screen_x, current_screen_y - anchor_screen_y);
    }
    const bool over_selection = workspace::PixelSelected(mask, cur_x, cur_y);
    Panel->setCursor(over_selection && !SubtractKeys(shift) ? Qt::SizeAllCursor : Qt::CrossCursor);
    ShowCursorPosition(cur_x, cur_y);
}

// ---- Selection ----

void TImageForm::NarrowMaskEntries(const std::function<workspace::SelectionRect()>& reach)
{
    if (!workspace::PatchableMask(mask)) return;
    std::optional<workspace::SelectionRect> box;
    const auto wanted = [&] {
        if (!box) box = reach();
        return *box;
    };
    bool changed = false;
    // Until the next entry every change must lie in the box the newest one
    // puts back: a change beyond it widens the box first.
    if (undo_count > 0 && undo_top >= 0) {
        const auto slot = static_cast<std::size_t>(undo_top);
        workspace::MaskPatch& newest = undo_patches[slot];
        if (undo_kinds[slot] == workspace::kUndoMask && newest.Holds(undo_images[slot]) && newest.inverted) {
            // An inversion's entry keeps no box: it becomes the whole mask as it was.
            Magick::Image before = mask;
            workspace::UndoInversion(before, newest);
            undo_images[slot] = before;
            newest = workspace::MaskPatch();
            changed = true;
        } else if (undo_kinds[slot] == workspace::kUndoMask && newest.Holds(undo_images[slot]) &&
                   !workspace::PatchCovers(newest, wanted())) {
            workspace::MaskPatch wider = workspace::WidenPatch(mask, newest, wanted());
            undo_images[slot] = wider.pixels;
            newest = std::move(wider);
            changed = true;
        }
    }
    std::optional<workspace::MaskPatch> patch;
    ForEachEntrySharingTheMask([&](std::size_t slot, bool) {
        // One box for all of them: they hold the same pixels.
        if (!patch) patch = workspace::TakePatch(mask, wanted());
        undo_images[slot] = patch->pixels;
        undo_patches[slot] = *patch;
        changed = true;
    });
    if (changed) UpdateBudgetShare();
}

void TImageForm::ForEachEntrySharingTheMask(const std::function<void(std::size_t, bool)>& visit)
{
    for (int i = 0; i < undo_count; ++i) {
        const auto slot = static_cast<std::size_t>((undo_top - i + 2 * undo_capacity) % undo_capacity);
        if (undo_kinds[slot] == workspace::kUndoMask && undo_images[slot].constImage() == mask.constImage())
            visit(slot, i == 0);
    }
}

bool TImageForm::InvertSelectionInPlace()
{
    if (!workspace::PatchableMask(mask)) return false;
    // The pixels inverting twice does not give back (an ellipse's blended
    // rim) are kept beside the entry; with more of them than a quarter of
    // the mask, a copy of the mask is the smaller entry.
    std::vector<workspace::OddPixel> odd;
    const std::size_t most = mask.columns() * mask.rows() / 4;
    // Older entries sharing the mask hold what undoing the inversion gives
    // back: they have nothing to put back. Both made before anything
    // changes; at a limit the command works on a copy and says why it fails.
    workspace::MaskPatch inversion, nothing;
    try {
        if (!workspace::FindOddPixels(mask, most, odd)) return false;
        inversion = workspace::InvertedEntry(mask, std::move(odd));
        nothing = workspace::TakePatch(mask, workspace::SelectionRect{1, 1, 0, 0});
    } catch (const std::exception&) {
        return false;
    }
    const UndoTrace trace = RecordUndo(workspace::kUndoMask, QStringLiteral("Invert selection"));
    ForEachEntrySharingTheMask([&](std::size_t slot, bool newest) {
        const workspace::MaskPatch& entry = newest ? inversion : nothing;
        undo_images[slot] = entry.pixels;
        undo_patches[slot] = entry;
    });
    try {
        workspace::InvertMaskInPlace(mask, *inversion.odd);
    } catch (const std::exception&) {
        // The mask is as it was, and the older entries still hold nothing
        // to put back for it.
        TakeBackUndo(trace);
        return false;
    }
    UpdateBudgetShare();
    RefreshAll();
    return true;
}

void TImageForm::ResetSelectionMask()
{
    workspace::ResetMask(mask, image);
    overlay = mask;
    screen_outline.reset();
}

void TImageForm::ClearSelection()
{
    if (mask.columns() > 0 && mask.rows() > 0) {
        NarrowMaskEntries([&] { return workspace::ErasedReach(mask); });
        // An overlay that is the mask itself (right after a reset) is made
        // anew below; erasing it would copy the mask.
        if (overlay.constImage() == mask.constImage()) overlay = Magick::Image();
        mask.erase();
    }
    if (overlay.columns() > 0 && overlay.rows() > 0) overlay.erase();
    BuildSelectionOverlay();
    RenderView(0, 0);
}

bool TImageForm::HasSelection() const { return workspace::MaskHasSelection(mask); }

void TImageForm::SelectionBounds(int& left, int& top, int& right, int& bottom) const
{
    const workspace::SelectionRect r = workspace::MaskBounds(mask);
    left = r.left;
    top = r.top;
    right = r.right;
    bottom = r.bottom;
}

double TImageForm::SelectedFraction() const
{
    if (!picture_enabled) return 0.0;
    const std::uint64_t total = static_cast<std::uint64_t>(mask.columns()) * mask.rows();
    if (total == 0) return 0.0;
    return static_cast<double>(workspace::CountSelected(mask)) / static_cast<double>(total);
}

// ---- Undo ring ----

bool TImageForm::UndoStep(int kind, const QString& description)
{
    if (kind != workspace::kUndoStepBack) {
        RecordUndo(kind, description);
        return true;
    }
    workspace::UndoRingRef<Magick::Image, QString, kUndoCapacity> ring(undo_images, undo_kinds, undo_captions,
                                                                      undo_count, undo_top, undo_capacity);
    // The newest entry kept a box of the mask: it goes back into the mask's
    // own pixels, and the slot stands for the whole mask as undone.
    int patched_slot = -1;
    if (undo_count > 0 && undo_top >= 0) {
        const auto slot = static_cast<std::size_t>(undo_top);
        if (undo_kinds[slot] == workspace::kUndoMask && undo_patches[slot].Holds(undo_images[slot])) {
            // A mask of another size than the box's (never after an entry's
            // own change): the selection goes, as a mismatched one does below.
            const bool fits = workspace::PutPatchBack(mask, undo_patches[slot]);
            undo_images[slot] = fits ? mask : Magick::Image();
            undo_patches[slot] = workspace::MaskPatch();
            patched_slot = undo_top;
        }
    }
    const workspace::UndoOutcome outcome = ring.StepBack(mask, image);
    if (!outcome.undone) return false;
    // Undone, the slot would only share the mask's pixels and make the next
    // change copy them.
    if (patched_slot >= 0) undo_images[static_cast<std::size_t>(patched_slot)] = Magick::Image();
    // A picture restored without its mask (the mask half was overwritten)
    // may differ in size from the mask: the selection goes then.
    if (mask.columns() != image.columns() || mask.rows() != image.rows()) ResetSelectionMask();
    ShowUndoState();
    RefreshAll();
    return true;
}

TImageForm::UndoTrace TImageForm::RecordUndo(int kind, const QString& description)
{
    // Boxes whose slots were written since need no keeping; those of the
    // slots this recording writes stay until the next, for TakeBackUndo.
    for (std::size_t i = 0; i < undo_patches.size(); ++i)
        if (!undo_patches[i].Holds(undo_images[i])) undo_patches[i] = workspace::MaskPatch();
    workspace::UndoRingRef<Magick::Image, QString, kUndoCapacity> ring(undo_images, undo_kinds, undo_captions,
                                                                      undo_count, undo_top, undo_capacity);
    UndoTrace trace = ring.Record(kind, description, mask, image);
    UpdateBudgetShare();
    ShowUndoState();
    return trace;
}

void TImageForm::TakeBackUndo(const UndoTrace& trace)
{
    workspace::UndoRingRef<Magick::Image, QString, kUndoCapacity> ring(undo_images, undo_kinds, undo_captions,
                                                                      undo_count, undo_top, undo_capacity);
    ring.TakeBack(trace);
    UpdateBudgetShare();
    ShowUndoState();
}

void TImageForm::ShowUndoState()
{
    if (!MainForm || !MainForm->Undo) return;
    const workspace::UndoRingRef<Magick::Image, QString, kUndoCapacity> ring(
        undo_images, undo_kinds, undo_captions, undo_count, undo_top, undo_capacity);
    MainForm->Undo->setText(ring.ActionCaption());
    MainForm->Undo->setEnabled(!ring.Empty());
}

// ---- Activation and closing ----

void TImageForm::FormActivate()
{
    if (!MainForm) return;
    EnableImageCommands(true);
    MainForm->FileSave->setEnabled(modified);
    ShowUndoState();
    // The save dialog proposes the title of the window activated last; one
    // activated only while it was being made, before its title, leaves none.
    if (MainForm->save_dialog) platform::ProposeFileName(*MainForm->save_dialog, title);
}

void TImageForm::FormDeactivate()
{
    if (MainForm) EnableImageCommands(false);
}

void TImageForm::FormClose(CloseAction& action)
{
    if (MainForm) MainForm->close_ok = true;
    action = CloseAction::Free;
    if (modified) {
        switch (platform::AskConfirm(QStringLiteral("Save changes to ") + GetTitle() + QStringLiteral("?"))) {
        case platform::BoxAnswer::No:
            break;
        case platform::BoxAnswer::Yes:
            if (MainForm) MainForm->FileSaveTarget(this);
            if (modified) action = CloseAction::None;
            break;
        default: // Cancel, or the box closed without an answer
            action = CloseAction::None;
            break;
        }
    }
    if (action == CloseAction::None) {
        if (MainForm) MainForm->close_ok = false;
        return;
    }
    DeactivateIfCurrent();
}

void TImageForm::DeactivateIfCurrent()
{
    // A window in the background has handed the commands on already; turning
    // them off now would take them from the active window.
    if (MainForm && MainForm->MdiArea()->currentSubWindow() == this) FormDeactivate();
}

void TImageForm::Discard()
{
    discarding = true;
    close();
}

void TImageForm::closeEvent(QCloseEvent* event)
{
    CloseAction action = CloseAction::None;
    if (discarding) {
        action = CloseAction::Free;
        DeactivateIfCurrent();
    } else {
        bool finished = false;
        platform::Guarded([&] {
            FormClose(action);
            finished = true;
        });
        // A close handler that failed keeps the window and stops a shutdown.
        if (!finished) {
            action = CloseAction::None;
            if (MainForm) MainForm->close_ok = false;
        }
    }
    if (action == CloseAction::Free) platform::MdiChild::closeEvent(event);
    else event->ignore();
}
