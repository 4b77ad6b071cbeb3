// Pictures that would exhaust memory or disk: Open reads the header first and
// refuses what the shared memory budget cannot hold, the zoom steps, New, the
// texture maps and the anaglyph ask the same budget, and a failed zoom or
// mask leaves no half-made state behind.
#include "support/AppFixture.h"
#include "support/RandomPicture.h"
#include "support/ScopedMagickTmpDir.h"
#include "support/ClaimedSizePng.h"
#include "support/Deadline.h"
#include "support/ScopedResourcePolicy.h"

#include "platform/Guard.h"

#include "operations/StereoImageDlg.h"
#include "stereo/ProgressDlg.h"
#include "texture/GLCMDlg.h"

#include "workspace/ImageForm.h"
#include "workspace/NewImageDlg.h"
#include "workspace/core/ImageDocument.h"
#include "workspace/core/MemoryBudget.h"
#include "workspace/core/ResourcePolicy.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

using testing_support::AppFixture;
using testing_support::BudgetOf;
using testing_support::ScopedResourcePolicy;

namespace {

Magick::Image Noise(unsigned columns, unsigned rows) { return testing_support::RandomBytesPicture(columns, rows, 3); }

// What this process writes to standard error while it lives, kept in a
// file `path` (in the test's own folder).
class CapturedStandardError {
public:
    explicit CapturedStandardError(const QString& path) : file_(std::fopen(path.toLocal8Bit().constData(), "w+"))
    {
        std::fflush(stderr);
        saved_ = ::dup(2);
        ::dup2(::fileno(file_), 2);
    }
    ~CapturedStandardError()
    {
        Restore();
        std::fclose(file_);
    }
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;
    // Ends the capture; what was written.
    std::string Text()
    {
        Restore();
        std::string text;
        std::rewind(file_);
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, got);
        return text;
    }

private:
    void Restore()
    {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_ = -1;
};

const QString kFail = QStringLiteral("Fail opening file: ");

class ResourceLimits : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(temporary.IsValid());
    }

    // Runs the texture analyser on the window titled `title` with the
    // dialog's defaults (a 7 x 7 rectangle, every feature), its progress
    // window in its real modal loop.
    void AnalyseTexture(const QString& title)
    {
        ui->dialog_scripts.push_back([title](QDialog& d) {
            auto& dialog = dynamic_cast<TGLCMDlg&>(d);
            dialog.ComboImages->setCurrentIndex(dialog.ComboImages->findText(title));
            return platform::mrOk;
        });
        ui->dialog_scripts.push_back([](QDialog& d) { return testing_support::RunRealModal(d); });
        main_form->TextureAnalyzer->setEnabled(true);
        main_form->TextureAnalyzer->trigger();
        ProcessEvents();
    }

    void MakeAnaglyph(const QString& left, const QString& right)
    {
        ui->dialog_scripts.push_back([left, right](QDialog& d) {
            auto& dialog = dynamic_cast<TStereoImageDlg&>(d);
            dialog.ComboImageLeft->setCurrentIndex(dialog.ComboImageLeft->findText(left));
            dialog.ComboImageRight->setCurrentIndex(dialog.ComboImageRight->findText(right));
            return platform::mrOk;
        });
        main_form->StereoAnaglyph->trigger();
        ProcessEvents();
    }

    QString WritePicture(const QString& name, unsigned columns, unsigned rows)
    {
        Magick::Image picture(Magick::Geometry(columns, rows), Magick::Color("green"));
        picture.depth(8);
        const QString path = dir.filePath(name);
        picture.write(path.toStdString());
        return path;
    }

    TImageForm* Open(const QString& path) { return OpenThroughDialog(path); }

    std::vector<TImageForm*> Windows() const
    {
        std::vector<TImageForm*> windows;
        for (QMdiSubWindow* child : main_form->MdiArea()->subWindowList(QMdiArea::CreationOrder))
            if (auto* form = qobject_cast<TImageForm*>(child)) windows.push_back(form);
        return windows;
    }

    bool TemporaryFolderEmpty() const { return temporary.IsEmpty(); }

    QTemporaryDir dir;
    // The library's temporary files go where the test can see them.
    testing_support::ScopedMagickTmpDir temporary;
};

} // namespace

