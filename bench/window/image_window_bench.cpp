// What the image window costs on large pictures, as a user meets it: Open,
// the release of a selection (rectangle, ellipse, Shift-added, subtracted),
// its Undo, Invert and one Zoom - and + step, in the real window (offscreen)
// of the real main window. Each runs beside the imaging library's own work on
// the same file in the same run: ping, read, a mask of the picture's size and
// one export of its pixels ("library_s"), and the plain read ("read_s").
// Times are CPU seconds of the process; "ratio" is the action's time over
// the library work it is held against (Open: all four steps; zoom: twice the
// read; the others: the read), so a ratio of at most 1 meets the target.
#include "app/Application.h"
#include "app/MainForm.h"
#include "platform/Environment.h"
#include "workspace/ImageForm.h"
#include "workspace/core/ImagingStart.h"

#include <Magick++.h>
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct PictureSize {
    unsigned columns, rows;
};
constexpr PictureSize kSizes[] = {{2000, 1500}, {6000, 4000}};

TMainForm* main_form = nullptr;
std::unique_ptr<QTemporaryDir> folder;

void ProcessEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// An 8-bit TIFF of a camera-like picture: smooth gradients with noise, so
// that it is neither a palette picture nor trivially compressed.
std::string PictureFile(const PictureSize& size)
{
    static std::map<unsigned, std::string> made;
    auto found = made.find(size.columns);
    if (found != made.end()) return found->second;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(size.columns) * size.rows * 3);
    std::uint32_t state = 31;
    std::size_t at = 0;
    for (unsigned y = 0; y < size.rows; ++y)
        for (unsigned x = 0; x < size.columns; ++x) {
            state = state * 1103515245u + 12345u;
            const unsigned noise = state >> 28;
            rgb[at++] = static_cast<unsigned char>((x * 255 / size.columns + noise) & 0xFF);
            rgb[at++] = static_cast<unsigned char>((y * 255 / size.rows + noise) & 0xFF);
            rgb[at++] = static_cast<unsigned char>(((x + y) / 8 + noise) & 0xFF);
        }
    Magick::Image picture(size.columns, size.rows, "RGB", Magick::CharPixel, rgb.data());
    picture.depth(8);
    const std::string path =
        folder->filePath(QStringLiteral("camera-%1x%2.tif").arg(size.columns).arg(size.rows)).toStdString();
    picture.write(path);
    return made[size.columns] = path;
}

// The library's own work on the file, as a program that has just started
// does it: ping, read, a mask of the picture's size, one export of its
// pixels; then, in another fresh process, the plain read. Each runs in a
// process of its own, since in this one the allocator hands later reads the
// pages that earlier ones touched already, which a window's first buffers
// never find.
struct LibraryWork {
    double all_four = 0;
    double read = 0;
};

double LibraryStepsOnce(const std::string& path, bool all_four)
{
    const double start = CpuSeconds();
    Magick::Image header;
    if (all_four) header.ping(path);
    Magick::Image picture;
    picture.read(path);
    if (picture.columns() == 0 || (all_four && picture.columns() != header.columns()))
        throw std::runtime_error("the library did not read " + path);
    if (all_four) {
        Magick::Image mask(Magick::Geometry(picture.columns(), picture.rows()), Magick::Color("black"));
        std::vector<unsigned char> bgra(static_cast<std::size_t>(picture.columns()) * picture.rows() * 4);
        picture.write(0, 0, picture.columns(), picture.rows(), "BGRA", Magick::CharPixel, bgra.data());
        benchmark::DoNotOptimize(bgra.data());
    }
    return CpuSeconds() - start;
}

double LibraryStepsInFreshProcess(const std::string& path, bool all_four)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {all_four ? QStringLiteral("--library-work") : QStringLiteral("--library-read"),
                 QString::fromStdString(path)});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        throw std::runtime_error("the library's work on " + path + " failed");
    return std::stod(child.readAllStandardOutput().trimmed().toStdString());
}

LibraryWork MeasureLibrary(const std::string& path)
{
    std::vector<double> four, read;
    for (int run = 0; run < 3; ++run) {
        four.push_back(LibraryStepsInFreshProcess(path, true));
        read.push_back(LibraryStepsInFreshProcess(path, false));
    }
    std::sort(four.begin(), four.end());
    std::sort(read.begin(), read.end());
    return {four[1], read[1]};
}

