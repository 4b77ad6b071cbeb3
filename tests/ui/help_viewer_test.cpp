#include "platform/Environment.h"
#include "platform/HelpViewer.h"
#include "platform/ParamDialog.h"
#include "stereo/StereoHMDlg.h"
#include "support/AppFixture.h"
#include "support/ScriptedUi.h"
#include "viewer/HMOptionsDlg.h"
#include "viewer/StatisticsDlg.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

using testing_support::AppFixture;
using testing_support::ScriptedUi;

#include <functional>
#include <memory>

namespace {

// The text of the first block that shows at the top of the viewer.
QString TopBlockText(platform::HelpViewer& viewer)
{
    return viewer.cursorForPosition(QPoint(4, 4)).block().text();
}

QString Book() { return platform::ProgramFolder() + "Doc/Tessarine.html"; }

} // namespace

TEST(HelpViewer, OpensEachTopicAtItsHeading)
{
    ScriptedUi ui;
    auto* viewer = new platform::HelpViewer();
    viewer->resize(400, 200);
    struct Case { int context; const char* heading; };
    for (const Case& c : {Case{42, "Calculate Height Map"}, Case{31, "Set Scale"}, Case{2, "Tessarine"}}) {
        viewer->showTopic(Book(), c.context);
        QCoreApplication::processEvents();
        EXPECT_TRUE(viewer->isVisible()) << c.context;
        EXPECT_EQ(viewer->source().fragment(), platform::HelpAnchor(c.context));
        EXPECT_EQ(TopBlockText(*viewer), c.heading) << c.context;
    }
    EXPECT_TRUE(ui.boxes.empty());
    viewer->close(); // deletes itself
    QCoreApplication::processEvents();
}

TEST(HelpViewer, AMissingBookIsReportedWithItsPathAndNothingOpens)
{
    ScriptedUi ui;
    auto* viewer = new platform::HelpViewer();
    const QString missing = platform::ProgramFolder() + "Doc/missing.html";
    viewer->showTopic(missing, 42);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Tessarine");
    EXPECT_EQ(ui.boxes[0].text, "Help file not found\n" + missing);
    EXPECT_FALSE(viewer->isVisible());
    delete viewer;
}

namespace {

// The one help viewer on screen, wherever it stands.
platform::HelpViewer* ShownViewer()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* viewer = qobject_cast<platform::HelpViewer*>(widget); viewer && viewer->isVisible()) return viewer;
    return nullptr;
}

// A click through the window system, which drops input to windows that a
// modal window blocks: true when it reached the viewer (the caret went there).
bool ClickReaches(platform::HelpViewer& viewer)
{
    // Never twice at one place, which would be a double click.
    static int clicks = 0;
    const QRect area = viewer.viewport()->rect();
    const QPoint point(area.width() / 2, area.height() * (1 + clicks++ % 3) / 4);
    QCoreApplication::processEvents();
    const int away = viewer.cursorForPosition(point).position() == 0 ? 1 : 0;
    QTextCursor start = viewer.textCursor();
    start.setPosition(away);
    viewer.setTextCursor(start);
    QTest::mouseClick(viewer.windowHandle(), Qt::LeftButton, {}, viewer.viewport()->mapTo(&viewer, point));
    QCoreApplication::processEvents();
    const int caret = viewer.textCursor().position();
    return caret != away && caret == viewer.cursorForPosition(point).position();
}

struct DialogCase {
    const char* name;
    std::function<platform::ParamDialog*()> make;
    std::function<QPushButton*(platform::ParamDialog&)> help;
    int context;
};

} // namespace