TEST_F(ResourceLimits, OpenRefusesAPictureTooLargeForTheMachineBeforeDecodingIt)
{
    // A budget of 1 MB, with the machine's library limits: the first header
    // meets the library's pixel limit, the second only the budget.
    const ScopedResourcePolicy policy(BudgetOf(1u << 20));
    struct Case { std::uint32_t columns, rows; const char* reason; };
    for (const Case& c : {Case{100000, 100000, "Number of pixels exceeds resource limit"},
                          Case{3000, 3000, "The picture (3000 x 3000 pixels) is too large for this machine's memory"}}) {
        ui->boxes.clear();
        const QString path = dir.filePath(QStringLiteral("claimed%1.png").arg(c.columns));
        testing_support::WriteClaimedSizePng(path.toStdString(), c.columns, c.rows);
        const workspace::ImagingCounters before = workspace::CurrentImagingCounters();
        EXPECT_EQ(Open(path), nullptr) << c.columns;
        ASSERT_EQ(ui->boxes.size(), 1u) << c.columns;
        EXPECT_EQ(ui->boxes[0].caption, "Error");
        EXPECT_TRUE(ui->boxes[0].text.startsWith(kFail)) << ui->boxes[0].text.toStdString();
        EXPECT_TRUE(ui->boxes[0].text.contains(QString::fromLatin1(c.reason))) << ui->boxes[0].text.toStdString();
        EXPECT_TRUE(Windows().empty()) << c.columns;
        const workspace::ImagingCounters after = workspace::CurrentImagingCounters();
        EXPECT_EQ(after.memory, before.memory) << c.columns;
        EXPECT_EQ(after.map, 0) << c.columns;
        EXPECT_EQ(after.disk, 0) << c.columns;
        EXPECT_TRUE(TemporaryFolderEmpty()) << c.columns;
    }
}

TEST_F(ResourceLimits, APictureJustUnderTheSharedBudgetOpensAndTheBudgetComesBackOnClosing)
{
    const QString fits = WritePicture("fits.png", 60, 50);
    const QString wider = WritePicture("wider.png", 61, 50);
    const ScopedResourcePolicy policy(BudgetOf(workspace::WindowBytes(60, 50, 60, 50)));

    EXPECT_EQ(Open(wider), nullptr);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, kFail + "The picture (61 x 50 pixels) is too large for this machine's memory");

    TImageForm* first = Open(fits);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetImage()->columns(), 60u);
    EXPECT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(workspace::SharedMemoryBudget().Left(), 0u);

    // Every window counts: a second one does not fit beside the first...
    Open(fits);
    EXPECT_EQ(ui->boxes.size(), 2u);
    EXPECT_EQ(Windows().size(), 1u);
    // ...until the first has gone.
    first->Discard();
    ProcessEvents();
    EXPECT_TRUE(Windows().empty());
    EXPECT_NE(Open(fits), nullptr);
    EXPECT_EQ(ui->boxes.size(), 2u);
}

TEST_F(ResourceLimits, OpenRefusesWhatIsNotARegularFileWithoutBlocking)
{
    const QString fifo = dir.filePath("pipe.png");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // Should the program read the FIFO, a writer comes and goes so that the
    // read ends (with a message naming no FIFO) instead of blocking the test.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done) {
            const int fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // A character device of the test's own (the null device's numbers), so a
    // regression that wrote to it would damage nothing outside the folder.
    QStringList paths{fifo};
    const QString device = dir.filePath("device.png");
    if (::mknod(device.toLocal8Bit().constData(), S_IFCHR | 0666, ::makedev(1, 3)) == 0)
        paths << device;
    else
        RecordProperty("skipped_case", "a character device: making one needs root");
    for (const QString& path : paths) {
        ui->boxes.clear();
        EXPECT_EQ(Open(path), nullptr) << path.toStdString();
        ASSERT_EQ(ui->boxes.size(), 1u) << path.toStdString();
        EXPECT_EQ(ui->boxes[0].text, kFail + "Not a regular file (" + path + ")");
        EXPECT_TRUE(Windows().empty());
    }
    done = true;
    writer.join();
}

