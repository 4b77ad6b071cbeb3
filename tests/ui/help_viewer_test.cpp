#include "platform/Environment.h"
#include "platform/HelpViewer.h"
#include "support/ScriptedUi.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

using testing_support::ScriptedUi;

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
