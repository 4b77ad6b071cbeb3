#pragma once
// The image document window: picture, selection mask, zoomed view, caption,
// undo ring. Height-map windows derive from it. Its creator shows it with
// MainForm->AddChild right after constructing it; it frees itself on closing.
#include "platform/MdiChild.h"
#include "workspace/core/MaskPatch.h"
#include "workspace/core/MemoryBudget.h"
#include "workspace/core/ScreenView.h"
#include "workspace/core/SelectionShapes.h"
#include "workspace/core/UndoRing.h"

#include <Magick++.h>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QWidget;

// What a window's close handler decides.
enum class CloseAction { None, Free };

class TImageForm : public platform::MdiChild {
    Q_OBJECT
public:
    explicit TImageForm(QWidget* parent = nullptr);
    ~TImageForm() override;

    // ---- Filling the window ----
    void OpenFile(const QString& path);
    // Makes the picture from New's template at that size. False when no
    // template could be read: the window has then been discarded.
    bool NewImage(int width, int height);
    // Reads an 8-bit grey map (row-major, width samples a row). False when it
    // could not be read: the window has then been discarded.
    bool LoadGreyMap(const unsigned char* bytes, int width, int height);
    void ResampleTo(int width, int height);

    // ---- The three virtual operations, in this order ----
    virtual void BuildSelectionOverlay();
    virtual void RenderView(int dx, int dy);
    virtual void ShowCursorPosition(int x, int y);

    // ---- Document ----
    Magick::Image* GetImage() { return &image; }
    Magick::Image* GetMask() { return &mask; }
    QString GetTitle() const override { return title; }
    void SetTitle(const QString& text);
    bool IsModified() const { return modified; }
    void SetModified(bool value);
    float GetZoom() const { return zoom; }
    void SetZoom(float z);
    QString GetFilePath() const { return file_path; }
    void SetFilePath(const QString& path) { file_path = path; }

    // ---- View ----
    void RebuildZoomedImage();
    void UpdateCaption();
    void RefreshAll();
    void ScrollBoxResize();
    // The picture control's bitmap as last drawn (the composited scratch).
    const QImage& ViewBitmap() const { return view_bitmap; }
    bool PictureEnabled() const { return picture_enabled; }

