// The sizes children open at, Cascade, and a workspace that scrolls, on the
// real window system and style.
#include "support/AppFixture.h"
#include "support/SamplePair.h"

#include "viewer/HMForm.h"
#include "viewer/OGLHMForm.h"
#include "workspace/ImageForm.h"
#include "support/WaitFor.h"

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

    // The width the caption's text takes as drawn in the title bar of `child`
    // at `width`: the columns that differ from the same title bar without it.
    static int DrawnCaptionWidth(QMdiSubWindow* child, int width)
    {
        const QSize size = child->size();
        const QString caption = child->windowTitle();
        child->resize(width, size.height());
        const QRect bar(0, 0, width, child->widget()->y());
        const QImage with_text = child->grab(bar).toImage();
        child->setWindowTitle(QStringLiteral(" "));
        const QImage without = child->grab(bar).toImage();
        child->setWindowTitle(caption);
        child->resize(size);
        int first = -1, last = -1;
        for (int x = 0; x < with_text.width(); ++x)
            for (int y = 0; y < with_text.height(); ++y)
                if (with_text.pixel(x, y) != without.pixel(x, y)) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        return first < 0 ? 0 : last - first + 1;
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_form, testing_support::kWindowSystemDeadlineMs));
    OpenPairAndScan();
    const QList<QMdiSubWindow*> children = main_form->MdiArea()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(children.size(), 4);
    // Pictures 200 x 150, the map 184 x 134 (the scan window taken off), each
    // with 40 pixels each way, wider where their captions need it; the 3-D
    // window its own 508 x 434; none larger than the workspace.
    const std::map<QString, QSize> picture_rule{
        {"dome-right.png", QSize(240, 190)}, {"dome-left.png", QSize(240, 190)},
        {"THMForm", QSize(224, 174)}, {"TOGLHMForm", QSize(508, 434).boundedTo(Workspace())}};
    auto key = [](QMdiSubWindow* child) {
        const QString kind = QString::fromLatin1(child->metaObject()->className());
        return kind == "TImageForm" ? static_cast<TImageForm*>(child)->GetTitle() : kind;
    };
    std::map<QString, QSize> opened;
    for (QMdiSubWindow* child : children) {
        SCOPED_TRACE(key(child).toStdString());
        const QSize rule = picture_rule.at(key(child));
        EXPECT_EQ(child->height(), rule.height());
        EXPECT_GE(child->width(), rule.width());
        EXPECT_LE(child->width(), Workspace().width());
        opened[key(child)] = child->size();
    }
    EXPECT_EQ(opened.at("TOGLHMForm"), picture_rule.at("TOGLHMForm"));

    main_form->WindowCascade->trigger();
    ProcessEvents();
    for (QMdiSubWindow* child : children) {
        SCOPED_TRACE(key(child).toStdString());
        EXPECT_EQ(child->size(), opened.at(key(child)));
    }
}

TEST_F(WindowLayout, AnAnaglyphOfLargePicturesOpensWithinTheWorkspace)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_form, testing_support::kWindowSystemDeadlineMs));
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_form, testing_support::kWindowSystemDeadlineMs));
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_form, testing_support::kWindowSystemDeadlineMs));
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

TEST_F(WindowLayout, NewPictureWindowsAreWideEnoughForTheirWholeCaption)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_form, testing_support::kWindowSystemDeadlineMs));
    struct Case {
        const char* title;
        QSize picture;
    };
    const Case cases[] = {
        {"small.png", {100, 80}},
        {"dome-left.png", {200, 150}},
        {"a tiny picture with a long name.png", {20, 20}},
        {"wide.png", {700, 60}},
        {"a name far longer than the workspace is wide, a name far longer than the workspace is wide, "
         "a name far longer than the workspace is wide.png", {100, 80}},
    };
    constexpr int kUnlimited = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TImageForm* form = ShowPicture(Magick::Image(Magick::Geometry(c.picture.width(), c.picture.height()),
                                                     Magick::Color("grey")), QString::fromUtf8(c.title));
        const QSize rule = c.picture + QSize(40, 40);
        EXPECT_EQ(form->height(), rule.height());
        ASSERT_GE(form->width(), rule.width());
        const int whole = DrawnCaptionWidth(form, kUnlimited);
        ASSERT_GT(whole, 0);
        if (form->width() == Workspace().width()) {
            // Bounded by the workspace: the caption may be cut there.
            EXPECT_GT(whole, DrawnCaptionWidth(form, form->width())) << "only a caption too long is bounded";
            continue;
        }
        // Drawn centred, the text may fall a pixel differently at another width.
        EXPECT_NEAR(DrawnCaptionWidth(form, form->width()), whole, 1) << "the caption is cut at width " << form->width();
        if (form->width() > rule.width()) {
            // Wider than the picture asks only as far as the caption needs.
            EXPECT_LT(DrawnCaptionWidth(form, form->width() - 20), whole - 1) << "wider than the caption needs";
        }
    }
    // A picture wider than its caption keeps the picture + 40.
    auto* wide = qobject_cast<TImageForm*>(main_form->MdiArea()->subWindowList(QMdiArea::CreationOrder).at(3));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->width(), 740);
}
