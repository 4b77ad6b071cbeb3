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
#include "workspace/core/SelectionShapes.h"
#include "workspace/core/UndoHistory.h"
#include "workspace/core/ViewCache.h"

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

// The window's screen bitmap as the view draws into it. A bitmap someone
// still holds (a copy of the view as it was) is copied before it is written.
class ScreenOf final : public workspace::ScreenBitmap {
public:
    explicit ScreenOf(QImage& shown) : shown_(shown) {}

    std::uint32_t* Prepare(std::size_t columns, std::size_t rows) override
    {
        const int width = static_cast<int>(columns), height = static_cast<int>(rows);
        if (TImageForm::refuse_view_bitmap && TImageForm::refuse_view_bitmap(width, height)) throw std::bad_alloc();
        next_ = QImage(width, height, QImage::Format_RGB32);
        // Too large for memory: the last drawn view stays.
        if (next_.isNull() || next_.bytesPerLine() != next_.width() * 4) throw std::bad_alloc();
        return reinterpret_cast<std::uint32_t*>(next_.bits());
    }
    void Show() override
    {
        shown_ = next_;
        next_ = QImage();
    }
    std::uint32_t* Writable(std::size_t& stride) override
    {
        if (!shown_.isDetached()) {
            QImage own = shown_.copy();
            if (own.isNull()) throw std::bad_alloc();
            shown_ = own;
        }
        stride = static_cast<std::size_t>(shown_.bytesPerLine()) / 4;
        return reinterpret_cast<std::uint32_t*>(shown_.bits());
    }

private:
    QImage& shown_;
    QImage next_;
};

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
    view.TraceSelection(mask, image, zoom);
    UpdateBudgetShare();
    UpdateCaption();
}

void TImageForm::RenderView(int dx, int dy)
{
    ScreenOf screen(view_bitmap);
    view.Render(image, zoom, dx, dy, screen);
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
    const workspace::ZoomBox next_size = workspace::ViewCache::SizeAt(image, next);
    const float old_zoom = zoom;
    const workspace::ViewCache::Kept old_view = view.Keep();
    const QSize old_panel = Panel->size();
    try {
        zoom = next;
        view.SetZoomed(image, next, next_size);
        Panel->resize(static_cast<int>(view.Size().columns), static_cast<int>(view.Size().rows));
        BuildSelectionOverlay();
        RenderView(0, 0);
    } catch (...) {
        // The view still shows the old zoom (the screen bitmap changes last).
        zoom = old_zoom;
        view.Restore(old_view);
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

void TImageForm::RebuildZoomedImage()
{
    view.ZoomPicture(image, zoom);
    Panel->resize(static_cast<int>(view.Size().columns), static_cast<int>(view.Size().rows));
    UpdateBudgetShare();
}

void TImageForm::UpdateBudgetShare()
{
    std::uint64_t bytes = 0;
    if (image.columns() > 0 && image.rows() > 0)
        bytes = workspace::WindowBytes(image.columns(), image.rows(), view.Size().columns, view.Size().rows);
    bytes += history.Bytes() + view.Bytes();
    budget_share.Set(bytes);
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
    if (history.NarrowMaskEntries(mask, reach)) UpdateBudgetShare();
}

bool TImageForm::InvertSelectionInPlace()
{
    if (!history.InvertInPlace(mask, QStringLiteral("Invert selection"), workspace::SharedMemoryBudget().Left()))
        return false;
    UpdateBudgetShare();
    ShowUndoState();
    RefreshAll();
    return true;
}

void TImageForm::ResetSelectionMask()
{
    workspace::ResetMask(mask, image);
    view.ShowRawMask(mask);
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
    if (!history.StepBack(mask, image).undone) return false;
    // A picture restored without its mask (the mask half was overwritten)
    // may differ in size from the mask: the selection goes then.
    if (mask.columns() != image.columns() || mask.rows() != image.rows()) ResetSelectionMask();
    ShowUndoState();
    RefreshAll();
    return true;
}

TImageForm::UndoTrace TImageForm::RecordUndo(int kind, const QString& description)
{
    UndoTrace trace = history.Record(kind, description, mask, image);
    UpdateBudgetShare();
    ShowUndoState();
    return trace;
}

void TImageForm::TakeBackUndo(const UndoTrace& trace)
{
    history.TakeBack(trace);
    UpdateBudgetShare();
    ShowUndoState();
}

void TImageForm::ShowUndoState()
{
    if (!MainForm || !MainForm->Undo) return;
    MainForm->Undo->setText(history.ActionCaption());
    MainForm->Undo->setEnabled(!history.Empty());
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