    // ---- Mouse ----
    // The picture control's mouse handlers, in control pixels. Down and up
    // act for the left button only; of the keys Shift adds, Alt or Ctrl
    // subtracts. A press starts a shape (replace, add, subtract) or, on a
    // selected pixel without a subtracting key, a move of the selection;
    // every change records its undo entries first.
    void vclImageMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int X, int Y);
    // A move: the rubber band or the dragged outline, the cursor and the
    // read-out follow it; moves within one picture pixel are dropped.
    void vclImageMouseMove(Qt::KeyboardModifiers shift, int X, int Y);
    void vclImageMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int X, int Y);
    // While drawing: shows the rubber band at the current point. Otherwise
    // commits the shape between the anchor and the end into the mask.
    void DrawSelectionShape();
    // The rubber band to paint over the view, in control pixels: shown while
    // a shape is dragged and the mouse has moved off the press point; it
    // covers what the release there would select.
    workspace::RubberBand Band() const;
    bool BandShown() const { return Band().shown; }
    int BandTool() const;
    QWidget* PictureControl() const { return Panel; }
    // "No point yet" for current_screen_x and end_x.
    static constexpr int kNoPoint = -32000;

    // ---- Selection ----
    void ResetSelectionMask();
    // Invert selection in the mask's own pixels: the entry records the
    // inversion, undone by inverting again, with the few pixels that are
    // neither black nor yellow kept beside it. False, with nothing changed,
    // for a mask with many of those, one with transparency or a palette, or
    // one that cannot be written: the command then works on a copy.
    bool InvertSelectionInPlace();
    void ClearSelection();
    bool HasSelection() const;
    // Inclusive bounds of the selected pixels; (columns, rows, 0, 0) when none.
    void SelectionBounds(int& left, int& top, int& right, int& bottom) const;
    double SelectedFraction() const;

    // ---- Undo ring ----
    // kind 0 mask, 1 picture, 2 both, 3 undo the newest entry.
    bool UndoStep(int kind, const QString& description);
    // What a recording replaced in the ring.
    using UndoTrace = workspace::UndoTrace<Magick::Image, QString>;
    // Records as UndoStep does (kinds 0, 1, 2) and returns the trace that
    // TakeBackUndo needs.
    UndoTrace RecordUndo(int kind, const QString& description);
    // Takes back the recording of `trace` when the change it was made for
    // never happened: the ring, its oldest entries included, and the Undo
    // action are as they were before it. Nothing may be recorded or undone
    // in between.
    void TakeBackUndo(const UndoTrace& trace);
    // The main window's Undo action, read from this window's ring: "Undo "
    // and the newest description, or "Undo" and disabled when it is empty.
    void ShowUndoState();

    // ---- Activation and closing ----
    void FormActivate() override;
    void FormDeactivate() override;
    // The close handler: asks to save a modified window.
    virtual void FormClose(CloseAction& action);
    // Closes the window without the save prompt (a failed read).
    void Discard();
    // Runs `read` with what the windows' budget has left; a problem it names
    // is shown as a failed open and the window goes. True when it read.
    bool ReadOrDiscard(const std::function<std::string(std::uint64_t)>& read);

    // Tests stand in for a machine whose memory runs out: while set, a view
    // bitmap of columns x rows is refused when it returns true, as a bitmap
    // that cannot be allocated is.
    static inline std::function<bool(int columns, int rows)> refuse_view_bitmap;

    // ---- Members, as the rest of the program reads them ----
    float zoom = 1.0f;
    int cur_x = 0, cur_y = 0;
    int last_x = 0, last_y = 0;
    bool drawing = false;
    bool moving_selection = false;
    bool subtract_mode = false;
    int anchor_screen_x = 0, anchor_screen_y = 0;
    int current_screen_x = 0, current_screen_y = 0;
    int anchor_x = 0, anchor_y = 0;
    int end_x = 0, end_y = 0;
    QString title;
    bool modified = false;
    QString status_text;
    Magick::Image display_image;
    Magick::Image overlay;
    Magick::Image mask;
    Magick::Image image;
    Magick::Image scratch;
    QString file_path;
    static constexpr int kUndoCapacity = 10;
    std::array<Magick::Image, kUndoCapacity> undo_images;
    std::array<int, kUndoCapacity> undo_kinds{};
    std::array<QString, kUndoCapacity> undo_captions;
    int undo_count = 0;
    int undo_top = -1;
    int undo_capacity = kUndoCapacity;
    // Mask entries that keep only the box their change could touch; each
    // stands for its slot while the slot holds its pixels.
    std::array<workspace::MaskPatch, kUndoCapacity> undo_patches;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Exports the picture once into the view bitmap (it stays as it was when
    // the picture is empty).
    void BlitToCanvas(Magick::Image& picture);
    // A view bitmap of that size, its rows packed; throws std::bad_alloc when
    // it cannot be made (the last drawn view then stays).
    static QImage MakeViewBitmap(std::size_t columns, std::size_t rows);
    // The picture control takes mouse input and the caption counts the selection.
    void EnablePicture();
    // Runs FormDeactivate when this is the main window's current child.
    void DeactivateIfCurrent();
    // The picture scaled for `at_zoom`, its pixels readable; empty when the
    // picture is. Throws std::bad_alloc when the copy cannot be made.
    Magick::Image ZoomedCopy(float at_zoom) const;
    // The view's size at `at_zoom`: the library's scale of the picture. Throws
    // std::bad_alloc when the library could not hold a picture of that size,
    // as the zoomed copy would then be refused.
    workspace::ZoomBox ViewSizeAt(float at_zoom) const;
    // display_image, made when first needed: only the library's composition
    // and pictures of inks use the zoomed copy itself.
    const Magick::Image& ZoomedPicture();
    // Counts what this window holds (picture, mask, zoomed side, undo
    // snapshots) in the shared memory budget.
    void UpdateBudgetShare();
    // Before a change of the mask that can touch only the box `reach` gives:
    // every mask entry still sharing the mask's pixels keeps that box alone,
    // so that the change writes into the mask's own pixels instead of
    // copying all of them first.
    void NarrowMaskEntries(const std::function<workspace::SelectionRect()>& reach);
    // Calls visit(slot, newest) for each mask entry still sharing the mask's
    // pixels, newest first.
    void ForEachEntrySharingTheMask(const std::function<void(std::size_t, bool)>& visit);
    QSize PreferredSize() const override;

    // The view as the screen shows it. Where the outline can be traced in 8
    // bits, it is the zoomed picture's export (made again only when the
    // zoomed copy changes) with the outline's pixels drawn into it, the
    // pixels they cover kept beside; otherwise the library composes it from
    // `overlay` into `scratch`.
    QImage view_bitmap;
    // view_bitmap holds the zoomed picture's export as it is now.
    bool bitmap_from_screen = false;
    // The zoomed picture changed since view_bitmap's export was made.
    bool screen_stale = true;
    // The picture and zoom that the view (its size, its export and
    // display_image once made) was made from: a refresh that finds both
    // unchanged keeps it. Holding the picture makes any change to it give
    // `image` pixels of its own, so sharing them means unchanged.
    Magick::Image zoomed_from;
    float zoomed_at = 0.0f;
    workspace::ZoomBox view_size;
    // The outline traced by BuildSelectionOverlay; null while `overlay` is
    // the library's outline (or the raw mask after ResetSelectionMask). A
    // new window has none, as its empty `overlay` shows none.
    std::shared_ptr<const workspace::ScreenOutline> screen_outline = std::make_shared<const workspace::ScreenOutline>();
    // What view_bitmap shows over the export: that outline at that shift,
    // and the export's pixels under its points.
    std::shared_ptr<const workspace::ScreenOutline> drawn_outline;
    int drawn_dx = 0, drawn_dy = 0;
    std::vector<std::uint32_t> under_outline;
    // The export's wholly transparent pixels, which stay black under the outline.
    workspace::ClearPixels view_clear;
    workspace::BudgetShare budget_share;
    bool picture_enabled = false;
    bool discarding = false;
    QScrollArea* ScrollBox = nullptr;
    QWidget* Panel = nullptr;
};
