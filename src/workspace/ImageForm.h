#pragma once
// The image document window: picture, selection mask, caption, the widget
// and its mouse, activation and closing. Its undo history and the view it
// shows are cores of their own (UndoHistory, ViewCache) that it calls.
// Height-map windows derive from it. Its creator shows it with
// MainForm->AddChild right after constructing it; it frees itself on closing.
#include "platform/MdiChild.h"
#include "workspace/core/MaskPatch.h"
#include "workspace/core/MemoryBudget.h"
#include "workspace/core/SelectionShapes.h"
#include "workspace/core/UndoHistory.h"
#include "workspace/core/UndoRing.h"
#include "workspace/core/ViewCache.h"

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
    // for a mask with many of those or more than the budget has room for,
    // one with transparency or a palette, or one that cannot be written: the
    // command then works on a copy.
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
    using UndoTrace = workspace::UndoHistory<QString>::Trace;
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

protected:
    // The undo ring and its mask entries, and what the view is made of
    // (declared before the views of them below).
    workspace::UndoHistory<QString> history;
    workspace::ViewCache view;

public:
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
    Magick::Image& display_image = view.zoomed;
    Magick::Image& overlay = view.overlay;
    Magick::Image mask;
    Magick::Image image;
    Magick::Image& scratch = view.scratch;
    QString file_path;
    // The undo ring, as views of the window's undo history.
    static constexpr int kUndoCapacity = workspace::kUndoSlots;
    std::array<Magick::Image, kUndoCapacity>& undo_images = history.images;
    std::array<int, kUndoCapacity>& undo_kinds = history.kinds;
    std::array<QString, kUndoCapacity>& undo_captions = history.captions;
    int& undo_count = history.count;
    int& undo_top = history.top;
    int& undo_capacity = history.capacity;
    // Mask entries that keep only the box their change could touch; each
    // stands for its slot while the slot holds its pixels.
    std::array<workspace::MaskPatch, kUndoCapacity>& undo_patches = history.patches;

protected:
    void closeEvent(QCloseEvent* event) override;
    // The picture control takes mouse input and the caption counts the selection.
    void EnablePicture();
    // Runs FormDeactivate when this is the main window's current child.
    void DeactivateIfCurrent();
    // Counts what this window holds (picture, mask, zoomed side, undo
    // snapshots) in the shared memory budget.
    void UpdateBudgetShare();
    // Before a change of the mask that can touch only the box `reach` gives:
    // the entries sharing the mask's pixels keep that box alone, so that the
    // change writes into the mask's own pixels instead of copying them first.
    void NarrowMaskEntries(const std::function<workspace::SelectionRect()>& reach);
    QSize PreferredSize() const override;

    // The view as the screen shows it, drawn by `view`.
    QImage view_bitmap;
    workspace::BudgetShare budget_share;
    bool picture_enabled = false;
    bool discarding = false;
    QScrollArea* ScrollBox = nullptr;
    QWidget* Panel = nullptr;
};