const LibraryWork& LibraryFor(const std::string& path)
{
    static std::map<std::string, LibraryWork> measured;
    auto found = measured.find(path);
    if (found == measured.end()) found = measured.emplace(path, MeasureLibrary(path)).first;
    return found->second;
}

void SendMouse(QWidget* control, QEvent::Type type, int x, int y, Qt::KeyboardModifiers keys)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, QPointF(x, y), control->mapToGlobal(QPointF(x, y)), Qt::LeftButton, held, keys);
    QApplication::sendEvent(control, &event);
}

// A selection over the middle of the view, drawn with the current tool.
void DrawMiddleSelection(QWidget* control)
{
    const int w = control->width(), h = control->height();
    SendMouse(control, QEvent::MouseButtonPress, w / 4, h / 4, Qt::NoModifier);
    SendMouse(control, QEvent::MouseMove, w / 2, h / 2, Qt::NoModifier);
    SendMouse(control, QEvent::MouseButtonRelease, w * 3 / 4, h * 3 / 4, Qt::NoModifier);
    ProcessEvents();
}

TImageForm* OpenWindow(const std::string& path)
{
    auto* form = new TImageForm();
    main_form->AddChild(form);
    form->OpenFile(QString::fromStdString(path));
    ProcessEvents();
    return form;
}

void CloseAll()
{
    for (QMdiSubWindow* child : main_form->MdiArea()->subWindowList()) delete child;
    ProcessEvents();
}

// Times one action (and the repaint it asks for) in CPU seconds.
template <class Action>
double Timed(Action action)
{
    const double start = CpuSeconds();
    action();
    ProcessEvents();
    return CpuSeconds() - start;
}

// The timed actions of one benchmark: each is the time of its iteration.
struct Tally {
    double total = 0;
    int runs = 0;
    void Add(benchmark::State& state, double seconds)
    {
        state.SetIterationTime(seconds);
        total += seconds;
        ++runs;
    }
};

void Report(benchmark::State& state, const std::string& path, double reference_factor, bool against_all_four,
            const Tally& tally)
{
    const LibraryWork& library = LibraryFor(path);
    const double reference = (against_all_four ? library.all_four : library.read) * reference_factor;
    state.counters["library_s"] = library.all_four;
    state.counters["read_s"] = library.read;
    state.counters["action_s"] = tally.total / tally.runs;
    state.counters["ratio"] = tally.total / tally.runs / reference;
}

void BM_Open(benchmark::State& state)
{
    const std::string path = PictureFile(kSizes[state.range(0)]);
    Tally tally;
    for (auto _ : state) {
        TImageForm* form = nullptr;
        const double seconds = Timed([&] { form = OpenWindow(path); });
        tally.Add(state, seconds);
        benchmark::DoNotOptimize(form);
        CloseAll();
    }
    Report(state, path, 2.0, true, tally);
}

// A selection drawn over the middle quarter of the picture, timed from the
// release on: how the drag ends is what the user waits for.
enum class Release { Rectangle, Ellipse, ShiftAdded, Subtracted };

