#include "stereo/FFTScan.h"

#include "stereo/core/PeakDetection.h"

#include <QProgressBar>

#include <utility>

// The rows run on helper threads, which carry the priority.
FFTScan::FFTScan(bool create_suspended) : WorkerThread(create_suspended) { ComputeOnHelpers(); }

// Execute works on this object's members: end a running scan before they go.
FFTScan::~FFTScan() { StopAndWait(); }

void FFTScan::SetParameters(int window_width, int window_height, float tilt_angle, int zone_right, int zone_left,
                            QProgressBar* progress_bar, float* heights, float* left_plane, float* right_plane,
                            int image_width, int image_height)
{
    this->window_width = window_width;
    this->window_height = window_height;
    this->tilt_angle = tilt_angle;
    this->zone_right = zone_right;
    this->zone_left = zone_left;
    this->progress_bar = progress_bar;
    this->heights = heights;
    this->left_plane.reset(left_plane);
    this->right_plane.reset(right_plane);
    this->image_width = image_width;
    this->image_height = image_height;
}

void FFTScan::ShowProgress()
{
    if (progress_bar) progress_bar->setValue(percent);
}

void FFTScan::Execute()
{
    FreeOnTerminate = true;
    ScanStereoPair();
}

void FFTScan::ScanStereoPair()
{
    // ShouldStop is polled by every helper; planning and RowDone run here,
    // on the worker's thread, which alone talks to the GUI.
    class Control final : public stereo::ScanControl {
    public:
        explicit Control(FFTScan& scan) : scan_(scan) {}
        bool ShouldStop() override { return scan_.PollCandidate(); }
        void RowDone(int, int row_percent) override
        {
            scan_.percent = row_percent;
            scan_.SynchronizeReport([this] { scan_.ShowProgress(); });
        }

    private:
        FFTScan& scan_;
    };

    const stereo::ScanSettings settings{.window_width = window_width,
                                        .window_height = window_height,
                                        .tilt_angle = tilt_angle,
                                        .zone_right = zone_right,
                                        .zone_left = zone_left,
                                        .image_width = image_width,
                                        .image_height = image_height};

    // Stays set if anything escapes the scan.
    failed = true;
    Control control(*this);
    stereo::CorrelationScan scan(settings);
    scan.SetHelpers(helpers);
    scan.SetPriorityGroup(&HelperPriority());
    stereo::FftwFloats left = std::move(left_plane);
    stereo::FftwFloats right = std::move(right_plane);
    if (!peak_detector) return;
    const stereo::ScanOutcome outcome =
        scan.Run(std::move(left), std::move(right), heights, control, *peak_detector);
    failed = outcome == stereo::ScanOutcome::Failed;
}
