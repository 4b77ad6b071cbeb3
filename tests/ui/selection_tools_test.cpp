// The selection tools through the real window's mouse handlers: the tool
// actions, the press cases and their undo entries, drags, add, subtract,
// moving a selection and the rubber band.
#include "support/AppFixture.h"

#include "workspace/ImageForm.h"
#include "workspace/core/ImageDocument.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <utility>
#include <string>
#include <vector>

using testing_support::AppFixture;

// Readable rectangles in failure messages.
static void PrintTo(const QRect& r, std::ostream* os)
{
    *os << "(" << r.left() << ", " << r.top() << ") to (" << r.right() << ", " << r.bottom() << ")";
}

namespace {

void SendMouse(QWidget* control, QEvent::Type type, int x, int y, Qt::MouseButton button,
               Qt::KeyboardModifiers keys)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(x, y), control->mapToGlobal(QPointF(x, y)), button, held, keys);
    QApplication::sendEvent(control, &event);
}

// A selection mask pixel as the window reads it.
bool Selected(TImageForm* form, int x, int y) { return workspace::PixelSelected(form->mask, x, y); }

class SelectionTools : public AppFixture {
protected:
    // A window showing a white picture of that size with no selection.
    TImageForm* Window(unsigned columns, unsigned rows, float zoom = 1.0f)
    {
        auto* form = new TImageForm();
        main_form->AddChild(form);
        form->image = Magick::Image(Magick::Geometry(columns, rows), Magick::Color("white"));
        form->ResetSelectionMask();
        form->SetTitle("leaf.png");
        form->RefreshAll();
        if (zoom != 1.0f) form->SetZoom(zoom);
        ProcessEvents();
        return form;
    }

    void Press(TImageForm* form, int x, int y, Qt::KeyboardModifiers keys = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton)
    {
        SendMouse(form->PictureControl(), QEvent::MouseButtonPress, x, y, button, keys);
    }
    void Move(TImageForm* form, int x, int y, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        SendMouse(form->PictureControl(), QEvent::MouseMove, x, y, Qt::NoButton, keys);
    }
    void Release(TImageForm* form, int x, int y, Qt::KeyboardModifiers keys = Qt::NoModifier,
                 Qt::MouseButton button = Qt::LeftButton)
    {
        SendMouse(form->PictureControl(), QEvent::MouseButtonRelease, x, y, button, keys);
    }
    // Press, one move on the way, a move to the end and the release there.
    void Drag(TImageForm* form, int x0, int y0, int x1, int y1, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        Press(form, x0, y0, keys);
        Move(form, (x0 + x1) / 2 + 1, (y0 + y1) / 2 + 1, keys);
        Move(form, x1, y1, keys);
        Release(form, x1, y1, keys);
    }

    // The undo descriptions, oldest first.
    static std::vector<QString> Entries(const TImageForm* form)
    {
        std::vector<QString> entries;
        for (int i = form->undo_count - 1; i >= 0; --i)
            entries.push_back(form->undo_captions[(form->undo_top - i + form->undo_capacity) % form->undo_capacity]);
        return entries;
    }

    void UseTool(QAction* tool) { tool->trigger(); }
};

} // namespace

TEST_F(SelectionTools, ToolActionsSetTheToolAndExactlyOneCheckMark)
{
    Window(10, 10);  // the tools are enabled while an image window is active
    EXPECT_EQ(main_form->mask_tool, 1);
    EXPECT_TRUE(main_form->MaskRectangle->isChecked());
    struct Step { QAction* TMainForm::*tool; int mask_tool; };
    // Each tool chosen twice in a row: a checkable action would unmark itself.
    const Step steps[] = {
        {&TMainForm::MaskEllipse, 2}, {&TMainForm::MaskEllipse, 2}, {&TMainForm::MaskLine, 0},
        {&TMainForm::MaskLine, 0},    {&TMainForm::MaskRectangle, 1}, {&TMainForm::MaskRectangle, 1},
        {&TMainForm::MaskEllipse, 2},
    };
    for (const Step& step : steps) {
        (main_form->*step.tool)->trigger();
        EXPECT_EQ(main_form->mask_tool, step.mask_tool);
        for (QAction* TMainForm::*tool : {&TMainForm::MaskRectangle, &TMainForm::MaskEllipse, &TMainForm::MaskLine})
            EXPECT_EQ((main_form->*tool)->isChecked(), tool == step.tool)
                << (main_form->*tool)->objectName().toStdString() << " after " << step.mask_tool;
    }
}