TEST_F(ResourceLimits, ZoomingSeveralWindowsStopsAtTheSharedBudgetAndClosingOneGivesRoom)
{
    const QString path = WritePicture("small.png", 40, 30);
    // Three windows and room for the zoomed copies of about one of them at 2.
    const std::uint64_t window = workspace::WindowBytes(40, 30, 40, 30);
    const std::uint64_t limit = 3 * window + workspace::ZoomedBytes(80, 60);
    const ScopedResourcePolicy policy(BudgetOf(limit));
    std::vector<QPointer<TImageForm>> windows;
    for (int i = 0; i < 3; ++i) windows.emplace_back(Open(path));
    ASSERT_EQ(Windows().size(), 3u);

    // Zoom + in one window after another until none can step any more.
    for (int round = 0; round < 20; ++round) {
        for (TImageForm* form : Windows()) {
            main_form->MdiArea()->setActiveSubWindow(form);
            main_form->Zoomplus->trigger();
            EXPECT_LE(workspace::SharedMemoryBudget().Held(), limit);
        }
    }
    EXPECT_TRUE(ui->boxes.size() == 0) << ui->boxes.size(); // refused silently
    for (TImageForm* form : Windows()) {
        EXPECT_LT(form->GetZoom(), 2.5f);
        // What each window shows is what its zoom gives.
        const workspace::ZoomBox box = workspace::ZoomedBox(40, 30, form->GetZoom());
        EXPECT_EQ(form->ViewBitmap().size(), QSize(static_cast<int>(box.columns), static_cast<int>(box.rows)));
    }
    const float stuck = windows[2]->GetZoom();
    main_form->MdiArea()->setActiveSubWindow(windows[2]);
    main_form->Zoomplus->trigger();
    EXPECT_EQ(windows[2]->GetZoom(), stuck);

    // Closing a window gives its share back: the others zoom on.
    const std::uint64_t held = workspace::SharedMemoryBudget().Held();
    windows[0]->Discard();
    ProcessEvents();
    EXPECT_LT(workspace::SharedMemoryBudget().Held(), held - window);
    main_form->MdiArea()->setActiveSubWindow(windows[2]);
    main_form->Zoomplus->trigger();
    EXPECT_GT(windows[2]->GetZoom(), stuck);
}

TEST_F(ResourceLimits, AZoomThatCannotBeMadeSaysNotEnoughMemoryAndLeavesTheWindowAsItWas)
{
    TImageForm* form = Open(WritePicture("small.png", 40, 30));
    ASSERT_NE(form, nullptr);
    const QString caption = form->windowTitle();
    const QSize view = form->ViewBitmap().size();
    const std::uint64_t held = workspace::SharedMemoryBudget().Held();
    // The library's pixel limit lets the picture be, but not its zoomed copy
    // at 1.2 (48 x 36): its scale fails without an exception.
    workspace::ResourcePolicy policy = BudgetOf(std::uint64_t{1} << 30);
    policy.imaging.pixels = 40 * 30 + 100;
    {
        const ScopedResourcePolicy limited(policy);
        main_form->Zoomplus->trigger();
    }
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Not enough memory.");
    EXPECT_EQ(form->GetZoom(), 1.0f);
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_EQ(form->ViewBitmap().size(), view);
    EXPECT_EQ(form->PictureControl()->size(), view);
    EXPECT_EQ(workspace::SharedMemoryBudget().Held(), held);
    // With the limit gone the same step works.
    main_form->Zoomplus->trigger();
    EXPECT_FLOAT_EQ(form->GetZoom(), 1.2f);
    EXPECT_EQ(form->ViewBitmap().size(), QSize(48, 36));
}

