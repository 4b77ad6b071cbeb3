#pragma once
// The height-map command's worker: runs the correlation scan of a stereo pair
// on its own thread, reports each finished row to the progress bar through a
// synchronous call, and stops at the next candidate once termination is
// requested. From SetParameters on it owns both planes and frees them when its
// run ends, on every path; before the run they go with the object.
#include "platform/WorkerThread.h"
#include "stereo/core/CorrelationScan.h"

#include <QPointer>
#include <QString>

class PeakDetection;
class QProgressBar;

class FFTScan : public platform::WorkerThread {
    Q_OBJECT
public:
    explicit FFTScan(bool create_suspended);
    ~FFTScan() override;

    // Arguments in the order the command passes them. The planes come from
    // fftwf_malloc, column-major; `heights` is the caller's grid of
    // (image_width - window_width) x (image_height - window_height) floats.
    void SetParameters(int window_width, int window_height, float tilt_angle, int zone_right, int zone_left,
                       QProgressBar* progress_bar, float* heights, float* left_plane, float* right_plane,
                       int image_width, int image_height);
    // Runs in the GUI thread: the bar shows `percent`.
    void ShowProgress();

    // What the termination handler shows when `failed` is set.
    static QString FailureMessage() { return QStringLiteral("Not enough memory for this scan."); }

    // Set by the command before the thread is resumed; not owned.
    PeakDetection* peak_detector = nullptr;
    int window_width = 0;
    int window_height = 0;
    int image_width = 0;
    int image_height = 0;
    stereo::FftwFloats left_plane;
    stereo::FftwFloats right_plane;
    int zone_right = 0;
    int zone_left = 0;
    float tilt_angle = 0.0f;
    // The progress window's bar; used only inside ShowProgress.
    QPointer<QProgressBar> progress_bar;
    // Not owned.
    float* heights = nullptr;
    int percent = 0;
    // Helper threads for the rows; 0: as many as the CPUs and memory allow.
    int helpers = 0;
    // Written by the worker only: the scan could not be made (memory, planner,
    // sizes beyond FFTW's int extents, no peak detector). The termination
    // handler reads it as it reads `peak_detector`; `cancelled` stays the
    // progress window's, written in the GUI thread alone.
    bool failed = false;

protected:
    void Execute() override;
    // Polled before every candidate by every helper, and between the
    // planner's calls by the worker: holds while paused, then tells whether
    // the scan must end.
    virtual bool PollCandidate() { return PollTerminated(); }

private:
    void ScanStereoPair();
};
