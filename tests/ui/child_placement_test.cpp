// Where a new child stands: its caption and close box stay in the workspace,
// and what has to fit is the whole window, frame and caption bar included.
#include "support/AppFixture.h"

#include "platform/MdiChild.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <ostream>

// Readable points in failure messages.
static void PrintTo(const QPoint& point, std::ostream* os) { *os << point.x() << ", " << point.y(); }

namespace {

using ChildPlacement = testing_support::AppFixture;

} // namespace

TEST_F(ChildPlacement, AWindowWhoseFrameCrossesTheRightOrBottomEdgeMovesBack)
{
    main_form->resize(900, 700);
    ProcessEvents();
    QMdiArea* area = main_form->MdiArea();
    auto* child = new QMdiSubWindow();
    child->setWidget(new QLabel(QStringLiteral("inside")));
    area->addSubWindow(child);
    child->resize(300, 200);
    child->show();
    ProcessEvents();
    const QSize workspace = area->viewport()->size();
    const QSize frame = child->size();
    const QSize inside = child->widget()->size();
    // Places where the frame crosses an edge and the inside does not.
    ASSERT_GT(frame.width(), inside.width());
    ASSERT_GT(frame.height(), inside.height());
    ASSERT_GT(workspace.width(), frame.width() + 20);
    ASSERT_GT(workspace.height(), frame.height() + 20);
    const int right = workspace.width() - frame.width();    // the frame ends on the right edge
    const int bottom = workspace.height() - frame.height(); // and on the bottom edge
    struct Case { const char* what; QPoint place, kept; };
    for (const Case& c : {
             Case{"frame one pixel past the right edge", {right + 1, 10}, {0, 10}},
             Case{"frame one pixel past the bottom edge", {10, bottom + 1}, {10, 0}},
             Case{"frame past both", {right + 1, bottom + 1}, {0, 0}},
             Case{"frame up to the right edge", {right, 10}, {right, 10}},
             Case{"frame up to the bottom edge", {10, bottom}, {10, bottom}},
             Case{"left of the workspace", {-1, 10}, {0, 10}},
             Case{"above the workspace", {10, -1}, {10, 0}},
         }) {
        SCOPED_TRACE(c.what);
        child->move(c.place);
        ASSERT_EQ(child->pos(), c.place);
        platform::KeepCaptionInWorkspace(child);
        EXPECT_EQ(child->pos(), c.kept);
        EXPECT_EQ(child->size(), frame);
    }
}