TEST_F(SelectionTools, PressCasesRecordTheirEntriesAndChooseTheMode)
{
    struct Case {
        const char* name;
        bool on_selection;
        Qt::KeyboardModifiers keys;
        int tool;
        std::vector<QString> entries;
        bool cleared;
        bool drawing, moving, subtract;
    };
    const Case cases[] = {
        {"selected, Alt", true, Qt::AltModifier, 1, {"subtract selection"}, false, true, false, true},
        {"selected, Shift and Alt", true, Qt::AltModifier | Qt::ShiftModifier, 1, {"subtract selection"}, false, true, false, true},
        {"selected, no key", true, Qt::NoModifier, 0, {}, false, false, true, false},
        {"selected, Shift", true, Qt::ShiftModifier, 1, {}, false, false, true, false},
        {"selected, Ctrl", true, Qt::ControlModifier, 2, {"subtract selection"}, false, true, false, true},
        {"selected, Shift and Ctrl", true, Qt::ControlModifier | Qt::ShiftModifier, 1, {"subtract selection"}, false, true, false, true},
        {"unselected, rectangle", false, Qt::NoModifier, 1, {"rectangle selection"}, true, true, false, false},
        {"unselected, ellipse", false, Qt::NoModifier, 2, {"ellipse selection"}, true, true, false, false},
        {"unselected, line", false, Qt::NoModifier, 0, {"line selection"}, true, true, false, false},
        {"unselected, Ctrl", false, Qt::ControlModifier, 1, {"subtract selection"}, false, true, false, true},
        {"unselected, Shift and Ctrl", false, Qt::ShiftModifier | Qt::ControlModifier, 0,
         {"subtract selection", "add to selection"}, false, true, false, true},
        {"unselected, Alt and Ctrl", false, Qt::AltModifier | Qt::ControlModifier, 2, {"subtract selection"}, false, true, false, true},
        {"unselected, Shift", false, Qt::ShiftModifier, 1, {"add to selection"}, false, true, false, false},
        {"unselected, Alt", false, Qt::AltModifier, 1, {"subtract selection"}, false, true, false, true},
        {"unselected, Shift and Alt", false, Qt::ShiftModifier | Qt::AltModifier, 1,
         {"subtract selection", "add to selection"}, false, true, false, true},
    };
    for (const Case& c : cases) {
        TImageForm* form = Window(20, 20);
        main_form->mask_tool = c.tool;
        for (int x = 2; x <= 6; ++x) form->mask.pixelColor(x, 3, Magick::Color("yellow"));
        form->subtract_mode = !c.subtract;
        Press(form, c.on_selection ? 4 : 12, 3, c.keys);
        EXPECT_EQ(Entries(form), c.entries) << c.name;
        EXPECT_EQ(form->HasSelection(), !c.cleared) << c.name;
        EXPECT_EQ(form->drawing, c.drawing) << c.name;
        EXPECT_EQ(form->moving_selection, c.moving) << c.name;
        if (c.drawing) {
            EXPECT_EQ(form->subtract_mode, c.subtract) << c.name;
        }
        // Every entry holds the selection as it was before the press.
        for (int i = 0; i < form->undo_count; ++i)
            EXPECT_EQ(workspace::CountSelected(form->undo_images[i]), 5u) << c.name;
        if (!c.entries.empty()) {
            EXPECT_EQ(main_form->Undo->text(), "Undo " + c.entries.back()) << c.name;
        }
        Release(form, c.on_selection ? 4 : 12, 3, c.keys);
        EXPECT_FALSE(form->drawing);
        EXPECT_FALSE(form->moving_selection);
        delete form;
    }
}

