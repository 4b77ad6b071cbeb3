// The sizes children open at, Cascade, and a workspace that scrolls, on the
// real window system and style.
#include "support/AppFixture.h"
#include "support/SamplePair.h"

#include "viewer/HMForm.h"
#include "viewer/OGLHMForm.h"
#include "workspace/ImageForm.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>
#include <map>
#include <ostream>

using testing_support::AppFixture;

// Readable sizes in failure messages.
inline void PrintTo(const QSize& size, std::ostream* os) { *os << size.width() << " x " << size.height(); }

namespace {

class WindowLayout : public AppFixture {
protected:
    QSize Workspace() const { return main_form->MdiArea()->viewport()->size(); }

    // The caption bar (close box included) of a child, in the workspace's coordinates.
    static QRect CaptionBar(const QMdiSubWindow* child)
    {
        return QRect(child->pos(), QSize(child->width(), child->widget()->y()));
    }

    // The two sample pictures (200 x 150) and the height map made from them.
    void OpenPairAndScan()
    {
        testing_support::OpenSamplePairAndScan(*main_form, *ui);
        ProcessEvents();
        ASSERT_TRUE(ui->boxes.empty()) << ui->boxes[0].text.toStdString();
    }
};

} // namespace

TEST_F(WindowLayout, NewChildrenOpenAtAUsableSizeAndCascadeKeepsIt)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_form));
    OpenPairAndScan();
    const QList<QMdiSubWindow*> children = main_form->MdiArea()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(children.size(), 4);
    // Pictures 200 x 150, the map 184 x 134 (the scan window taken off), each
    // with 40 pixels each way; the 3-D window its own 508 x 434; none larger
    // than the workspace.
    const std::map<QString, QSize> expected{
        {"dome-right.png", QSize(240, 190)}, {"dome-left.png", QSize(240, 190)},
        {"THMForm", QSize(224, 174)}, {"TOGLHMForm", QSize(508, 434).boundedTo(Workspace())}};
    auto key = [](QMdiSubWindow* child) {
        const QString kind = QString::fromLatin1(child->metaObject()->className());
        return kind == "TImageForm" ? static_cast<TImageForm*>(child)->GetTitle() : kind;
    };
    for (QMdiSubWindow* child : children) {
        SCOPED_TRACE(key(child).toStdString());
        EXPECT_EQ(child->size(), expected.at(key(child)));
    }

    main_form->WindowCascade->trigger();
    ProcessEvents();
    for (QMdiSubWindow* child : children) {
        SCOPED_TRACE(key(child).toStdString());
        EXPECT_EQ(child->size(), expected.at(key(child)));
    }
}

TEST_F(WindowLayout, AnAnaglyphOfLargePicturesOpensWithinTheWorkspace)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_form));
    for (const char* title : {"left", "right"}) {
        auto* form = new TImageForm();
        main_form->AddChild(form);
        form->image = Magick::Image(Magick::Geometry(1200, 900), Magick::Color(title[0] == 'l' ? "red" : "cyan"));
        form->ResetSelectionMask();
        form->RefreshAll();
        form->SetTitle(title);
        EXPECT_EQ(form->size(), Workspace());
    }
    ui->dialog_scripts.push_back([](QDialog& dialog) {
        auto* left = dialog.findChild<QComboBox*>("ComboImageLeft");
        auto* right = dialog.findChild<QComboBox*>("ComboImageRight");
        left->setCurrentIndex(left->findText("left"));
        right->setCurrentIndex(right->findText("right"));
        dialog.findChild<QLineEdit*>("EditResult")->setText("Anaglyph");
        return platform::mrOk;
    });
    main_form->StereoAnaglyph->trigger();
    ProcessEvents();
    ASSERT_TRUE(ui->boxes.empty());
    auto* result = qobject_cast<TImageForm*>(main_form->MdiArea()->currentSubWindow());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetTitle(), "Anaglyph");
    EXPECT_EQ(result->size(), Workspace());
}

TEST_F(WindowLayout, AWindowReachingPastTheWorkspaceCanBeScrolledIntoView)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_form));
    auto* form = new TImageForm();
    main_form->AddChild(form);
    form->image = Magick::Image(Magick::Geometry(1600, 1200), Magick::Color("grey"));
    form->ResetSelectionMask();
    form->RefreshAll();
    form->SetTitle("large");
    ProcessEvents();
    // A window as large as the workspace allows.
    EXPECT_EQ(form->size(), Workspace());

    QMdiArea* area = main_form->MdiArea();
    struct Case { const char* what; QPoint place; };
    for (const Case& c : {Case{"past the bottom right", QPoint(300, 200)}, Case{"caption above the top", QPoint(-150, -120)}}) {
        SCOPED_TRACE(c.what);
        form->move(c.place);
        ProcessEvents();
        QScrollBar* across = area->horizontalScrollBar();
        QScrollBar* down = area->verticalScrollBar();
        ASSERT_TRUE(across->isVisible());
        ASSERT_TRUE(down->isVisible());
        // Either end of the scroll bars brings the window's corner on that side into view.
        across->setValue(across->minimum());
        down->setValue(down->minimum());
        ProcessEvents();
        EXPECT_GE(form->geometry().left(), 0);
        EXPECT_GE(form->geometry().top(), 0);
        across->setValue(across->maximum());
        down->setValue(down->maximum());
        ProcessEvents();
        EXPECT_LE(form->geometry().right(), area->viewport()->width() - 1);
        EXPECT_LE(form->geometry().bottom(), area->viewport()->height() - 1);
    }
}

TEST_F(WindowLayout, NewChildrenOpenWithCaptionAndCloseBoxInTheWorkspace)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_form));
    const QRect workspace(QPoint(0, 0), Workspace());
    // Pictures each wider than half the workspace: the place the workspace
    // gives the second lies right of the first, where it would not fit.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TImageForm* form = ShowPicture(Magick::Image(Magick::Geometry(600, 300), Magick::Color("grey")),
                                       QStringLiteral("picture %1").arg(i));
        EXPECT_EQ(form->size(), QSize(640, 340).boundedTo(Workspace()));
        EXPECT_TRUE(workspace.contains(CaptionBar(form))) << "caption at " << form->x() << ", " << form->y();
    }

    // A height map wider than the workspace, filled after it was shown, and its 3-D window.
    auto* map = new THMForm();
    main_form->AddChild(map);
    map->SetTitle("large");
    const int columns = 800, rows = 500;
    auto* grid = static_cast<float*>(std::malloc(sizeof(float) * columns * rows));
    for (int i = 0; i < columns * rows; ++i) grid[i] = static_cast<float>(i % columns);
    ASSERT_TRUE(map->SetHeightMap(grid, columns, rows));
    auto* view_window = new TOGLHMForm();
    main_form->AddChild(view_window);
    map->LinkTo3D(view_window);
    map->ShowIn3D();
    ProcessEvents();
    EXPECT_EQ(map->size(), QSize(840, 540).boundedTo(Workspace()));
    EXPECT_TRUE(workspace.contains(CaptionBar(map))) << "caption at " << map->x() << ", " << map->y();
    EXPECT_EQ(view_window->size(), QSize(508, 434).boundedTo(Workspace()));
    EXPECT_TRUE(workspace.contains(CaptionBar(view_window)))
        << "caption at " << view_window->x() << ", " << view_window->y();

    // Once open, a window made wider than the workspace stays where it is.
    view_window->move(100, 50);
    view_window->resize(Workspace().width(), view_window->height());
    ProcessEvents();
    EXPECT_EQ(view_window->pos(), QPoint(100, 50));
}