// The view's bitmap cannot be made after the outline was traced at the new
// zoom: the window goes back to the old zoom whole, outline included, so
// the next render (as a drag of the selection makes it) shows the view of
// before pixel for pixel.
TEST_F(ResourceLimits, AZoomWhoseBitmapCannotBeMadeLeavesTheOldViewAndOutline)
{
    TImageForm* form = Open(WritePicture("small.png", 40, 30));
    ASSERT_NE(form, nullptr);
    form->mask.draw(Magick::DrawableEllipse(20, 15, 12, 9, 0, 360));
    form->RefreshAll();
    ASSERT_TRUE(form->HasSelection());
    // A zoom to the same factor counts the window's share once drawn.
    form->SetZoom(1.0f);
    const QImage before = form->ViewBitmap().copy();
    const QString caption = form->windowTitle();
    const std::uint64_t held = workspace::SharedMemoryBudget().Held();
    ui->boxes.clear();
    int asked = 0;
    TImageForm::refuse_view_bitmap = [&asked](int columns, int rows) {
        ++asked;
        EXPECT_EQ(QSize(columns, rows), QSize(48, 36)) << "the bitmap of the zoom asked for";
        return true;
    };
    main_form->Zoomplus->trigger();
    TImageForm::refuse_view_bitmap = nullptr;
    ProcessEvents();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Not enough memory.");
    EXPECT_EQ(form->GetZoom(), 1.0f);
    EXPECT_EQ(form->windowTitle(), caption);
    EXPECT_EQ(form->PictureControl()->size(), before.size());
    EXPECT_EQ(workspace::SharedMemoryBudget().Held(), held);
    EXPECT_EQ(form->ViewBitmap(), before);
    form->RenderView(0, 0);
    EXPECT_EQ(form->ViewBitmap(), before) << "the old zoom's outline on the old view";
    form->RenderView(3, -2);
    form->RenderView(0, 0);
    EXPECT_EQ(form->ViewBitmap(), before) << "after a drag there and back";
    // Nothing is left refused: the same step works.
    main_form->Zoomplus->trigger();
    EXPECT_FLOAT_EQ(form->GetZoom(), 1.2f);
    EXPECT_EQ(form->ViewBitmap().size(), QSize(48, 36));
}

TEST_F(ResourceLimits, NewMakesASizeThatFitsAndRefusesOneThatDoesNotBeforeCreatingAnything)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    Magick::Image templ(Magick::Geometry(3, 2), Magick::Color("blue"));
    templ.write("png:wp.bin");
    const ScopedResourcePolicy policy(BudgetOf(workspace::WindowBytes(300, 200, 300, 200)));
    struct Case { const char* width; const char* height; bool made; };
    for (const Case& c : {Case{"301", "200", false}, Case{"300", "201", false}, Case{"300", "200", true}}) {
        ui->boxes.clear();
        ui->dialog_scripts.push_back([c](QDialog& d) {
            auto& dialog = static_cast<TNewImageDlg&>(d);
            dialog.Edit1->setText(c.width);
            dialog.Edit2->setText(c.height);
            return platform::mrOk;
        });
        main_form->FileNew->trigger();
        ProcessEvents();
        if (c.made) {
            ASSERT_EQ(Windows().size(), 1u);
            EXPECT_TRUE(ui->boxes.empty());
            EXPECT_EQ(Windows()[0]->GetImage()->columns(), 300u);
            EXPECT_EQ(Windows()[0]->GetImage()->rows(), 200u);
        } else {
            ASSERT_EQ(ui->boxes.size(), 1u) << c.width << " x " << c.height;
            EXPECT_EQ(ui->boxes[0].text, "Image size too large.");
            EXPECT_TRUE(Windows().empty());
        }
    }
    QDir::setCurrent(previous);
}

