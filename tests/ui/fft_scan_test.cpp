#include "stereo/FFTScan.h"
#include "stereo/ProgressDlg.h"
#include "stereo/core/PeakDetection.h"

#include "support/AppFixture.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <fftw3.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using testing_support::WaitFor;

namespace {

constexpr float kUnwritten = -1.0f;

// A plane from FFTW's allocator, as the command makes it, of random bytes.
float* RandomPlane(int width, int height, unsigned seed)
{
    const std::size_t count = std::size_t(width) * height;
    float* plane = stereo::AllocateFftwFloats(count).release();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t i = 0; i < count; ++i) plane[i] = float(byte(random));
    return plane;
}

float* CopyPlane(const float* plane, int width, int height)
{
    const std::size_t count = std::size_t(width) * height;
    float* copy = stereo::AllocateFftwFloats(count).release();
    std::memcpy(copy, plane, count * sizeof(float));
    return copy;
}

struct Seen {
    int handler_runs = 0;
    bool cancelled = false;
    bool failed = false;
    bool handler_in_gui_thread = false;
    PeakDetection* detector = nullptr;
    std::vector<int> bar_values;
    bool bar_set_in_gui_thread = true;
};

class FFTScanTest : public testing_support::AppFixture {
protected:
    // The protocol of a run as the height-map command follows it, with the
    // progress window's real modal loop and a handler that reads the worker,
    // then closes the window.
    Seen Run(int width, int height, int ww, int wh, int zone_left, int zone_right, float* left, float* right,
             std::vector<float>& heights, const std::function<void(TProgressDlg&, FFTScan&)>& before_resume = {},
             FFTScan* made = nullptr)
    {
        Seen seen;
        PeakDetection detector(zone_left + zone_right + 1, false, false, false, 0);
        QPointer<TProgressDlg> dlg = new TProgressDlg(main_form);
        QPointer<FFTScan> scan = made ? made : new FFTScan(true);
        dlg->SetWorkerThread(scan);
        scan->OnTerminate = [&](QObject* sender) {
            ++seen.handler_runs;
            seen.handler_in_gui_thread = QThread::currentThread() == qApp->thread();
            auto* worker = qobject_cast<FFTScan*>(sender);
            if (!worker || !dlg) return;
            seen.failed = worker->failed;
            seen.detector = worker->peak_detector;
            dlg->close();
            seen.cancelled = dlg->cancelled;
        };
        scan->peak_detector = &detector;
        QObject::connect(dlg->ProgressBar, &QProgressBar::valueChanged, dlg, [&](int value) {
            seen.bar_values.push_back(value);
            if (QThread::currentThread() != qApp->thread()) seen.bar_set_in_gui_thread = false;
        });
        scan->SetParameters(ww, wh, 20.0f, zone_right, zone_left, dlg->ProgressBar, heights.data(), left, right,
                            width, height);
        if (before_resume) before_resume(*dlg, *scan);
        scan->Resume();
        ui->dialog_scripts.push_back(testing_support::RunRealModal);
        EXPECT_EQ(platform::ui().runModal(*dlg), platform::mrCancel);
        EXPECT_TRUE(dlg.isNull());
        EXPECT_TRUE(WaitFor([&] { return scan.isNull(); })); // freed itself after its handler
        EXPECT_EQ(seen.handler_runs, 1);
        EXPECT_TRUE(seen.handler_in_gui_thread);
        EXPECT_EQ(seen.detector, &detector);
        return seen;
    }
};

} // namespace

TEST_F(FFTScanTest, ScansOnTheWorkerAndShowsEachRowsPercent)
{
    const int width = 30, height = 9, ww = 6, wh = 5, zone_left = 3, zone_right = 2;
    float* left = RandomPlane(width, height, 1);
    float* right = CopyPlane(left, width, height);
    std::vector<float> heights(std::size_t(width - ww) * (height - wh), kUnwritten);
    const Seen seen = Run(width, height, ww, wh, zone_left, zone_right, left, right, heights);
    EXPECT_FALSE(seen.failed);
    EXPECT_FALSE(seen.cancelled);
    // Four rows: 0 (no change of the bar), 25, 50, 75; never 100.
    EXPECT_EQ(seen.bar_values, (std::vector<int>{25, 50, 75}));
    EXPECT_TRUE(seen.bar_set_in_gui_thread);
    const float unshifted = float(zone_left) / stereo::HeightFactor(20.0f);
    for (float h : heights) ASSERT_EQ(h, unshifted);
}