// Help in a running dialog: the topic can be read, clicked and scrolled while
// the dialog stays open, and the viewer stays on screen after the dialog.
TEST_F(AppFixture, HelpViewerIsUsableBesideEachRunningDialog)
{
    platform::setUi(nullptr); // the real help viewer and the dialogs' own loops
    const DialogCase cases[] = {
        {"TStereoHMDlg", [] { return new TStereoHMDlg(); },
         [](platform::ParamDialog& d) { return static_cast<TStereoHMDlg&>(d).Button3; }, 42},
        {"THMOptionsDlg", [] { return new THMOptionsDlg(); },
         [](platform::ParamDialog& d) { return static_cast<THMOptionsDlg&>(d).Button1; }, 40},
        {"TStatisticsDlg", [] { return new TStatisticsDlg(); },
         [](platform::ParamDialog& d) { return static_cast<TStatisticsDlg&>(d).Button3; }, 29},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<platform::ParamDialog> dialog(c.make());
        bool checked = false;
        QTimer::singleShot(0, dialog.get(), [&] {
            c.help(*dialog)->click();
            QCoreApplication::processEvents();
            platform::HelpViewer* viewer = ShownViewer();
            checked = true;
            EXPECT_EQ(QApplication::activeModalWidget(), dialog.get());
            EXPECT_TRUE(dialog->isVisible());
            ASSERT_NE(viewer, nullptr);
            EXPECT_EQ(viewer->source().fragment(), platform::HelpAnchor(c.context));
            ASSERT_NE(viewer->windowHandle(), nullptr);
            EXPECT_TRUE(ClickReaches(*viewer));
            EXPECT_TRUE(dialog->isVisible());
            dialog->reject();
        });
        EXPECT_EQ(platform::execDialog(*dialog), platform::mrCancel);
        EXPECT_TRUE(checked);
        dialog.reset();
        QCoreApplication::processEvents();
        // The viewer outlives the dialog, on its own and still usable.
        platform::HelpViewer* viewer = ShownViewer();
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->parentWidget(), nullptr);
        EXPECT_TRUE(ClickReaches(*viewer));
    }
    if (platform::HelpViewer* viewer = ShownViewer()) viewer->close();
    ProcessEvents();
    EXPECT_EQ(ShownViewer(), nullptr);
    platform::setUi(ui.get());
}

// Help in a dialog opened from a dialog: the viewer goes with the inner one,
// comes back to the outer one when the inner one closes (it would otherwise
// be a window that the outer dialog's modality blocks), and is not moved or
// resized on the way. This platform keeps a re-parented window where it was
// by itself, so the place checks below do not show the viewer's own putting
// back of its place; a window manager is where that would show.
TEST_F(AppFixture, HelpViewerFollowsNestedDialogs)
{
    platform::setUi(nullptr); // the real help viewer and the dialogs' own loops
    TStereoHMDlg outer;
    THMOptionsDlg inner;
    const QRect place(137, 91, 455, 333);
    bool checked = false;
    QTimer::singleShot(0, &outer, [&] {
        outer.Button3->click();
        QCoreApplication::processEvents();
        platform::HelpViewer* viewer = ShownViewer();
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->parentWidget(), &outer);
        viewer->setGeometry(place);
        QCoreApplication::processEvents();
        ASSERT_EQ(viewer->geometry(), place);
        QTimer::singleShot(0, &inner, [&] {
            inner.Button1->click();
            QCoreApplication::processEvents();
            ASSERT_EQ(ShownViewer(), viewer);
            EXPECT_EQ(viewer->parentWidget(), &inner);
            EXPECT_EQ(viewer->source().fragment(), platform::HelpAnchor(40));
            EXPECT_EQ(viewer->geometry(), place);
            EXPECT_TRUE(ClickReaches(*viewer));
            inner.reject();
        });
        EXPECT_EQ(platform::execDialog(inner), platform::mrCancel);
        QCoreApplication::processEvents();
        // Back beside the outer dialog, where the user left it, and usable.
        checked = true;
        EXPECT_EQ(QApplication::activeModalWidget(), &outer);
        ASSERT_EQ(ShownViewer(), viewer);
        EXPECT_EQ(viewer->parentWidget(), &outer);
        EXPECT_EQ(viewer->geometry(), place);
        EXPECT_TRUE(ClickReaches(*viewer));
        outer.reject();
    });
    EXPECT_EQ(platform::execDialog(outer), platform::mrCancel);
    QCoreApplication::processEvents();
    EXPECT_TRUE(checked);
    // On its own after the last dialog, still where it was.
    platform::HelpViewer* viewer = ShownViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->parentWidget(), nullptr);
    EXPECT_EQ(viewer->geometry(), place);
    EXPECT_TRUE(ClickReaches(*viewer));
    viewer->close();
    ProcessEvents();
    EXPECT_EQ(ShownViewer(), nullptr);
    platform::setUi(ui.get());
}