TEST_F(SelectionTools, OtherButtonsAreIgnored)
{
    TImageForm* form = Window(20, 20);
    Press(form, 2, 2, Qt::NoModifier, Qt::RightButton);
    Move(form, 12, 12);
    Release(form, 12, 12, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(form->undo_count, 0);
    EXPECT_FALSE(form->drawing);
    EXPECT_FALSE(form->HasSelection());
}

TEST_F(SelectionTools, DragsSelectTheCoveredPixels)
{
    struct Case {
        const char* name;
        int tool;
        float zoom;
        int x0, y0, x1, y1;  // control pixels
        std::uint64_t count;
        workspace::SelectionRect bounds;
    };
    const Case cases[] = {
        {"rectangle (10,10)-(20,20)", 1, 1.0f, 10, 10, 20, 20, 100, {10, 10, 19, 19}},
        {"dragged left and up", 1, 1.0f, 20, 20, 10, 10, 100, {10, 10, 19, 19}},
        {"left and down", 1, 1.0f, 20, 10, 10, 20, 100, {10, 10, 19, 19}},
        {"one pixel diagonally", 1, 1.0f, 10, 10, 11, 11, 1, {10, 10, 10, 10}},
        {"one pixel back", 1, 1.0f, 10, 10, 9, 9, 1, {9, 9, 9, 9}},
        {"one column past the start", 1, 1.0f, 10, 10, 11, 20, 10, {10, 10, 10, 19}},
        {"one row past the start", 1, 1.0f, 10, 10, 30, 11, 20, {10, 10, 29, 10}},
        {"ending in the press column", 1, 1.0f, 10, 10, 10, 20, 20, {9, 10, 10, 19}},
        {"leaving column 0 to the left", 1, 1.0f, 0, 5, -1, 4, 0, {40, 30, 0, 0}},
        {"leaving row 0 upward", 1, 1.0f, 6, 0, 5, -1, 0, {40, 30, 0, 0}},
        {"past the picture", 1, 1.0f, 35, 25, 60, 50, 5 * 5, {35, 25, 39, 29}},
        {"zoom 2", 1, 2.0f, 21, 21, 41, 41, 100, {10, 10, 19, 19}},
        {"zoom 2, leaving column 0 by half a pixel", 1, 2.0f, 1, 10, -1, 8, 0, {40, 30, 0, 0}},
        {"ellipse one pixel", 2, 1.0f, 10, 10, 11, 11, 1, {10, 10, 10, 10}},
    };
    for (const Case& c : cases) {
        TImageForm* form = Window(40, 30, c.zoom);
        main_form->mask_tool = c.tool;
        Drag(form, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(workspace::CountSelected(form->mask), c.count) << c.name;
        int left = 0, top = 0, right = 0, bottom = 0;
        form->SelectionBounds(left, top, right, bottom);
        EXPECT_EQ(left, c.bounds.left) << c.name;
        EXPECT_EQ(top, c.bounds.top) << c.name;
        EXPECT_EQ(right, c.bounds.right) << c.name;
        EXPECT_EQ(bottom, c.bounds.bottom) << c.name;
        EXPECT_EQ(form->mask.fillColor(), Magick::Color("yellow")) << c.name;
        // The caption and the outline follow the mask.
        EXPECT_TRUE(form->windowTitle().endsWith(
            QStringLiteral("Selected: %1%").arg(100 * c.count / 1200)))
            << c.name << " " << form->windowTitle().toStdString();
        delete form;
    }
}

TEST_F(SelectionTools, EllipseAndLineDrags)
{
    TImageForm* form = Window(120, 30);
    main_form->mask_tool = 2;
    Drag(form, 10, 10, 20, 20);
    EXPECT_TRUE(Selected(form, 14, 14));
    EXPECT_FALSE(Selected(form, 10, 10));
    int left = 0, top = 0, right = 0, bottom = 0;
    form->SelectionBounds(left, top, right, bottom);
    EXPECT_GE(left, 10);
    EXPECT_LE(right, 18);
    EXPECT_EQ(Entries(form), std::vector<QString>{"ellipse selection"});

    // The line measures the adjusted points: (10, 4) to (109, 5).
    main_form->mask_tool = 0;
    Drag(form, 10, 5, 110, 5);
    EXPECT_DOUBLE_EQ(main_form->line_length, std::sqrt(9802.0));
    EXPECT_EQ(Entries(form), (std::vector<QString>{"ellipse selection", "line selection"}));
    // A click measures nothing.
    Press(form, 50, 20);
    Release(form, 50, 20);
    EXPECT_DOUBLE_EQ(main_form->line_length, std::sqrt(9802.0));
    // Nor does a one-pixel drag, which selects its point.
    Drag(form, 50, 20, 51, 21);
    EXPECT_DOUBLE_EQ(main_form->line_length, std::sqrt(9802.0));
    EXPECT_TRUE(Selected(form, 50, 20));
}

TEST_F(SelectionTools, OnlyTheLineToolMeasures)
{
    struct Case { const char* name; int tool; Qt::KeyboardModifiers keys; bool measures; };
    const Case cases[] = {
        {"rectangle", 1, Qt::NoModifier, false},
        {"ellipse", 2, Qt::NoModifier, false},
        {"rectangle added", 1, Qt::ShiftModifier, false},
        {"ellipse cut", 2, Qt::ControlModifier, false},
        {"line", 0, Qt::NoModifier, true},
        {"line cut", 0, Qt::AltModifier, true},
    };
    for (const Case& c : cases) {
        TImageForm* form = Window(60, 40);
        main_form->mask_tool = c.tool;
        main_form->line_length = 7.5;
        Drag(form, 10, 5, 40, 25, c.keys);  // (10, 5) to (39, 24)
        EXPECT_DOUBLE_EQ(main_form->line_length, c.measures ? std::sqrt(29.0 * 29.0 + 19.0 * 19.0) : 7.5) << c.name;
        delete form;
    }
    // Dragging a selection with the line tool measures nothing either.
    TImageForm* form = Window(60, 40);
    main_form->mask_tool = 1;
    Drag(form, 0, 0, 20, 20);
    main_form->mask_tool = 0;
    main_form->line_length = 7.5;
    Drag(form, 5, 5, 30, 30);
    EXPECT_EQ(main_form->Undo->text(), "Undo move selection");
    EXPECT_DOUBLE_EQ(main_form->line_length, 7.5);
}

TEST_F(SelectionTools, AReplacingClickTakesTheOldOutlineAndShareOffTheScreen)
{
    for (int tool : {1, 2, 0}) {
        SCOPED_TRACE(tool);
        TImageForm* form = Window(40, 30);
        main_form->mask_tool = 1;
        Drag(form, 5, 5, 15, 15);
        ASSERT_EQ(form->ViewBitmap().pixel(5, 10), qRgb(255, 255, 0));
        ASSERT_TRUE(form->windowTitle().endsWith("Selected: 8%")) << form->windowTitle().toStdString();
        main_form->mask_tool = tool;
        Press(form, 30, 20);
        Release(form, 30, 20);
        EXPECT_FALSE(form->HasSelection());
        const QImage shown = form->PictureControl()->grab().toImage();
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                ASSERT_EQ(shown.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
        EXPECT_TRUE(form->windowTitle().endsWith("Selected: 0%")) << form->windowTitle().toStdString();
        delete form;
    }
}

TEST_F(SelectionTools, ShiftAddsAltSubtractsAndBothCutWithTwoEntries)
{
    TImageForm* form = Window(40, 30);
    Drag(form, 0, 0, 10, 10);  // 0..9
    EXPECT_EQ(workspace::CountSelected(form->mask), 100u);
    Drag(form, 20, 0, 30, 10, Qt::ShiftModifier);  // 20..29, added
    EXPECT_EQ(workspace::CountSelected(form->mask), 200u);
    EXPECT_EQ(main_form->Undo->text(), "Undo add to selection");
    // Alt from an unselected pixel cuts columns 5..24 of rows 0..4.
    Drag(form, 5, 15, 25, 5, Qt::AltModifier);
    EXPECT_FALSE(Selected(form, 7, 6));
    EXPECT_TRUE(Selected(form, 4, 6));
    EXPECT_TRUE(Selected(form, 7, 4));
    EXPECT_EQ(workspace::CountSelected(form->mask), 200u - 2 * 5 * 5);
    EXPECT_EQ(main_form->Undo->text(), "Undo subtract selection");
    EXPECT_EQ(form->mask.fillColor(), Magick::Color("yellow"));
    // Alt on a selected pixel cuts too.
    Drag(form, 2, 2, 4, 4, Qt::AltModifier);
    EXPECT_EQ(workspace::CountSelected(form->mask), 150u - 4);
    // Shift and Alt on an unselected pixel: two entries, and the shape is cut.
    const int before = form->undo_count;
    Drag(form, 35, 25, 20, 0, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(form->undo_count, before + 2);
    EXPECT_EQ(main_form->Undo->text(), "Undo add to selection");
    // Columns 20..34 of rows 0..24 hold what is left of the second block.
    EXPECT_EQ(workspace::CountSelected(form->mask), 146u - (100 - 25));
    // Both entries hold the selection from before the cut.
    main_form->Undo->trigger();
    EXPECT_EQ(main_form->Undo->text(), "Undo subtract selection");
    EXPECT_EQ(workspace::CountSelected(form->mask), 146u);
    main_form->Undo->trigger();
    EXPECT_EQ(workspace::CountSelected(form->mask), 146u);
    EXPECT_EQ(main_form->Undo->text(), "Undo subtract selection");
}

TEST_F(SelectionTools, CtrlCutsAsAltDoes)
{
    // Window managers that move windows with Alt+drag leave only Ctrl.
    for (const Qt::KeyboardModifier key : {Qt::AltModifier, Qt::ControlModifier}) {
        SCOPED_TRACE(key == Qt::AltModifier ? "Alt" : "Ctrl");
        TImageForm* form = Window(40, 30);
        Drag(form, 0, 0, 20, 20);  // 0..19
        // From a selected pixel: columns and rows 10..19 go.
        Drag(form, 10, 10, 30, 30, key);
        EXPECT_EQ(workspace::CountSelected(form->mask), 400u - 100u);
        EXPECT_FALSE(Selected(form, 12, 12));
        EXPECT_TRUE(Selected(form, 12, 9));
        EXPECT_EQ(main_form->Undo->text(), "Undo subtract selection");
        EXPECT_EQ(form->mask.fillColor(), Magick::Color("yellow"));
        // With Shift from an unselected pixel: two entries, and still a cut
        // (columns 15..34 of rows 5..24 meet columns 15..19 of rows 5..9).
        Drag(form, 35, 25, 15, 5, key | Qt::ShiftModifier);
        EXPECT_EQ(workspace::CountSelected(form->mask), 300u - 25u);
        EXPECT_FALSE(Selected(form, 17, 7));
        EXPECT_EQ(Entries(form), (std::vector<QString>{"rectangle selection", "subtract selection",
                                                       "subtract selection", "add to selection"}));
        main_form->Undo->trigger();
        main_form->Undo->trigger();
        main_form->Undo->trigger();
        EXPECT_EQ(workspace::CountSelected(form->mask), 400u);
        delete form;
    }
}

TEST_F(SelectionTools, UndoAfterEachToolBringsThePreviousSelectionBack)
{
    TImageForm* form = Window(40, 30);
    struct Case { QAction* TMainForm::*tool; const char* caption; };
    const Case cases[] = {
        {&TMainForm::MaskRectangle, "Undo rectangle selection"},
        {&TMainForm::MaskEllipse, "Undo ellipse selection"},
        {&TMainForm::MaskLine, "Undo line selection"},
    };
    for (const Case& c : cases) {
        form->ClearSelection();
        for (int x = 30; x < 35; ++x) form->mask.pixelColor(x, 25, Magick::Color("yellow"));
        UseTool(main_form->*c.tool);
        Drag(form, 5, 5, 20, 15);
        EXPECT_EQ(main_form->Undo->text(), c.caption);
        EXPECT_FALSE(Selected(form, 31, 25)) << c.caption;  // replaced
        main_form->Undo->trigger();
        EXPECT_EQ(workspace::CountSelected(form->mask), 5u) << c.caption;
        EXPECT_TRUE(Selected(form, 31, 25)) << c.caption;
    }
}

TEST_F(SelectionTools, MovingTheSelectionShiftsItAtTheReleaseOnly)
{
    TImageForm* form = Window(20, 16);
    Drag(form, 0, 0, 20, 16);  // everything: 0..19, 0..15
    ASSERT_EQ(workspace::CountSelected(form->mask), 320u);
    const int entries = form->undo_count;
    Press(form, 5, 5);
    EXPECT_TRUE(form->moving_selection);
    Move(form, 8, 4);
    Move(form, 10, 2);
    // While dragging only the outline moves.
    EXPECT_EQ(workspace::CountSelected(form->mask), 320u);
    EXPECT_EQ(form->undo_count, entries);
    Release(form, 10, 2);
    EXPECT_FALSE(form->moving_selection);
    EXPECT_EQ(main_form->Undo->text(), "Undo move selection");
    // The top three rows and the five rightmost columns went past the edges;
    // the five leftmost columns and three bottom rows are uncovered.
    EXPECT_EQ(workspace::CountSelected(form->mask), 15u * 13u);
    int left = 0, top = 0, right = 0, bottom = 0;
    form->SelectionBounds(left, top, right, bottom);
    EXPECT_EQ(left, 5);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(right, 19);
    EXPECT_EQ(bottom, 12);
    main_form->Undo->trigger();
    EXPECT_EQ(workspace::CountSelected(form->mask), 320u);

    // A click on the selection records a move by nothing.
    Press(form, 3, 3);
    Release(form, 3, 3);
    EXPECT_EQ(main_form->Undo->text(), "Undo move selection");
    EXPECT_EQ(workspace::CountSelected(form->mask), 320u);
}

TEST_F(SelectionTools, DraggedOutlineIsShownShiftedBeforeTheRelease)
{
    TImageForm* form = Window(30, 30);
    Drag(form, 5, 5, 15, 15);  // 5..14
    const QRgb yellow = qRgb(255, 255, 0);
    ASSERT_EQ(form->ViewBitmap().pixel(5, 10), yellow);
    Press(form, 10, 10);
    Move(form, 20, 10);
    // The outline's left edge now runs at column 15; the old one is gone.
    EXPECT_EQ(form->ViewBitmap().pixel(15, 10), yellow);
    EXPECT_NE(form->ViewBitmap().pixel(5, 10), yellow);
    EXPECT_TRUE(Selected(form, 5, 10));
    Release(form, 20, 10);
    EXPECT_EQ(form->ViewBitmap().pixel(15, 10), yellow);
    EXPECT_TRUE(Selected(form, 15, 10));
    EXPECT_FALSE(Selected(form, 5, 10));
}

TEST_F(SelectionTools, RubberBandShowsWhileDraggingAndGoesAtEveryRelease)
{
    TImageForm* form = Window(40, 40);
    QWidget* control = form->PictureControl();
    const auto shown = [&](int x, int y) { return control->grab().toImage().pixel(x, y); };
    const QRgb white = qRgb(255, 255, 255);
    Press(form, 5, 5);
    EXPECT_FALSE(form->BandShown());  // nothing until the mouse moves
    Move(form, 25, 25);
    EXPECT_TRUE(form->BandShown());
    EXPECT_NE(shown(5, 15), white);   // on the band's left side
    EXPECT_EQ(shown(15, 15), white);  // inside it the picture shows
    // Back to the press point: the release is a click, and the band still goes.
    Move(form, 5, 5);
    Release(form, 5, 5);
    EXPECT_FALSE(form->BandShown());
    EXPECT_EQ(shown(5, 15), white);
    EXPECT_FALSE(form->HasSelection());

    // After a drag the outline stays where the band was.
    Drag(form, 5, 5, 25, 25);
    EXPECT_FALSE(form->BandShown());
    EXPECT_EQ(shown(5, 15), qRgb(255, 255, 0));
    EXPECT_EQ(shown(30, 15), white);
}

namespace {

// The control pixels that show picture pixels first..last at that zoom: the
// mouse reads floor(X / zoom) there.
std::pair<int, int> ControlSpan(int first, int last, float zoom)
{
    int from = 1 << 30, to = -1;
    for (int x = 0; x < 400; ++x) {
        const int p = static_cast<int>(std::floor(x / static_cast<double>(zoom)));
        if (p >= first && p <= last) {
            from = std::min(from, x);
            to = std::max(to, x);
        }
    }
    return {from, to};
}

// The pixels that differ from the white picture.
QRect BandBounds(const QImage& shown)
{
    QRect bounds;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != qRgb(255, 255, 255)) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

} // namespace

TEST_F(SelectionTools, RubberBandCoversWhatTheReleaseSelectsAtEveryZoom)
{
    struct Case {
        const char* name;
        int tool;
        float zoom;
        int x0, y0, x1, y1;     // control pixels: the press and where the band is
        int left, top, right, bottom;  // picture pixels the band stands for
    };
    const Case cases[] = {
        {"rectangle", 1, 1.0f, 10, 10, 20, 20, 10, 10, 19, 19},
        {"rectangle dragged up and left", 1, 1.0f, 20, 20, 10, 10, 10, 10, 19, 19},
        {"rectangle ending in the press column", 1, 1.0f, 10, 10, 10, 20, 9, 10, 10, 19},
        {"rectangle two pixels", 1, 1.0f, 10, 10, 12, 12, 10, 10, 11, 11},
        {"rectangle at zoom 2", 1, 2.0f, 21, 21, 41, 41, 10, 10, 19, 19},
        {"rectangle at zoom 1.2", 1, 1.2f, 13, 13, 25, 25, 10, 10, 19, 19},
        {"rectangle at zoom 0.5", 1, 0.5f, 4, 4, 14, 12, 8, 8, 27, 23},
        // The ellipse's box: centre 14, radii 4 after the truncating halves.
        {"ellipse", 2, 1.0f, 10, 10, 20, 20, 10, 10, 18, 18},
        {"ellipse at zoom 2", 2, 2.0f, 21, 21, 41, 41, 10, 10, 18, 18},
        {"ellipse at zoom 1.44", 2, 1.44f, 15, 15, 29, 38, 10, 10, 18, 24},
        // A line from the adjusted press point to the adjusted end.
        {"line", 0, 1.0f, 10, 5, 30, 15, 10, 5, 29, 14},
        {"line dragged up and left", 0, 1.0f, 30, 15, 10, 5, 10, 5, 29, 14},
        {"line at zoom 2", 0, 2.0f, 20, 10, 60, 30, 10, 5, 29, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageForm* form = Window(40, 30, c.zoom);
        main_form->mask_tool = c.tool;
        Press(form, c.x0, c.y0);
        Move(form, (c.x0 + c.x1) / 2 + 1, (c.y0 + c.y1) / 2 + 1);
        Move(form, c.x1, c.y1);
        const QImage shown = form->PictureControl()->grab().toImage();
        const QRect band = BandBounds(shown);
        const auto [from_x, to_x] = ControlSpan(c.left, c.right, c.zoom);
        const auto [from_y, to_y] = ControlSpan(c.top, c.bottom, c.zoom);
        const auto on_band = [&](int x, int y) { return shown.pixel(x, y) != qRgb(255, 255, 255); };
        if (c.tool == 0) {
            // From the first control pixel of the first picture pixel to that
            // of the last, both drawn; not a box.
            const int ax = c.x0 < c.x1 ? from_x : ControlSpan(c.right, c.right, c.zoom).first;
            const int ay = c.y0 < c.y1 ? from_y : ControlSpan(c.bottom, c.bottom, c.zoom).first;
            const int ex = c.x0 < c.x1 ? ControlSpan(c.right, c.right, c.zoom).first : from_x;
            const int ey = c.y0 < c.y1 ? ControlSpan(c.bottom, c.bottom, c.zoom).first : from_y;
            EXPECT_EQ(band, QRect(QPoint(std::min(ax, ex), std::min(ay, ey)), QPoint(std::max(ax, ex), std::max(ay, ey))));
            EXPECT_TRUE(on_band(ax, ay));
            EXPECT_TRUE(on_band(ex, ey));
            EXPECT_FALSE(on_band(ax, ey));
            EXPECT_FALSE(on_band(ex, ay));
        } else {
            EXPECT_EQ(band, QRect(QPoint(from_x, from_y), QPoint(to_x, to_y)));
            const QPoint middle = band.center();
            if (band.width() > 2 && band.height() > 2) {
                EXPECT_FALSE(on_band(middle.x(), middle.y())) << "an outline, not a filled box";
            }
            EXPECT_TRUE(on_band(band.left(), middle.y()));
            EXPECT_TRUE(on_band(middle.x(), band.bottom()));
            // The ellipse leaves its box's corners; the rectangle runs through them.
            EXPECT_EQ(on_band(band.left(), band.top()), c.tool == 1);
            EXPECT_EQ(on_band(band.right(), band.bottom()), c.tool == 1);
        }
        Release(form, c.x1, c.y1);
        EXPECT_FALSE(form->BandShown());
        // What was selected lies inside the band's picture pixels; the
        // rectangle's fills them exactly.
        const workspace::SelectionRect selected = workspace::MaskBounds(form->mask);
        if (c.tool == 1) {
            EXPECT_EQ(selected.left, c.left);
            EXPECT_EQ(selected.top, c.top);
            EXPECT_EQ(selected.right, c.right);
            EXPECT_EQ(selected.bottom, c.bottom);
        } else {
            ASSERT_TRUE(form->HasSelection());
            EXPECT_GE(selected.left, c.left);
            EXPECT_GE(selected.top, c.top);
            EXPECT_LE(selected.right, c.right);
            EXPECT_LE(selected.bottom, c.bottom);
        }
        delete form;
    }
}

TEST_F(SelectionTools, NoBandWhileTheMouseIsBackOnThePressPoint)
{
    TImageForm* form = Window(40, 40);
    Press(form, 10, 10);
    Move(form, 20, 20);
    ASSERT_TRUE(form->BandShown());
    Move(form, 10, 10);  // a release here is a click: it selects nothing
    EXPECT_FALSE(form->BandShown());
    EXPECT_FALSE(BandBounds(form->PictureControl()->grab().toImage()).isValid());
    Release(form, 10, 10);
    EXPECT_FALSE(form->HasSelection());
}

TEST_F(SelectionTools, BandAndDraggedOutlineMoveInWholePicturePixelsWhenZoomed)
{
    TImageForm* form = Window(20, 20, 2.0f);
    QWidget* control = form->PictureControl();
    const auto shown = [&](int x, int y) { return control->grab().toImage().pixel(x, y); };
    const QRgb white = qRgb(255, 255, 255);
    Press(form, 11, 11);  // picture pixel (5, 5), control pixel (10, 10)
    Move(form, 31, 31);   // picture pixel (15, 15), control pixel (30, 30)
    EXPECT_EQ(form->anchor_screen_x, 10);
    EXPECT_EQ(form->current_screen_y, 30);
    EXPECT_NE(shown(10, 20), white);
    EXPECT_EQ(shown(11, 20), white);
    Release(form, 31, 31);
    // Picture pixels 5..14: the outline starts at control pixel 10.
    EXPECT_EQ(form->ViewBitmap().pixel(10, 20), qRgb(255, 255, 0));
    Press(form, 21, 21);  // (10, 10)
    Move(form, 27, 21);   // (13, 10): three picture pixels, six control pixels
    EXPECT_EQ(form->ViewBitmap().pixel(16, 20), qRgb(255, 255, 0));
    EXPECT_NE(form->ViewBitmap().pixel(10, 20), qRgb(255, 255, 0));
    Release(form, 27, 21);
    EXPECT_TRUE(Selected(form, 8, 10));
    EXPECT_FALSE(Selected(form, 7, 10));
}

// Moves along a row keep the y, moves along a column the x: the band and a
// dragged outline follow each of them, not only moves that change both.
TEST_F(SelectionTools, BandAndDraggedOutlineFollowADragAlongARowAndAlongAColumn)
{
    TImageForm* form = Window(50, 50);
    // What the window shows once the events are through: painted only where
    // a move asked for it (a grab of the control would paint it anew).
    const auto band = [&] {
        ProcessEvents();
        QWidget* control = form->PictureControl();
        const QPoint at = control->mapTo(main_form, QPoint(0, 0));
        return BandBounds(main_form->screen()
                              ->grabWindow(main_form->winId(), at.x(), at.y(), control->width(), control->height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32));
    };
    Press(form, 5, 5);
    Move(form, 20, 20);
    ASSERT_EQ(band(), QRect(QPoint(5, 5), QPoint(19, 19)));
    for (int x : {25, 30, 35}) {
        Move(form, x, 20);  // along row 20
        EXPECT_EQ(band(), QRect(QPoint(5, 5), QPoint(x - 1, 19))) << "at x " << x;
    }
    for (int y : {25, 30, 35}) {
        Move(form, 35, y);  // along column 35
        EXPECT_EQ(band(), QRect(QPoint(5, 5), QPoint(34, y - 1))) << "at y " << y;
    }
    Release(form, 35, 35);
    const workspace::SelectionRect selected = workspace::MaskBounds(form->mask);
    EXPECT_EQ(selected.right, 34);
    EXPECT_EQ(selected.bottom, 34);

    // The selection 5..34 dragged from (10, 10): along row 12, then along column 20.
    const QRgb yellow = qRgb(255, 255, 0);
    Press(form, 10, 10);
    Move(form, 12, 12);
    ASSERT_EQ(form->ViewBitmap().pixel(7, 20), yellow);  // the left edge, moved two columns
    Move(form, 16, 12);
    Move(form, 20, 12);
    EXPECT_EQ(form->ViewBitmap().pixel(15, 20), yellow) << "the left edge follows along the row";
    EXPECT_NE(form->ViewBitmap().pixel(7, 20), yellow);
    Move(form, 20, 16);
    Move(form, 20, 20);
    EXPECT_EQ(form->ViewBitmap().pixel(25, 15), yellow) << "the top edge follows along the column";
    EXPECT_NE(form->ViewBitmap().pixel(25, 7), yellow);
    Release(form, 20, 20);
    EXPECT_TRUE(Selected(form, 15, 15));
    EXPECT_FALSE(Selected(form, 14, 15));
    EXPECT_TRUE(Selected(form, 44, 44));
}

TEST_F(SelectionTools, CursorFollowsTheSelectionAndTheSubtractingKeys)
{
    TImageForm* form = Window(20, 20);
    Drag(form, 0, 0, 10, 10);
    Move(form, 5, 5);
    EXPECT_EQ(form->PictureControl()->cursor().shape(), Qt::SizeAllCursor);
    Move(form, 6, 6, Qt::AltModifier);
    EXPECT_EQ(form->PictureControl()->cursor().shape(), Qt::CrossCursor);
    Move(form, 7, 7);
    EXPECT_EQ(form->PictureControl()->cursor().shape(), Qt::SizeAllCursor);
    Move(form, 8, 8, Qt::ControlModifier);  // a press now would cut, not move
    EXPECT_EQ(form->PictureControl()->cursor().shape(), Qt::CrossCursor);
    Move(form, 7, 7);
    EXPECT_EQ(form->PictureControl()->cursor().shape(), Qt::SizeAllCursor);
    Move(form, 15, 15);
    EXPECT_EQ(form->PictureControl()->cursor().shape(), Qt::CrossCursor);
    EXPECT_EQ(main_form->Readout(), "X: 16 Y: 16");
}

namespace {

// Every sample of the mask, to compare masks pixel for pixel.
std::vector<Magick::Quantum> MaskSamples(const Magick::Image& mask)
{
    Magick::Image shared = mask;
    Magick::Pixels view(shared);
    const Magick::PixelPacket* p = view.getConst(0, 0, mask.columns(), mask.rows());
    std::vector<Magick::Quantum> out;
    if (!p) return out;
    for (std::size_t i = 0; i < mask.columns() * mask.rows(); ++i) {
        out.push_back(p[i].red);
        out.push_back(p[i].green);
        out.push_back(p[i].blue);
    }
    return out;
}

} // namespace

TEST_F(SelectionTools, EachChangeWritesIntoTheMasksOwnPixelsAndEachUndoGivesItsMaskBack)
{
    // A chain of changes on one window, each undone afterwards in turn: the
    // shapes and the inversion write into the mask's own pixels (no copy of
    // all of them for the entry), and every undo gives back the mask before
    // its change, pixel for pixel, whatever the changes in between touched.
    struct Change {
        const char* name;
        QAction* TMainForm::*tool; // null: Invert selection
        int x0, y0, x1, y1;
        Qt::KeyboardModifiers keys;
    };
    // Each press without Ctrl lands on a pixel that is not selected (a press
    // on one would move the selection, which makes a new mask by design).
    const Change changes[] = {
        {"first rectangle", &TMainForm::MaskRectangle, 3, 4, 20, 15, Qt::NoModifier},
        {"invert", nullptr, 0, 0, 0, 0, Qt::NoModifier},
        {"invert again", nullptr, 0, 0, 0, 0, Qt::NoModifier},
        {"ellipse added beside the rectangle", &TMainForm::MaskEllipse, 22, 2, 40, 25, Qt::ShiftModifier},
        {"rectangle subtracted across both", &TMainForm::MaskRectangle, 10, 10, 30, 13, Qt::ControlModifier},
        {"line added from edge to edge", &TMainForm::MaskLine, 0, 31, 41, 0, Qt::ShiftModifier},
        {"a new ellipse far from the old selection", &TMainForm::MaskEllipse, 1, 26, 12, 31, Qt::NoModifier},
        {"invert the ellipse and its blended rim", nullptr, 0, 0, 0, 0, Qt::NoModifier},
        {"invert it back", nullptr, 0, 0, 0, 0, Qt::NoModifier},
        {"a new rectangle at the bottom right", &TMainForm::MaskRectangle, 30, 28, 41, 31, Qt::NoModifier},
    };
    TImageForm* form = Window(42, 32);
    std::vector<std::vector<Magick::Quantum>> before;
    for (const Change& c : changes) {
        before.push_back(MaskSamples(form->mask));
        const MagickLib::Image* own = form->mask.constImage();
        if (c.tool) {
            if (!c.keys.testFlag(Qt::ControlModifier)) {
                ASSERT_FALSE(Selected(form, c.x0, c.y0)) << c.name;
            }
            UseTool(main_form->*c.tool);
            // A new shape's press clears the old selection, in the mask's own pixels too.
            Drag(form, c.x0, c.y0, c.x1, c.y1, c.keys);
        } else {
            main_form->InvertSelection->trigger();
        }
        EXPECT_EQ(form->mask.constImage(), own) << c.name;
        EXPECT_NE(MaskSamples(form->mask), before.back()) << c.name;
    }
    for (std::size_t i = std::size(changes); i-- > 0;) {
        main_form->Undo->trigger();
        EXPECT_EQ(MaskSamples(form->mask), before[i]) << "undo of " << changes[i].name;
    }
    EXPECT_FALSE(main_form->Undo->isEnabled());
    delete form;
}