TEST_F(FFTScanTest, CancelBeforeTheFirstCandidateLeavesTheGridUnwritten)
{
    const int width = 30, height = 12, ww = 6, wh = 5;
    std::vector<float> heights(std::size_t(width - ww) * (height - wh), kUnwritten);
    const Seen seen = Run(width, height, ww, wh, 2, 2, RandomPlane(width, height, 2), RandomPlane(width, height, 3),
                          heights, [](TProgressDlg& dlg, FFTScan& scan) {
                              scan.Terminate(); // so that the run cannot get ahead of the click
                              dlg.Button1Click();
                          });
    EXPECT_TRUE(seen.cancelled);
    EXPECT_FALSE(seen.failed);
    EXPECT_TRUE(seen.bar_values.empty());
    EXPECT_TRUE(std::all_of(heights.begin(), heights.end(), [](float h) { return h == kUnwritten; }));
}

TEST_F(FFTScanTest, ScanThatCannotBeMadeEndsAsFailedAndStillRunsTheHandler)
{
    // Sizes beyond FFTW's int extents: the scan refuses before it reads a plane.
    std::vector<float> heights(16, kUnwritten);
    const Seen seen = Run(50000, 50000, 8, 8, 2, 2, RandomPlane(1, 1, 4), RandomPlane(1, 1, 5), heights);
    EXPECT_TRUE(seen.failed);
    EXPECT_FALSE(seen.cancelled);
    EXPECT_TRUE(seen.bar_values.empty());
    EXPECT_TRUE(std::all_of(heights.begin(), heights.end(), [](float h) { return h == kUnwritten; }));
}

namespace {

// A scan whose helpers, once they have had as many candidates as a row can
// hold (every position with its whole search range), wait at the next one
// until the test lets them go: each has finished a row and no more, so a
// pause pressed then finds rows to spare, however the threads are scheduled.
class RowHeldScan : public FFTScan {
public:
    explicit RowHeldScan(int most_candidates_in_a_row) : FFTScan(true), per_row_(most_candidates_in_a_row) {}
    void Release()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        released_cv_.notify_all();
    }

protected:
    void Execute() override
    {
        worker_ = std::this_thread::get_id(); // before any helper starts
        FFTScan::Execute();
    }
    bool PollCandidate() override
    {
        if (std::this_thread::get_id() != worker_) {
            std::unique_lock lock(mutex_);
            if (++polls_[std::this_thread::get_id()] > per_row_)
                // The deadline only keeps a broken test from hanging.
                released_cv_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
        }
        return FFTScan::PollCandidate();
    }

private:
    const int per_row_;
    std::thread::id worker_;
    std::mutex mutex_;
    std::condition_variable released_cv_;
    bool released_ = false;
    std::map<std::thread::id, int> polls_;
};

std::size_t WrittenCells(const std::vector<float>& heights)
{
    return std::size_t(std::count_if(heights.begin(), heights.end(), [](float h) { return h != kUnwritten; }));
}

} // namespace