TEST_F(ResourceLimits, MemoryFailuresReachTheStandardBoxAsNotEnoughMemory)
{
    // The library at its memory limit (it names a disk cache the policy
    // never allows) and an allocation that fails: the same words for both.
    workspace::ResourcePolicy policy = BudgetOf(std::uint64_t{1} << 30);
    policy.imaging.memory = 1 << 20;
    {
        const ScopedResourcePolicy limited(policy);
        platform::Guarded([] { Magick::Image picture(Magick::Geometry(2000, 2000), Magick::Color("red")); });
    }
    platform::Guarded([] { throw std::bad_alloc(); });
    ASSERT_EQ(ui->boxes.size(), 2u);
    for (const testing_support::ShownBox& box : ui->boxes) {
        EXPECT_EQ(box.caption, "Tessarine");
        EXPECT_EQ(box.text, "Not enough memory.");
    }
}

TEST_F(ResourceLimits, UndoSnapshotsCountInTheWindowsShare)
{
    const QString path = WritePicture("small.png", 40, 30);
    TImageForm* form = Open(path);
    ASSERT_NE(form, nullptr);
    const std::uint64_t window = workspace::SharedMemoryBudget().Held();
    EXPECT_EQ(window, workspace::WindowBytes(40, 30, 40, 30));
    form->UndoStep(1, "filter");
    form->UndoStep(2, "rotate"); // the mask and the picture
    EXPECT_EQ(workspace::SharedMemoryBudget().Held(), window + 3 * workspace::PictureBytes(40, 30));

    // Room for one more window without the snapshots, not with them.
    const ScopedResourcePolicy policy(BudgetOf(2 * window + workspace::PictureBytes(40, 30)));
    Open(path);
    EXPECT_EQ(Windows().size(), 1u);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, kFail + "The picture (40 x 30 pixels) is too large for this machine's memory");
    form->Discard();
    ProcessEvents();
    EXPECT_EQ(workspace::SharedMemoryBudget().Held(), 0u);
}

TEST_F(ResourceLimits, ZoomOutAwayFromTheOwnSizeAsksTheBudgetAndBackToItNeedsNothing)
{
    TImageForm* form = Open(WritePicture("small.png", 40, 30));
    ASSERT_NE(form, nullptr);
    const std::uint64_t window = workspace::SharedMemoryBudget().Held();
    // From 100% to 83%: a zoomed copy of 33 x 24 beside the picture.
    const std::uint64_t step = workspace::ZoomedBytes(33, 24);
    ASSERT_EQ(workspace::ZoomStepBytes(40, 30, workspace::ZoomOutStep(1.0f, 40, 30)), step);
    const QString caption = form->windowTitle();
    {
        const ScopedResourcePolicy policy(BudgetOf(window + step - 1));
        main_form->Zoomminus->trigger();
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_EQ(ui->boxes[0].caption, "Error");
        EXPECT_EQ(ui->boxes[0].text, "Not enough memory.");
        EXPECT_EQ(form->GetZoom(), 1.0f);
        EXPECT_EQ(form->windowTitle(), caption);
        EXPECT_EQ(form->ViewBitmap().size(), QSize(40, 30));
        EXPECT_EQ(workspace::SharedMemoryBudget().Held(), window);
    }
    {
        const ScopedResourcePolicy policy(BudgetOf(window + step));
        main_form->Zoomminus->trigger();
        EXPECT_EQ(ui->boxes.size(), 1u);
        EXPECT_FLOAT_EQ(form->GetZoom(), 0.8333333f);
        EXPECT_LT(form->ViewBitmap().width(), 34);
    }
    // Back at 120% with nothing left, Zoom - to 100% still works: the view
    // shares the picture's pixels there.
    form->SetZoom(1.2f);
    const ScopedResourcePolicy policy(BudgetOf(workspace::SharedMemoryBudget().Held()));
    ASSERT_EQ(workspace::SharedMemoryBudget().Left(), 0u);
    main_form->Zoomminus->trigger();
    EXPECT_EQ(ui->boxes.size(), 1u);
    EXPECT_FLOAT_EQ(form->GetZoom(), 1.0f);
    EXPECT_EQ(form->ViewBitmap().size(), QSize(40, 30));
}