void BM_SelectionRelease(benchmark::State& state, Release kind)
{
    const std::string path = PictureFile(kSizes[state.range(0)]);
    TImageForm* form = OpenWindow(path);
    (kind == Release::Ellipse ? main_form->MaskEllipse : main_form->MaskRectangle)->trigger();
    QWidget* control = form->PictureControl();
    const int w = control->width(), h = control->height();
    if (kind == Release::ShiftAdded || kind == Release::Subtracted) {
        SendMouse(control, QEvent::MouseButtonPress, w / 4, h / 4, Qt::NoModifier);
        SendMouse(control, QEvent::MouseMove, w / 2, h / 2, Qt::NoModifier);
        SendMouse(control, QEvent::MouseButtonRelease, w / 2, h / 2, Qt::NoModifier);
        ProcessEvents();
    }
    const Qt::KeyboardModifiers keys = kind == Release::ShiftAdded   ? Qt::ShiftModifier
                                       : kind == Release::Subtracted ? Qt::ControlModifier
                                                                     : Qt::NoModifier;
    // Added beside the first shape; subtracted across it; else anew.
    const int x0 = kind == Release::Subtracted ? w / 3 : kind == Release::ShiftAdded ? w / 2 + 10 : w / 4;
    const int y0 = kind == Release::ShiftAdded ? h / 8 : h / 3;
    const int x1 = kind == Release::ShiftAdded ? w * 7 / 8 : w * 3 / 4;
    const int y1 = kind == Release::ShiftAdded ? h * 3 / 8 : h * 3 / 4;
    Tally tally;
    for (auto _ : state) {
        SendMouse(control, QEvent::MouseButtonPress, x0, y0, keys);
        SendMouse(control, QEvent::MouseMove, (x0 + x1) / 2, (y0 + y1) / 2, keys);
        SendMouse(control, QEvent::MouseMove, x1, y1, keys);
        ProcessEvents();
        const double seconds = Timed([&] { SendMouse(control, QEvent::MouseButtonRelease, x1, y1, keys); });
        tally.Add(state, seconds);
        // The next round finds the window as this one did.
        form->UndoStep(3, QString());
        if (kind == Release::Subtracted) form->UndoStep(3, QString());
        ProcessEvents();
    }
    Report(state, path, 1.0, false, tally);
    CloseAll();
}

void BM_UndoSelection(benchmark::State& state)
{
    const std::string path = PictureFile(kSizes[state.range(0)]);
    TImageForm* form = OpenWindow(path);
    main_form->MaskRectangle->trigger();
    QWidget* control = form->PictureControl();
    Tally tally;
    for (auto _ : state) {
        DrawMiddleSelection(control);
        const double seconds = Timed([&] { main_form->Undo->trigger(); });
        tally.Add(state, seconds);
    }
    Report(state, path, 1.0, false, tally);
    CloseAll();
}

void BM_Invert(benchmark::State& state)
{
    const std::string path = PictureFile(kSizes[state.range(0)]);
    TImageForm* form = OpenWindow(path);
    QWidget* control = form->PictureControl();
    main_form->MaskEllipse->trigger();
    DrawMiddleSelection(control);
    Tally tally;
    for (auto _ : state) {
        const double seconds = Timed([&] { main_form->InvertSelection->trigger(); });
        tally.Add(state, seconds);
    }
    Report(state, path, 1.0, false, tally);
    CloseAll();
}

// One step from 100 %, with a selection shown, and back untimed.
void BM_Zoom(benchmark::State& state, bool in)
{
    const std::string path = PictureFile(kSizes[state.range(0)]);
    TImageForm* form = OpenWindow(path);
    QWidget* control = form->PictureControl();
    main_form->MaskRectangle->trigger();
    DrawMiddleSelection(control);
    Tally tally;
    for (auto _ : state) {
        const double seconds = Timed([&] { (in ? main_form->Zoomplus : main_form->Zoomminus)->trigger(); });
        tally.Add(state, seconds);
        if (form->GetZoom() == 1.0f) state.SkipWithError("the zoom step was refused");
        form->SetZoom(1.0f);
        ProcessEvents();
    }
    Report(state, path, 2.0, false, tally);
    CloseAll();
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->ArgName("picture")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_Open)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_SelectionRelease, rectangle, Release::Rectangle)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_SelectionRelease, ellipse, Release::Ellipse)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_SelectionRelease, shift_added, Release::ShiftAdded)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_SelectionRelease, subtracted, Release::Subtracted)->Apply(Sizes);
BENCHMARK(BM_UndoSelection)->Apply(Sizes);
BENCHMARK(BM_Invert)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Zoom, minus, false)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Zoom, plus, true)->Apply(Sizes);

} // namespace

int main(int argc, char** argv)
{
    // As the program starts, so that the program and the library's own work
    // measured beside it run alike.
    workspace::RestartWithSleepingHelperThreads(argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::InitImaging(argv[0]);
    if (argc == 3 && (std::string(argv[1]) == "--library-work" || std::string(argv[1]) == "--library-read")) {
        std::printf("%.6f\n", LibraryStepsOnce(argv[2], std::string(argv[1]) == "--library-work"));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    TApplication app(argc, argv);
    folder = std::make_unique<QTemporaryDir>();
    main_form = new TMainForm();
    main_form->show();
    ProcessEvents();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CloseAll();
    delete main_form;
    folder.reset();
    return 0;
}