TEST_F(FFTScanTest, PauseHoldsEveryHelperAndNoRowFinishesUntilResume)
{
    const int width = 160, height = 90, ww = 12, wh = 10, helpers = 3;
    std::vector<float> heights(std::size_t(width - ww) * (height - wh), kUnwritten);
    bool paused_seen = false;
    std::size_t written_while_held = 0;
    bool unchanged_while_held = true;
    auto* held_scan = new RowHeldScan((width - ww) * (6 + 6 + 1));
    const Seen seen = Run(
        width, height, ww, wh, 6, 6, RandomPlane(width, height, 7), RandomPlane(width, height, 8), heights,
        [&](TProgressDlg& dlg, FFTScan& scan) {
            scan.helpers = helpers;
            QObject::connect(dlg.ProgressBar, &QProgressBar::valueChanged, &dlg, [&](int) {
                if (paused_seen || !dlg.Button2->text().contains(QStringLiteral("Pause"))) return;
                dlg.Button2Click(); // Pause, after the first rows
                held_scan->Release();
                paused_seen = true;
                // Every helper holds at its next poll; then nothing moves.
                EXPECT_TRUE(WaitFor([&] { return scan.HeldAtPause() == helpers; }))
                    << scan.HeldAtPause() << " held";
                written_while_held = WrittenCells(heights);
                for (int i = 0; i < 50; ++i) {
                    QCoreApplication::processEvents();
                    QThread::msleep(2);
                    if (WrittenCells(heights) != written_while_held ||
                        scan.HeldAtPause() != helpers)
                        unchanged_while_held = false;
                }
                dlg.Button2Click(); // Resume
            });
        },
        held_scan);
    EXPECT_TRUE(paused_seen);
    EXPECT_TRUE(unchanged_while_held);
    EXPECT_LT(written_while_held, heights.size());
    EXPECT_FALSE(seen.cancelled);
    EXPECT_FALSE(seen.failed);
    EXPECT_EQ(WrittenCells(heights), heights.size());
}

TEST_F(FFTScanTest, CancelWithSeveralHelpersEndsTheRunWithTheGridUnfinished)
{
    struct Case {
        const char* what;
        int at_percent; // cancel once the bar reaches it
    };
    for (const Case& c : {Case{"middle", 40}, Case{"near the end", 85}}) {
        SCOPED_TRACE(c.what);
        // Rows long enough that several are still being computed when the bar moves.
        const int width = 400, height = 72, ww = 32, wh = 32;
        std::vector<float> heights(std::size_t(width - ww) * (height - wh), kUnwritten);
        const Seen seen = Run(width, height, ww, wh, 20, 20, RandomPlane(width, height, 9),
                              RandomPlane(width, height, 10), heights, [&](TProgressDlg& dlg, FFTScan& scan) {
                                  scan.helpers = 4;
                                  QObject::connect(dlg.ProgressBar, &QProgressBar::valueChanged, &dlg,
                                                   [&dlg, &c](int value) {
                                                       if (value >= c.at_percent && !dlg.cancelled)
                                                           dlg.Button1Click();
                                                   });
                              });
        EXPECT_TRUE(seen.cancelled);
        EXPECT_FALSE(seen.failed);
        EXPECT_LT(WrittenCells(heights), heights.size());
    }
}

TEST_F(FFTScanTest, PauseDuringPlanningHoldsTheWorkerBeforeAnyHelperStarts)
{
    // A shape planned for the first time: its patient planning takes several
    // bounded planner calls, with the pause gate between them.
    {
        std::lock_guard lock(stereo::FftwPlannerMutex());
        fftwf_forget_wisdom();
    }
    const int width = 300, height = 120, ww = 48, wh = 48;
    std::vector<float> heights(std::size_t(width - ww) * (height - wh), kUnwritten);
    int held = -1;
    std::size_t written = 1;
    const Seen seen = Run(width, height, ww, wh, 10, 10, RandomPlane(width, height, 11), RandomPlane(width, height, 12),
                          heights, [&](TProgressDlg& dlg, FFTScan& scan) {
                              scan.helpers = 2;
                              QTimer::singleShot(0, &dlg, [&] {
                                  dlg.Button2Click(); // Pause while the worker plans
                                  EXPECT_TRUE(WaitFor([&] { return scan.HeldAtPause() > 0; }));
                                  QThread::msleep(50);
                                  held = scan.HeldAtPause(); // the worker alone: no helper has started
                                  written = WrittenCells(heights);
                                  dlg.Button2Click(); // Resume
                              });
                          });
    EXPECT_EQ(held, 1);
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(seen.bar_values.size() > 0);
    EXPECT_FALSE(seen.cancelled);
    EXPECT_EQ(WrittenCells(heights), heights.size());
}