TEST_F(ResourceLimits, TextureMapsThatTheBudgetCannotHoldOpenNoWindow)
{
    TImageForm* source = ShowPicture(Noise(100, 80), "source");
    const std::uint64_t held = workspace::SharedMemoryBudget().Held();
    // Five maps of 93 x 73, each stretched to 100 x 80 in a window of its own.
    const std::uint64_t windows = workspace::StretchedWindowsBytes(5, 100, 80, 93, 73);
    {
        const ScopedResourcePolicy policy(BudgetOf(held + windows - 1));
        AnalyseTexture("source");
        // Refused before the scan: the progress window's answer is left unused.
        EXPECT_EQ(ui->dialog_scripts.size(), 1u);
        ui->dialog_scripts.clear();
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_EQ(ui->boxes[0].caption, "Error");
        EXPECT_EQ(ui->boxes[0].text, "Not enough memory.");
        EXPECT_EQ(Windows(), std::vector<TImageForm*>{source});
        for (unsigned char* map : {main_form->asm_map, main_form->correlation_map, main_form->contrast_map,
                                   main_form->entropy_map, main_form->idm_map})
            EXPECT_EQ(map, nullptr);
        EXPECT_EQ(workspace::SharedMemoryBudget().Held(), held);
    }
    const ScopedResourcePolicy policy(BudgetOf(held + windows));
    AnalyseTexture("source");
    EXPECT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(Windows().size(), 6u);
    EXPECT_LE(workspace::SharedMemoryBudget().Held(), held + windows);
}

TEST_F(ResourceLimits, AnAnaglyphThatTheBudgetCannotHoldOpensNoWindow)
{
    ShowPicture(Noise(64, 48), "left");
    ShowPicture(Noise(64, 48), "right");
    const std::uint64_t held = workspace::SharedMemoryBudget().Held();
    const std::uint64_t window = workspace::WindowBytes(64, 48, 64, 48);
    {
        const ScopedResourcePolicy policy(BudgetOf(held + window - 1));
        MakeAnaglyph("left", "right");
        ASSERT_EQ(ui->boxes.size(), 1u);
        EXPECT_EQ(ui->boxes[0].caption, "Error");
        EXPECT_EQ(ui->boxes[0].text, "Not enough memory.");
        EXPECT_EQ(Windows().size(), 2u);
        EXPECT_EQ(workspace::SharedMemoryBudget().Held(), held);
    }
    const ScopedResourcePolicy policy(BudgetOf(held + window));
    MakeAnaglyph("left", "right");
    EXPECT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(Windows().size(), 3u);
}

TEST_F(ResourceLimits, AMaskResetThatFindsNoMemoryStopsAtOnceWithoutAWordPerPixel)
{
    // Memory for the picture (10 bytes a pixel) but not for its mask as well.
    const QString path = dir.filePath("noise.png");
    Noise(300, 300).write(path.toStdString());
    workspace::ResourcePolicy policy = BudgetOf(std::uint64_t{1} << 30);
    policy.imaging.memory = 300 * 300 * 15;
    std::string printed;
    {
        const testing_support::Deadline deadline(std::chrono::seconds(120), "Open with no memory for the mask");
        const ScopedResourcePolicy limited(policy);
        CapturedStandardError captured(dir.filePath(QStringLiteral("standard-error.txt")));
        Open(path);
        printed = captured.Text();
    }
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Not enough memory.");
    EXPECT_TRUE(Windows().empty());
    // The library may name the failure once; never once for each pixel.
    EXPECT_LT(std::count(printed.begin(), printed.end(), '\n'), 5) << printed.substr(0, 200);
    // With the memory back the same picture opens.
    EXPECT_NE(Open(path), nullptr);
    EXPECT_EQ(ui->boxes.size(), 1u);
}
