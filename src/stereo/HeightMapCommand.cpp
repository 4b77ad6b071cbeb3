// The height-map command and the completion of its scan.
#include "app/MainForm.h"

#include "platform/ImageChooser.h"
#include "platform/Messages.h"
#include "platform/Ui.h"
#include "platform/core/Convert.h"
#include "stereo/FFTScan.h"
#include "stereo/ProgressDlg.h"
#include "stereo/StereoHMDlg.h"
#include "stereo/core/PeakDetection.h"
#include "stereo/core/ScanReport.h"
#include "stereo/core/CorrelationScan.h"
#include "stereo/core/StereoPlanes.h"
#include "viewer/HMForm.h"
#include "viewer/OGLHMForm.h"
#include "workspace/ImageForm.h"
#include "workspace/core/MemoryBudget.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QCheckBox>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>

namespace {

// Shown when a required field is blank, when LOESS is chosen with an empty or zero point count, or
// when either image window is not chosen.
const QString kNotEmpty = QStringLiteral("Values must not be empty.");
const QString kNotZero = QStringLiteral("Values must not be zero.");

// The height grid comes from std::malloc, so GridBuffer frees it with std::free on every early
// return that has not released it.
struct HeapFree {
    void operator()(float* p) const { std::free(p); }
};
using GridBuffer = std::unique_ptr<float, HeapFree>;

bool Empty(const QLineEdit* edit) { return edit->text().isEmpty(); }

std::int32_t IntOf(const QLineEdit* edit) { return platform::StrToInt(edit->text().toStdString()); }

// The system's millisecond tick count, as a 32-bit value that may wrap.
std::uint32_t TickCount()
{
    using namespace std::chrono;
    // The cast keeps only the low 32 bits of the millisecond count, so the value wraps after about
    // 49.7 days.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// What one scan allocates: the two planes, the height grid and the scan's
// own buffers (three spectra arrays of complex singles, the correlations,
// the energies and the profile); saturates instead of overflowing.
std::uint64_t ScanBytes(const stereo::ScanGeometry& g)
{
    // Each product and sum saturates at the largest 64-bit value, so an oversized geometry fails
    // the budget check instead of wrapping to a small size.
    constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
    // Zero times anything is 0; otherwise a product that would exceed the limit gives the limit
    // itself.
    const auto times = [](std::uint64_t a, std::uint64_t b) { return a != 0 && b > kNoLimit / a ? kNoLimit : a * b; };
    const auto plus = [](std::uint64_t a, std::uint64_t b) { return b > kNoLimit - a ? kNoLimit : a + b; };
    // Two planes of floats: 640 x 480 = 307200 elements need 307200 * 8 = 2457600 bytes.
    std::uint64_t bytes = times(g.plane_elements, 2 * sizeof(float));
    bytes = plus(bytes, times(times(static_cast<std::uint64_t>(g.columns), static_cast<std::uint64_t>(g.rows)), sizeof(float)));
    // Three spectra arrays of complex singles take 3 * 8 = 24 bytes per element.
    bytes = plus(bytes, times(g.spectrum_elements, 3 * 2 * sizeof(float)));
    bytes = plus(bytes, times(g.correlation_elements, sizeof(float)));
    bytes = plus(bytes, times(static_cast<std::uint64_t>(g.columns), sizeof(float)));
    return plus(bytes, times(static_cast<std::uint64_t>(g.profile_length), sizeof(double)));
}

} // namespace

void TMainForm::StereoHMExecute()
{
    TStereoHMDlg dialog;
    if (platform::ui().runModal(dialog) != platform::mrOk) return;

    // These are cleared before validation, so a rejected entry leaves zeros rather than the
    // previous command's values.
    window_height = 0;
    window_width = 0;
    tilt_angle = 0.0f;
    zone_right = 0;
    zone_left = 0;

    const bool loess_chosen = dialog.RadioButton2->isChecked();
    platform::MdiChild* left_window = platform::ChosenWindow(dialog.ComboImageLeft);
    platform::MdiChild* right_window = platform::ChosenWindow(dialog.ComboImageRight);
    // Edit7 is checked only when LOESS is chosen, and a zero there counts as empty.
    if (Empty(dialog.Edit2) || Empty(dialog.Edit1) || Empty(dialog.Edit3) || Empty(dialog.Edit5) || Empty(dialog.Edit4) ||
        (loess_chosen && (Empty(dialog.Edit7) || IntOf(dialog.Edit7) == 0)) || !left_window || !right_window) {
        platform::ShowError(kNotEmpty);
        return;
    }

    window_height = IntOf(dialog.Edit2);
    window_width = IntOf(dialog.Edit1);
    zone_right = IntOf(dialog.Edit4);
    zone_left = IntOf(dialog.Edit3);
    tilt_angle = static_cast<float>(platform::StrToFloat(dialog.Edit5->text().toStdString()));
    discard_right = dialog.CheckBox1->isChecked();
    discard_left = dialog.CheckBox2->isChecked();
    // Offsets pasted near the integer limit must not wrap.
    const long long full_profile = static_cast<long long>(zone_right) + zone_left + 1;
    // The sum is taken in long long and then clamped. With zone_right = INT_MAX and zone_left = 5,
    // full_profile is INT_MAX + 6, which becomes INT_MAX.
    n_points = static_cast<std::int32_t>(std::min<long long>(full_profile, INT_MAX));
    loess = loess_chosen ? 1 : 0;
    loess_points = loess_chosen ? IntOf(dialog.Edit7) : 0;

    const Magick::Image& left = *static_cast<TImageForm*>(left_window)->GetImage();
    const Magick::Image& right = *static_cast<TImageForm*>(right_window)->GetImage();
    if (left.columns() != right.columns() || left.rows() != right.rows()) {
        platform::ShowError(QStringLiteral("Images must have the same size."));
        return;
    }
    if (window_height == 0 || window_width == 0) {
        platform::ShowError(kNotZero);
        return;
    }
    // A tilt whose factor is not positive (full turns, values just below
    // one) or that makes the largest height overflow would give negative,
    // infinite or undefined heights.
    if (!stereo::TiltGivesFiniteHeights(tilt_angle, zone_left, zone_right)) {
        platform::ShowError(kNotZero);
        return;
    }
    // The window must be strictly smaller than the image so that the columns and rows computed
    // below are at least 1: a 640-wide image allows a window up to 639 wide, giving 1 column.
    if (static_cast<std::size_t>(window_height) >= left.rows() || static_cast<std::size_t>(window_width) >= left.columns()) {
        platform::ShowError(QStringLiteral("Scanning window too large."));
        return;
    }
    // The sum is widened to long long so that large offsets cannot wrap.
    if (static_cast<long long>(zone_right) + zone_left < loess_points) {
        platform::ShowError(QStringLiteral("Number of points for LOESS regression too high."));
        return;
    }

    result_name = dialog.EditResult->text();
    image_width = static_cast<std::int32_t>(left.columns());
    image_height = static_cast<std::int32_t>(left.rows());

    // The scan's geometry and what it will allocate, checked before anything
    // is allocated or the progress window opens.
    stereo::ScanSettings settings;
    settings.window_width = window_width;
    settings.window_height = window_height;
    settings.tilt_angle = tilt_angle;
    settings.zone_right = zone_right;
    settings.zone_left = zone_left;
    settings.image_width = image_width;
    settings.image_height = image_height;
    const std::optional<stereo::ScanGeometry> geometry = stereo::ComputeScanGeometry(settings);
    // An empty geometry or a size beyond the shared memory budget gets the same message the
    // worker's failure gets, and nothing has been allocated yet.
    if (!geometry || !workspace::SharedMemoryBudget().Fits(ScanBytes(*geometry))) {
        platform::ShowError(FFTScan::FailureMessage());
        return;
    }

    const std::size_t pixels = static_cast<std::size_t>(image_width) * static_cast<std::size_t>(image_height);
    // Each allocation is tried only if the previous one succeeded. A failure anywhere leaves grid
    // null, and the planes already allocated are freed when they go out of scope.
    stereo::FftwFloats left_plane = stereo::AllocateFftwFloats(pixels);
    stereo::FftwFloats right_plane = left_plane ? stereo::AllocateFftwFloats(pixels) : nullptr;
    const std::size_t columns = static_cast<std::size_t>(image_width - window_width);
    const std::size_t rows = static_cast<std::size_t>(image_height - window_height);
    // columns * rows floats, the same grid size that FFTScan's heights are documented to have.
    GridBuffer grid(right_plane ? static_cast<float*>(std::malloc(columns * rows * sizeof(float))) : nullptr);
    if (!grid) {
        platform::ShowError(FFTScan::FailureMessage());
        return;
    }
    // The red planes are copied only once all three buffers exist.
    stereo::CopyRedPlane(left, left_plane.get());
    stereo::CopyRedPlane(right, right_plane.get());

    start_ticks = TickCount();
    // Ownership leaves here. The planes pass to the worker through SetParameters, and the grid is
    // held in heightmap_result until HeightMapScanDone takes it back.
    StartHeightMapScan(left_plane.release(), right_plane.release(), grid.release());
}

void TMainForm::StartHeightMapScan(float* left_plane, float* right_plane, float* grid)
{
    heightmap_result = grid;
    auto* dialog = new TProgressDlg(this);
    progress_dlg = dialog;
    // The worker is created suspended, so the handler, detector and parameters are all in place
    // before Resume lets Execute run.
    auto* worker = new FFTScan(true);
    dialog->SetWorkerThread(worker);
    // The handler receives the worker as sender, and HeightMapScanDone casts it back to FFTScan.
    worker->OnTerminate = [this](QObject* sender) { HeightMapScanDone(sender); };
    // No profile is longer than a row, whatever offsets were pasted.
    const int columns = image_width - window_width;
    // With zones of 100 and 100, n_points is 201; with only 150 columns the profile is clamped to
    // 150.
    worker->peak_detector = new PeakDetection(std::min(n_points, columns), discard_right, discard_left, loess != 0,
                                              loess_points);
    worker->SetParameters(window_width, window_height, tilt_angle, zone_right, zone_left, dialog->ProgressBar,
                          heightmap_result, left_plane, right_plane, image_width, image_height);
    worker->Resume();
    // If the worker ends before the dialog is shown, the dialog's closeEvent defers the close
    // until its modal loop runs.
    platform::ui().runModal(*dialog);
}

void TMainForm::HeightMapScanDone(QObject* sender)
{
    auto* worker = static_cast<FFTScan*>(sender);
    // The handler is the last user of the detector and of the grid until a
    // window takes it: both go on every path that does not hand them on.
    std::unique_ptr<PeakDetection> detector(worker->peak_detector);
    // The pointer is cleared so that only the unique_ptr above owns the detector.
    worker->peak_detector = nullptr;
    GridBuffer grid(heightmap_result);
    heightmap_result = nullptr;

    // Only the user's Cancel discards the result; a window gone some other
    // way is no cancel.
    const bool cancelled = progress_dlg && progress_dlg->cancelled;
    if (progress_dlg) progress_dlg->close();
    if (cancelled) return;
    if (worker->failed) {
        platform::ShowError(FFTScan::FailureMessage());
        return;
    }

    const int columns = image_width - window_width;
    const int rows = image_height - window_height;
    auto* height_map = new THMForm();
    AddChild(height_map);
    height_map->SetTitle(result_name);
    // On failure the detector and the grid are still held by their owners, so both are freed by
    // the return.
    if (!height_map->SetHeightMap(grid.get(), columns, rows)) return; // the window is gone
    // The window holds the grid from now on; releasing it keeps GridBuffer from freeing it.
    grid.release();

    auto* view_window = new TOGLHMForm();
    AddChild(view_window);
    height_map->LinkTo3D(view_window);

    ScanReportSettings settings;
    settings.title = height_map->GetTitle().toStdString();
    settings.window_width = window_width;
    settings.window_height = window_height;
    settings.zone_left = zone_left;
    settings.zone_right = zone_right;
    settings.discard_right = discard_right;
    settings.discard_left = discard_left;
    settings.loess = loess != 0;
    settings.loess_points = loess_points;
    // The report head receives the start tick taken just before the scan began and the tick at
    // completion.
    view_window->statistics += QString::fromStdString(FormatScanReportHead(settings, start_ticks, TickCount()) +
                                                      detector->FormatReport());
    // The detector is freed as soon as its report has been read, before the 3D view is shown.
    detector.reset();
    height_map->ShowIn3D();
}
