/*
 * Tests the correlation scan of a stereo pair. Its inputs are column-major float planes held in
 * FFTW memory. A window slides over each position, every candidate column in the search zone is
 * scored, a peak chooser picks one, and the height for that pick goes into a grid. The helpers
 * here build random and shifted planes, compute a brute-force double-precision profile, and count
 * polls through a RecordingControl that can stop the scan at a chosen poll. The tests cover the
 * derived geometry and its refusals, progress reports, agreement with the reference, stops and
 * failed acquisitions that leave cells unwritten, any number of helpers matching one, the shared
 * memory budget, the per-helper estimate against FFTW's real allocations, and normalisation in
 * double.
 */
#include "platform/core/RowProgress.h"
#include "stereo/core/CorrelationScan.h"
#include "stereo/core/PeakDetection.h"
#include "workspace/core/MemoryBudget.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

using stereo::CandidateRange;
using stereo::ComputeScanGeometry;
using stereo::CorrelationScan;
using stereo::FftwFloats;
using stereo::HeightFactor;
using stereo::PeakChooser;
using stereo::ScanOutcome;
using stereo::ScanSettings;

namespace {

// What the program takes from FFTW's allocator while counting is on.
std::atomic<bool> counting_fftw_bytes{false};
// Bytes requested through fftwf_malloc while counting is on. The counter is atomic so that
// allocations made at the same moment add up correctly.
std::atomic<std::size_t> fftw_bytes{0};

} // namespace

// FFTW's own allocator, counted: the scan's helpers take their big arrays here.
extern "C" void* fftwf_malloc(size_t n)
{
    using Allocator = void* (*)(size_t);
    // RTLD_NEXT finds the next fftwf_malloc in load order, FFTW's own, and the lookup runs only
    // once. When it is not found, this override returns null. Requests are counted before the real
    // call, so a refused request is counted too.
    static const auto real = reinterpret_cast<Allocator>(::dlsym(RTLD_NEXT, "fftwf_malloc"));
    if (counting_fftw_bytes) fftw_bytes += n;
    return real ? real(n) : nullptr;
}

namespace {

// Counts polls (candidates and planning apart), stops at a chosen one, and
// records the rows reported. Safe for several helpers: they poll at once.
class RecordingControl : public stereo::ScanControl {
public:
    // The default of -1 means never stop. ShouldStop also requires a positive limit, and the
    // planning counter starts at 1, so it can never equal -1.
    explicit RecordingControl(long stop_at_poll = -1, long stop_at_planning_poll = -1)
        : stop_at_poll_(stop_at_poll), stop_at_planning_poll_(stop_at_planning_poll)
    {
    }
    // Needed because std::atomic cannot be copied. ScanRun holds a control and is returned by
    // value from RunScan.
    RecordingControl(const RecordingControl& other)
        : polls(other.polls.load()), planning_polls(other.planning_polls), reported(other.reported),
          stop_at_poll_(other.stop_at_poll_), stop_at_planning_poll_(other.stop_at_planning_poll_)
    {
    }
    // Counts every poll, including those after the stop. It answers true from the stop_at-th poll
    // onwards, so helpers that poll later stop as well. With stop_at 5, polls 1 to 4 continue and
    // polls 5 and on stop.
    bool ShouldStop() override { return ++polls >= stop_at_poll_ && stop_at_poll_ > 0; }
    // Stops only at exactly that planning poll.
    bool ShouldStopPlanning() override { return ++planning_polls == stop_at_planning_poll_; }
    // Rows are recorded in the order of the calls, which with several helpers need not be row
    // order.
    void RowDone(int row, int percent) override { reported.emplace_back(row, percent); }

    std::atomic<long> polls{0};
    long planning_polls = 0;
    std::vector<std::pair<int, int>> reported;

private:
    long stop_at_poll_;
    long stop_at_planning_poll_;
};

// The peak detection's settings of a scan.
struct Detection {
    bool discard_right = false;
    bool discard_left = false;
    bool loess = false;
    int loess_points = 0;
};

PeakDetection MakeDetector(const ScanSettings& s, const Detection& d = {})
{
    // The detector gets the full search width, zone_left + zone_right + 1. For zones 3 and 2 that
    // is 6.
    return PeakDetection(s.zone_left + s.zone_right + 1, d.discard_right, d.discard_left, d.loess, d.loess_points);
}

PeakChooser Choose(PeakDetection& detector)
{
    // Captures the detector by reference, so the detector must outlive the chooser. Detectors that
    // keep values from one profile to the next see every call.
    return [&detector](const double* profile, int count) { return detector.Detect(profile, count); };
}

// Column-major planes, pixel (x, y) at x * height + y.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<float> values;
    // Column-major layout: in a plane 20 high, (2, 3) is at 2 * 20 + 3 = 43.
    float& at(int x, int y) { return values[static_cast<std::size_t>(x) * height + y]; }
    float at(int x, int y) const { return values[static_cast<std::size_t>(x) * height + y]; }
};

// Whole values from 0 to 255 stored as floats. The same seed always gives the same plane.
Plane RandomTexture(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    Plane plane{width, height, std::vector<float>(static_cast<std::size_t>(width) * height)};
    for (float& v : plane.values) v = static_cast<float>(byte(random));
    return plane;
}

// Copies the plane into memory from FFTW's allocator, which is the form scan.Run takes.
FftwFloats ToFftw(const Plane& plane)
{
    FftwFloats copy = stereo::AllocateFftwFloats(plane.values.size());
    std::memcpy(copy.get(), plane.values.data(), plane.values.size() * sizeof(float));
    return copy;
}

// A band of rows [first_row, end_row) in which right(x + shift, y) = left(x, y).
struct Band {
    int first_row;
    int end_row;
    int shift;
};

// The right picture of a pair: its own random texture, overwritten with the
// shifted left picture inside each band.
Plane ShiftedCopy(const Plane& left, const std::vector<Band>& bands, unsigned seed)
{
    // Rows outside every band keep the right picture's own texture, so only the bands match the
    // left picture. Where x + shift falls outside the picture, the copy is skipped and the random
    // texture stays at that edge.
    Plane right = RandomTexture(left.width, left.height, seed);
    for (const Band& band : bands)
        for (int y = band.first_row; y < band.end_row; ++y)
            for (int x = 0; x < left.width; ++x)
                if (x + band.shift >= 0 && x + band.shift < left.width) right.at(x + band.shift, y) = left.at(x, y);
    return right;
}

// sqrt(ww * wh) * sum(l * r) / sqrt(sum(r * r)) in double, for every candidate.
std::vector<double> ReferenceProfile(const Plane& left, const Plane& right, const ScanSettings& s, int x, int y)
{
    // One window position per column up to width - window width. This is the geometry's column
    // count, for example 100 - 16 = 84.
    const int columns = s.image_width - s.window_width;
    const stereo::SearchRange range = CandidateRange(x, columns, s.zone_left, s.zone_right);
    std::vector<double> profile;
    for (int b = range.first; b <= range.last; ++b) {
        double cross = 0.0;
        double energy = 0.0;
        for (int i = 0; i < s.window_width; ++i)
            for (int j = 0; j < s.window_height; ++j) {
                const double l = left.at(x + i, y + j);
                const double r = right.at(b + i, y + j);
                cross += l * r;
                energy += r * r;
            }
        // A window with zero energy scores 0 instead of dividing by zero. The sqrt(ww * wh) factor
        // keeps the reference on the same scale as the scan's profiles.
        profile.push_back(energy > 0.0 ? std::sqrt(double(s.window_width) * s.window_height) * cross / std::sqrt(energy)
                                       : 0.0);
    }
    return profile;
}

// The candidate column a stored height stands for.
int ChosenColumn(float height, int x, const ScanSettings& s)
{
    // Inverts the stored height. The height times HeightFactor, rounded, is the offset chosen - x
    // + zone_left. With zone_left 5 and x 10, the unshifted height 5 / factor maps back to column
    // 10.
    return static_cast<int>(std::lround(double(height) * HeightFactor(s.tilt_angle))) + x - s.zone_left;
}

bool NearTie(std::vector<double> profile)
{
    // Fewer than two values cannot tie. The profile is taken by value, so sorting it leaves the
    // caller's copy alone. The two largest values count as a near-tie within a relative 1e-5.
    if (profile.size() < 2) return false;
    std::sort(profile.begin(), profile.end(), std::greater<>());
    return std::fabs(profile[0] - profile[1]) <= 1e-5 * std::fabs(profile[0]);
}

struct ScanRun {
    ScanOutcome outcome;
    std::vector<float> heights;
    RecordingControl control;
};

// Marks cells the scan has not written, so the tests can see exactly which cells were reached.
constexpr float kUnwritten = -12345.0f;

ScanRun RunScan(const ScanSettings& s, const Plane& left, const Plane& right, const PeakChooser& choose,
                long stop_at_poll = -1, long stop_at_planning_poll = -1)
{
    // The outcome starts as Failed. The grid has columns * rows cells, or a single cell when the
    // settings are refused, so that data() still points at something.
    ScanRun run{ScanOutcome::Failed, {}, RecordingControl(stop_at_poll, stop_at_planning_poll)};
    const auto g = ComputeScanGeometry(s);
    const std::size_t cells = g ? static_cast<std::size_t>(g->columns) * g->rows : 1;
    run.heights.assign(cells, kUnwritten);
    CorrelationScan scan(s);
    run.outcome = scan.Run(ToFftw(left), ToFftw(right), run.heights.data(), run.control, choose);
    return run;
}

ScanSettings Settings(int width, int height, int ww, int wh, int zone_left, int zone_right, float tilt = 20.0f)
{
    ScanSettings s;
    s.image_width = width;
    s.image_height = height;
    s.window_width = ww;
    s.window_height = wh;
    s.zone_left = zone_left;
    s.zone_right = zone_right;
    s.tilt_angle = tilt;
    return s;
}

} // namespace

// Each case follows the same arithmetic: 100 x 80 with a 16 x 10 window gives 84 columns and 70
// rows. spectrum_height is wh / 2 + 1 (10 gives 6, 9 gives 5, 1 gives 1). Zones 3 and 2 give a
// profile of 6, cut to 1 in the 2 x 2 case.
TEST(ScanGeometry, DerivedValuesOfTheScan)
{
    struct Case {
        int width, height, ww, wh;
        int columns, rows, spectrum_height;
    };
    for (const Case& c : {Case{100, 80, 16, 10, 84, 70, 6}, Case{100, 80, 15, 9, 85, 71, 5}, Case{2, 2, 1, 1, 1, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " window " << c.ww << "x" << c.wh);
        const auto g = ComputeScanGeometry(Settings(c.width, c.height, c.ww, c.wh, 3, 2));
        ASSERT_TRUE(g.has_value());
        EXPECT_EQ(g->columns, c.columns);
        EXPECT_EQ(g->rows, c.rows);
        EXPECT_EQ(g->spectrum_height, c.spectrum_height);
        EXPECT_EQ(g->profile_length, std::min(6, c.columns)); // never longer than a row
        EXPECT_EQ(g->spectrum_elements, std::size_t(c.ww) * c.spectrum_height * c.columns);
        EXPECT_EQ(g->correlation_elements, std::size_t(c.ww) * c.wh * c.columns);
        EXPECT_EQ(g->plane_elements, std::size_t(c.width) * c.height);
    }
}

TEST(ScanGeometry, SearchRangesAreSummedIn64BitsAndCappedAtTheRow)
{
    struct Case {
        int zone_left, zone_right, profile_length;
    };
    // A 20 x 20 pair and a 4 x 4 window: rows of 16 positions.
    for (const Case& c : {Case{3, 2, 6}, Case{15, 0, 16}, Case{99999, 99999, 16}, Case{INT_MAX, 0, 16},
                          Case{INT_MAX, INT_MAX, 16}}) {
        SCOPED_TRACE(testing::Message() << c.zone_left << " + " << c.zone_right);
        const auto g = ComputeScanGeometry(Settings(20, 20, 4, 4, c.zone_left, c.zone_right));
        ASSERT_TRUE(g.has_value());
        EXPECT_EQ(g->profile_length, c.profile_length);
    }
}

TEST(ScanGeometry, RefusesSettingsThatGiveNoScanOrOverflowFftwExtents)
{
    struct Case {
        const char* what;
        ScanSettings settings;
    };
    // 50000 * 50000 is 2.5e9 plane elements, above INT_MAX. The last case has 20000 columns times
    // 20000 * 10001 spectrum elements.
    const Case cases[] = {
        {"window as wide as the picture", Settings(16, 20, 16, 4, 1, 1)},
        {"window as high as the picture", Settings(20, 16, 4, 16, 1, 1)},
        {"empty window", Settings(20, 20, 0, 4, 1, 1)},
        {"negative zone", Settings(20, 20, 4, 4, -1, 1)},
        {"tilt a multiple of 360", Settings(20, 20, 4, 4, 1, 1, 720.0f)},
        {"plane above INT_MAX elements", Settings(50000, 50000, 4, 4, 1, 1)},
        {"spectra above INT_MAX elements", Settings(40000, 40000, 20000, 20000, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ComputeScanGeometry(c.settings).has_value());
        // The scan fails at once without touching planes it was not given.
        CorrelationScan scan(c.settings);
        float cell = kUnwritten;
        RecordingControl control;
        PeakDetection detector(3, false, false, false, 0);
        // The planes are null, so the scan must fail without reading them, without polling, and
        // without writing the cell.
        EXPECT_EQ(scan.Run(nullptr, nullptr, &cell, control, Choose(detector)), ScanOutcome::Failed);
        EXPECT_EQ(cell, kUnwritten);
        EXPECT_EQ(control.polls, 0);
    }
}

TEST(ScanGeometry, CandidateRangesAreCutAtTheRowBorders)
{
    const int columns = 84;
    struct Case {
        int x, first, last;
    };
    // Zones 3 and 2 around x: x 0 is cut to [0, 2], x 3 gives [0, 5], x 40 gives [37, 42], and x
    // 83 is cut at the right to [80, 83].
    for (const Case& c : {Case{0, 0, 2}, Case{3, 0, 5}, Case{40, 37, 42}, Case{columns - 1, columns - 4, columns - 1}}) {
        SCOPED_TRACE(c.x);
        const stereo::SearchRange range = CandidateRange(c.x, columns, 3, 2);
        EXPECT_EQ(range.first, c.first);
        EXPECT_EQ(range.last, c.last);
        EXPECT_EQ(range.count(), c.last - c.first + 1);
    }
}

TEST(CorrelationScan, ReportsEachFinishedRowInWholePercent)
{
    struct Case {
        int rows;
        std::vector<int> percents;
    };
    // A picture 5 + rows high with a 5-high window gives that many rows. Row k reports floor(100 *
    // k / rows), so the last row of three reports 66, never 100.
    for (const Case& c : {Case{3, {0, 33, 66}}, Case{4, {0, 25, 50, 75}}, Case{1, {0}}}) {
        SCOPED_TRACE(c.rows);
        const ScanSettings s = Settings(14, 5 + c.rows, 6, 5, 2, 2);
        const Plane left = RandomTexture(s.image_width, s.image_height, 7);
        PeakDetection detector = MakeDetector(s);
        ScanRun run = RunScan(s, left, left, Choose(detector));
        ASSERT_EQ(run.outcome, ScanOutcome::Finished);
        ASSERT_EQ(run.control.reported.size(), c.percents.size());
        for (std::size_t row = 0; row < c.percents.size(); ++row) {
            EXPECT_EQ(run.control.reported[row].first, int(row));
            EXPECT_EQ(run.control.reported[row].second, c.percents[row]);
        }
    }
    // 100 * (INT_MAX - 1) / INT_MAX is just under 100 and rounds down to 99.
    EXPECT_EQ(platform::RowProgressPercent(INT_MAX, INT_MAX), 99); // no overflow in 100 * (k - 1)
}

TEST(CorrelationScan, IdenticalPlanesGiveTheUnshiftedHeightEverywhere)
{
    // With identical planes, the best candidate is the window's own column. That is an offset of
    // zone_left, so every height is exactly zone_left / HeightFactor, even where the range is cut
    // at a border.
    for (const ScanSettings& s : {Settings(40, 30, 8, 6, 5, 4, 10.0f), Settings(33, 21, 7, 5, 0, 3, 90.0f)}) {
        SCOPED_TRACE(s.window_height);
        const Plane left = RandomTexture(s.image_width, s.image_height, 11);
        PeakDetection detector = MakeDetector(s);
        ScanRun run = RunScan(s, left, left, Choose(detector));
        ASSERT_EQ(run.outcome, ScanOutcome::Finished);
        const float expected = float(s.zone_left) / HeightFactor(s.tilt_angle);
        for (float h : run.heights) ASSERT_EQ(h, expected);
    }
}

TEST(CorrelationScan, PastedOffsetsWiderThanAnyRowNeitherWrapNorOverallocate)
{
    // Zones of a billion cover every position of the row, so the profile is exactly a row long.
    // The expected height is computed in double and then rounded to float.
    const int zone = 1000000000;
    const ScanSettings s = Settings(40, 30, 8, 6, zone, zone, 90.0f);
    const auto g = ComputeScanGeometry(s);
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->profile_length, g->columns);
    const Plane left = RandomTexture(s.image_width, s.image_height, 5);
    PeakDetection detector(g->columns, false, false, false, 0);
    ScanRun run = RunScan(s, left, left, Choose(detector));
    ASSERT_EQ(run.outcome, ScanOutcome::Finished);
    const float expected = static_cast<float>(double(zone) / HeightFactor(s.tilt_angle));
    for (float h : run.heights) ASSERT_EQ(h, expected);
}

TEST(CorrelationScan, BlackRightWindowsGiveZeroNotNaN)
{
    // The right picture is black in its left half: windows there have no energy.
    const ScanSettings s = Settings(30, 12, 6, 4, 4, 4);
    const Plane left = RandomTexture(s.image_width, s.image_height, 3);
    Plane right = RandomTexture(s.image_width, s.image_height, 4);
    // Columns 0 to 14 are black. A candidate window starting at range.first + i covers columns up
    // to range.first + i + window_width - 1, so it is wholly black when that end is at most 15.
    const int black_columns = 15;
    for (int x = 0; x < black_columns; ++x)
        for (int y = 0; y < s.image_height; ++y) right.at(x, y) = 0.0f;

    int x = 0;
    int zero_values = 0;
    PeakDetection detector = MakeDetector(s);
    auto check = [&](const double* profile, int count) {
        const int columns = s.image_width - s.window_width;
        const stereo::SearchRange range = CandidateRange(x, columns, s.zone_left, s.zone_right);
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(std::isfinite(profile[i]));
            if (range.first + i + s.window_width <= black_columns) {
                EXPECT_EQ(profile[i], 0.0);
                ++zero_values;
            } else {
                EXPECT_NE(profile[i], 0.0);
            }
        }
        // Follows the window by counting the chooser's calls modulo the row length. This assumes
        // the windows arrive in row order, one call each.
        x = (x + 1) % columns;
        return detector.Detect(profile, count);
    };
    ScanRun run = RunScan(s, left, right, check);
    EXPECT_EQ(run.outcome, ScanOutcome::Finished);
    EXPECT_GT(zero_values, 0);
    for (float h : run.heights) EXPECT_TRUE(std::isfinite(h));
}

// The scan against a brute-force reference on pairs with known shifts per band.
struct ReferenceCase {
    const char* what;
    ScanSettings settings;
    std::vector<Band> bands;
    Detection detection = {};
};

TEST(CorrelationScan, MatchesTheBruteForceReference)
{
    // Each case lists the bands as row ranges with the shift of the right picture. In "search
    // wider than the row", zones of 15 exceed the 12 positions of a row.
    const ReferenceCase cases[] = {
        {"even window", Settings(48, 40, 8, 6, 5, 4), {{0, 14, -3}, {14, 27, 2}, {27, 40, 0}}},
        {"odd window", Settings(45, 37, 7, 5, 4, 6, 35.0f), {{0, 12, 6}, {12, 25, -4}, {25, 37, 1}}},
        {"no left zone", Settings(40, 30, 6, 6, 0, 5), {{0, 15, 0}, {15, 30, 4}}},
        {"search wider than the row", Settings(20, 18, 8, 4, 15, 15), {{0, 9, -6}, {9, 18, 7}}},
        {"no search", Settings(24, 16, 5, 4, 0, 0), {{0, 16, 0}}},
        {"discards", Settings(48, 40, 8, 6, 5, 4), {{0, 20, -5}, {20, 40, 4}}, {true, true, false, 0}},
        {"LOESS", Settings(45, 37, 7, 5, 6, 6), {{0, 18, 3}, {18, 37, -2}}, {false, false, true, 5}},
        {"LOESS and discards, odd window", Settings(41, 33, 7, 7, 4, 5), {{0, 33, -1}}, {true, true, true, 4}},
    };
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ScanSettings& s = c.settings;
        const Plane left = RandomTexture(s.image_width, s.image_height, 21);
        const Plane right = ShiftedCopy(left, c.bands, 22);
        PeakDetection scan_detector = MakeDetector(s, c.detection);
        ScanRun run = RunScan(s, left, right, Choose(scan_detector));
        ASSERT_EQ(run.outcome, ScanOutcome::Finished);
        // The same detection over the same sequence of profiles (LOESS keeps
        // values from one profile to the next).
        PeakDetection reference_detector = MakeDetector(s, c.detection);
        // The band check below applies only to plain detection, without discards or LOESS.
        const bool plain = !c.detection.discard_right && !c.detection.discard_left && !c.detection.loess;

        const int columns = s.image_width - s.window_width;
        const int rows = s.image_height - s.window_height;
        int expected_checked = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                const std::vector<double> profile = ReferenceProfile(left, right, s, x, y);
                // The detector returns an index into the profile, so the range's first column is
                // added to turn it into a column.
                const int reference = CandidateRange(x, columns, s.zone_left, s.zone_right).first +
                                      reference_detector.Detect(profile.data(), int(profile.size()));
                const float height = run.heights[std::size_t(y) * columns + x];
                const int chosen = ChosenColumn(height, x, s);
                // Every stored height must be exactly the height of some candidate column, the one
                // recovered by ChosenColumn.
                ASSERT_EQ(height, stereo::HeightForCandidate(chosen, x, s.zone_left, HeightFactor(s.tilt_angle)));
                // The scan's float transforms and the double reference may pick differently only
                // where the two best values nearly tie.
                if (chosen != reference) {
                    EXPECT_TRUE(NearTie(profile)) << "window " << x << "," << y;
                    continue;
                }
                if (!plain) continue; // the discards and LOESS change some picks by their own rules
                for (const Band& band : c.bands) {
                    const int match = x + band.shift;
                    // Checks only windows that lie wholly inside the band's rows and whose match
                    // is a valid position. There the pick must be x + shift.
                    if (y >= band.first_row && y + s.window_height <= band.end_row && match >= 0 && match < columns) {
                        EXPECT_EQ(chosen, match) << "window " << x << "," << y;
                        ++expected_checked;
                    }
                }
            }
        // Guards against bands so thin that no window was actually checked.
        if (plain) {
            EXPECT_GT(expected_checked, 0);
        }
    }
}

TEST(CorrelationScan, StopDuringARowLeavesTheRestUnwritten)
{
    const ScanSettings s = Settings(30, 14, 6, 4, 3, 2);
    const int columns = s.image_width - s.window_width;
    const int rows = s.image_height - s.window_height;
    const Plane left = RandomTexture(s.image_width, s.image_height, 5);
    // Polls in one row: one per candidate of every window.
    long polls_per_row = 0;
    // A row's poll count is the sum of the candidate counts of its windows, smaller near the
    // borders where the ranges are cut.
    for (int x = 0; x < columns; ++x) polls_per_row += CandidateRange(x, columns, s.zone_left, s.zone_right).count();

    struct Case {
        int row;           // the row in which the stop comes
        int window;        // the window whose candidates it interrupts
        int candidate;     // 0 = before its first candidate
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 7, 3}, Case{2, columns - 1, 0}, Case{rows - 1, columns - 1, 2}}) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " window " << c.window);
        // The stop comes at the full rows, plus the earlier windows of this row, plus the
        // candidate, plus one. Case (1, 7, 3) stops at the fourth candidate of window 7 in row 1,
        // after row 0 and windows 0 to 6 were written.
        long stop_at = polls_per_row * c.row + c.candidate + 1;
        for (int x = 0; x < c.window; ++x) stop_at += CandidateRange(x, columns, s.zone_left, s.zone_right).count();
        PeakDetection detector = MakeDetector(s);
        ScanRun run = RunScan(s, left, left, Choose(detector), stop_at);
        EXPECT_EQ(run.outcome, ScanOutcome::Stopped);
        EXPECT_EQ(run.control.polls, stop_at);
        EXPECT_EQ(run.control.reported.size(), std::size_t(c.row)); // the row in progress reports nothing
        const std::size_t reached = std::size_t(c.row) * columns + c.window;
        for (std::size_t i = 0; i < run.heights.size(); ++i) {
            if (i < reached)
                ASSERT_NE(run.heights[i], kUnwritten) << i;
            else
                ASSERT_EQ(run.heights[i], kUnwritten) << i;
        }
    }
}

namespace {

// Refuses the n-th buffer or plan, as a failing allocator or planner would.
class FailingScan : public CorrelationScan {
public:
    // Every buffer or plan the scan asks for goes through MayAcquire. A fail_at of 0 never fails,
    // because the count starts at 1.
    FailingScan(const ScanSettings& s, int fail_at) : CorrelationScan(s), fail_at_(fail_at) {}
    int acquisitions = 0;

protected:
    bool MayAcquire() override { return ++acquisitions != fail_at_; }

private:
    int fail_at_;
};

} // namespace

TEST(CorrelationScan, FailedBufferOrPlanEndsTheScanAsFailedBeforeAnyRow)
{
    const ScanSettings s = Settings(16, 10, 4, 4, 1, 1);
    const int columns = s.image_width - s.window_width;
    const Plane left = RandomTexture(s.image_width, s.image_height, 9);
    int total = 0;
    {
        FailingScan counting(s, 0);
        counting.SetHelpers(1);
        std::vector<float> heights(std::size_t(columns) * 6, kUnwritten);
        RecordingControl control;
        PeakDetection detector = MakeDetector(s);
        ASSERT_EQ(counting.Run(ToFftw(left), ToFftw(left), heights.data(), control, detector), ScanOutcome::Finished);
        total = counting.acquisitions;
        // Seven buffers, then the plans: forward, autocorrelation, two batch sizes.
        ASSERT_GE(total, 7 + 4);
    }
    // Every buffer and plan is had before the first candidate.
    for (int fail_at = 1; fail_at <= total; ++fail_at) {
        // Refuses each acquisition in turn. Every case must end Failed after exactly fail_at
        // acquisitions, with no poll, no report and no cell written.
        SCOPED_TRACE(fail_at);
        FailingScan scan(s, fail_at);
        scan.SetHelpers(1);
        std::vector<float> heights(std::size_t(columns) * 6, kUnwritten);
        RecordingControl control;
        PeakDetection detector = MakeDetector(s);
        EXPECT_EQ(scan.Run(ToFftw(left), ToFftw(left), heights.data(), control, detector), ScanOutcome::Failed);
        EXPECT_EQ(scan.acquisitions, fail_at);
        EXPECT_EQ(control.polls, 0);
        EXPECT_TRUE(control.reported.empty());
        EXPECT_TRUE(std::all_of(heights.begin(), heights.end(), [](float h) { return h == kUnwritten; }));
    }
}

TEST(CorrelationScan, HelpersWhoseBuffersCannotBeHadAreLeftOut)
{
    const ScanSettings s = Settings(30, 16, 6, 4, 3, 2);
    // 24 positions times 12 rows gives 288 cells.
    const int cells = (s.image_width - s.window_width) * (s.image_height - s.window_height);
    const Plane left = RandomTexture(s.image_width, s.image_height, 13);
    const Plane right = ShiftedCopy(left, {{0, 16, 2}}, 14);
    std::vector<float> alone(std::size_t(cells), kUnwritten);
    {
        CorrelationScan scan(s);
        scan.SetHelpers(1);
        RecordingControl control;
        PeakDetection detector = MakeDetector(s);
        ASSERT_EQ(scan.Run(ToFftw(left), ToFftw(right), alone.data(), control, detector), ScanOutcome::Finished);
    }
    // The planning plane and six buffers per helper: refuse one of the third
    // helper's, then one of the second's.
    struct Case {
        int fail_at;
        int helpers_used;
    };
    // 1 + 6 * 2 + 4 = 17 refuses the fourth buffer of the third helper, leaving 2 helpers. 1 + 6 +
    // 1 = 8 refuses the first buffer of the second helper, leaving 1. Either way the grid equals
    // the one-helper grid.
    for (const Case& c : {Case{1 + 6 * 2 + 4, 2}, Case{1 + 6 + 1, 1}}) {
        SCOPED_TRACE(c.fail_at);
        FailingScan scan(s, c.fail_at);
        scan.SetHelpers(4);
        std::vector<float> heights(std::size_t(cells), kUnwritten);
        RecordingControl control;
        PeakDetection detector = MakeDetector(s);
        ASSERT_EQ(scan.Run(ToFftw(left), ToFftw(right), heights.data(), control, detector), ScanOutcome::Finished);
        EXPECT_EQ(scan.HelpersUsed(), c.helpers_used);
        EXPECT_EQ(heights, alone);
        // The detector sees exactly one profile per cell, so no window is skipped or scored twice
        // when a helper drops out.
        EXPECT_EQ(detector.GetTotal(), cells);
    }
}

// A pair with flat areas (equal values over whole windows) and repeated
// patterns, so that profiles hold ties and near-ties.
Plane FlatAndRepeated(int width, int height, unsigned seed)
{
    Plane plane = RandomTexture(width, height, seed);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            // The left third is flat at 100, the middle third repeats every 4 columns with row
            // parity added, and the rest keeps the random texture.
            if (x < width / 3) plane.at(x, y) = 100.0f;                        // flat
            else if (x < 2 * width / 3) plane.at(x, y) = float((x % 4) * 50 + (y % 2)); // period 4
        }
    return plane;
}

struct HelperCase {
    const char* what;
    ScanSettings settings;
    Detection detection;
    bool flat;
};

TEST(CorrelationScan, AnyNumberOfHelpersWritesTheSameGridAndReport)
{
    const HelperCase cases[] = {
        {"random pair", Settings(60, 40, 8, 6, 5, 4), {}, false},
        {"flat areas and near-ties", Settings(60, 40, 8, 6, 5, 4), {}, true},
        {"discards", Settings(57, 37, 7, 5, 4, 6), {true, true, false, 0}, true},
        {"LOESS", Settings(57, 37, 7, 5, 6, 6), {false, false, true, 5}, false},
        {"LOESS with N 3 and discards", Settings(50, 33, 6, 7, 4, 5), {true, true, true, 3}, true},
        {"offsets wider than the picture", Settings(40, 30, 6, 4, 70, 90), {false, true, true, 4}, false},
    };
    for (const HelperCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ScanSettings& s = c.settings;
        const Plane left = c.flat ? FlatAndRepeated(s.image_width, s.image_height, 31)
                                  : RandomTexture(s.image_width, s.image_height, 31);
        const Plane right = c.flat ? FlatAndRepeated(s.image_width, s.image_height, 32)
                                   : ShiftedCopy(left, {{0, s.image_height / 2, 3}, {s.image_height / 2, s.image_height, -2}}, 32);
        const auto g = ComputeScanGeometry(s);
        ASSERT_TRUE(g.has_value());
        const std::size_t cells = std::size_t(g->columns) * g->rows;
        // One full run with the given number of helpers, returning the grid, the detector's report
        // and the control's records.
        auto scan_with = [&](int helpers, std::string& report, RecordingControl& control) {
            std::vector<float> heights(cells, kUnwritten);
            PeakDetection detector(g->profile_length, c.detection.discard_right, c.detection.discard_left,
                                   c.detection.loess, c.detection.loess_points);
            CorrelationScan scan(s);
            scan.SetHelpers(helpers);
            EXPECT_EQ(scan.Run(ToFftw(left), ToFftw(right), heights.data(), control, detector),
                      ScanOutcome::Finished);
            EXPECT_EQ(scan.HelpersUsed(), helpers);
            EXPECT_EQ(detector.GetTotal(), int(cells));
            report = detector.FormatReport();
            return heights;
        };
        std::string serial_report;
        RecordingControl serial_control;
        const std::vector<float> serial = scan_with(1, serial_report, serial_control);
        ASSERT_FALSE(serial_report.empty());
        for (int helpers : {2, 3, 8}) {
            SCOPED_TRACE(helpers);
            std::string report;
            RecordingControl control;
            const std::vector<float> grid = scan_with(helpers, report, control);
            // memcmp compares bits, so even the sign of a zero must match the serial grid.
            ASSERT_EQ(std::memcmp(grid.data(), serial.data(), cells * sizeof(float)), 0);
            EXPECT_EQ(report, serial_report);
            // Each row once, in any order; the k-th report shows the serial percentage of row k - 1.
            ASSERT_EQ(control.reported.size(), std::size_t(g->rows));
            std::vector<int> rows_seen;
            for (std::size_t k = 0; k < control.reported.size(); ++k) {
                rows_seen.push_back(control.reported[k].first);
                // The k-th report must carry the serial run's k-th percentage, while its row
                // number may differ.
                EXPECT_EQ(control.reported[k].second, serial_control.reported[k].second);
            }
            std::sort(rows_seen.begin(), rows_seen.end());
            for (int row = 0; row < g->rows; ++row) EXPECT_EQ(rows_seen[std::size_t(row)], row);
        }
    }
}

TEST(CorrelationScan, StopWithSeveralHelpersEndsEveryHelperAndKeepsFinishedRows)
{
    const ScanSettings s = Settings(40, 30, 6, 4, 3, 3);
    const auto g = ComputeScanGeometry(s);
    const Plane left = RandomTexture(s.image_width, s.image_height, 41);
    long polls_per_row = 0;
    for (int x = 0; x < g->columns; ++x)
        polls_per_row += CandidateRange(x, g->columns, s.zone_left, s.zone_right).count();
    const long all_polls = polls_per_row * g->rows;
    struct Case {
        const char* what;
        long stop_at;
    };
    // The cases stop at the first poll, halfway, two polls before the end, and at the last poll.
    for (const Case& c : {Case{"first candidate", 1}, Case{"middle", all_polls / 2}, Case{"last row", all_polls - 2},
                          Case{"last candidate", all_polls}}) {
        SCOPED_TRACE(c.what);
        std::vector<float> heights(std::size_t(g->columns) * g->rows, kUnwritten);
        RecordingControl control(c.stop_at);
        PeakDetection detector = MakeDetector(s);
        CorrelationScan scan(s);
        scan.SetHelpers(4);
        EXPECT_EQ(scan.Run(ToFftw(left), ToFftw(left), heights.data(), control, detector), ScanOutcome::Stopped);
        // Every helper saw the stop within its next candidate.
        EXPECT_LE(control.polls.load(), c.stop_at + 4);
        EXPECT_LT(control.reported.size(), std::size_t(g->rows));
        const float unshifted = float(s.zone_left) / HeightFactor(s.tilt_angle);
        // Every row reported as finished must hold the unshifted height in all its cells.
        for (const auto& [row, percent] : control.reported)
            for (int x = 0; x < g->columns; ++x) ASSERT_EQ(heights[std::size_t(row) * g->columns + x], unshifted);
    }
}

TEST(CorrelationScan, StopDuringPlanningEndsTheScanBeforeTheFirstRow)
{
    const ScanSettings s = Settings(30, 14, 6, 4, 3, 2);
    const Plane left = RandomTexture(s.image_width, s.image_height, 6);
    long planning_polls = 0;
    {
        PeakDetection detector = MakeDetector(s);
        ScanRun run = RunScan(s, left, left, Choose(detector));
        ASSERT_EQ(run.outcome, ScanOutcome::Finished);
        // Counts the planning polls of a complete run, so that the loop below can stop at each of
        // them.
        planning_polls = run.control.planning_polls;
        // One poll before each planner call: forward classes, autocorrelation, batch sizes.
        ASSERT_GE(planning_polls, 3);
    }
    for (long stop_at = 1; stop_at <= planning_polls; ++stop_at) {
        SCOPED_TRACE(stop_at);
        PeakDetection detector = MakeDetector(s);
        // Stops at each planning poll in turn. The scan must end Stopped before any candidate
        // poll, report or detection.
        ScanRun run = RunScan(s, left, left, Choose(detector), -1, stop_at);
        EXPECT_EQ(run.outcome, ScanOutcome::Stopped);
        EXPECT_EQ(run.control.planning_polls, stop_at);
        EXPECT_EQ(run.control.polls, 0);
        EXPECT_TRUE(run.control.reported.empty());
        EXPECT_EQ(detector.GetTotal(), 0);
        EXPECT_TRUE(std::all_of(run.heights.begin(), run.heights.end(), [](float h) { return h == kUnwritten; }));
    }
}

// The helpers' buffers come out of the memory budget that the windows share:
// a budget that holds one helper's buffers gets one helper, whatever the CPUs.
TEST(CorrelationScan, HelpersAreNoMoreThanTheSharedBudgetHolds)
{
    const ScanSettings s = Settings(40, 30, 6, 4, 3, 3);
    const auto g = ComputeScanGeometry(s);
    ASSERT_TRUE(g.has_value());
    const Plane left = RandomTexture(s.image_width, s.image_height, 7);
    workspace::MemoryBudget& budget = workspace::SharedMemoryBudget();
    const std::uint64_t limit = budget.Limit();
    const std::uint64_t held = budget.Held();
    for (int afford : {1, 2}) {
        SCOPED_TRACE(afford);
        CorrelationScan scan(s);
        // The limit leaves room for afford helpers and half of another. With afford 1 it is the
        // held bytes plus 1.5 helpers' bytes.
        budget.SetLimit(held + afford * scan.BytesPerHelper() + scan.BytesPerHelper() / 2);
        std::vector<float> heights(std::size_t(g->columns) * g->rows);
        PeakDetection detector(g->profile_length, false, false, false, 0);
        RecordingControl control;
        EXPECT_EQ(scan.Run(ToFftw(left), ToFftw(left), heights.data(), control, detector), ScanOutcome::Finished);
        EXPECT_LE(scan.HelpersUsed(), afford);
    }
    // Puts back the shared limit for the other tests.
    budget.SetLimit(limit);
}

// The estimate of one helper's buffers (the figure that decides how many
// helpers the memory holds) against what a helper really takes: the arrays
// from FFTW's allocator that a second helper adds, and beside them only its
// row of energies and its profiles.
TEST(CorrelationScan, TheEstimateOfAHelperCoversTheBuffersItTakes)
{
    const ScanSettings s = Settings(60, 30, 8, 6, 5, 4);
    const auto g = ComputeScanGeometry(s);
    ASSERT_TRUE(g.has_value());
    const Plane left = RandomTexture(s.image_width, s.image_height, 8);
    std::size_t taken[3] = {0, 0, 0};
    std::size_t estimate = 0;
    for (int helpers : {1, 2}) {
        SCOPED_TRACE(helpers);
        CorrelationScan scan(s);
        scan.SetHelpers(helpers);
        // The planes are allocated before counting starts, so only the scan's own FFTW allocations
        // are counted.
        FftwFloats left_plane = ToFftw(left), right_plane = ToFftw(left);
        std::vector<float> heights(std::size_t(g->columns) * g->rows);
        PeakDetection detector(g->profile_length, false, false, false, 0);
        RecordingControl control;
        fftw_bytes = 0;
        counting_fftw_bytes = true;
        const ScanOutcome outcome =
            scan.Run(std::move(left_plane), std::move(right_plane), heights.data(), control, detector);
        counting_fftw_bytes = false;
        ASSERT_EQ(outcome, ScanOutcome::Finished);
        ASSERT_EQ(scan.HelpersUsed(), helpers);
        taken[helpers] = fftw_bytes;
        estimate = scan.BytesPerHelper();
    }
    ASSERT_GT(taken[2], taken[1]);
    // The difference between the two-helper and one-helper runs is what one more helper takes from
    // FFTW's allocator.
    const std::size_t one_helper = taken[2] - taken[1];
    EXPECT_GE(estimate, one_helper);
    // The estimate may exceed FFTW's share by at most one row of float energies and two double
    // profiles, which come from elsewhere.
    EXPECT_LE(estimate, one_helper + std::size_t(g->columns) * sizeof(float) +
                            2 * std::size_t(g->profile_length) * sizeof(double));
}

// The best and the second-best candidate of a window differ only in the
// seventh significant digit (2789.264720 and 2789.264472): a quotient taken in
// single precision makes them equal. A 1 x 2 window keeps every transform exact
// (sums and differences of integers), so the profile is known to the last bit.
TEST(CorrelationScan, NormalisesInDoublePrecision)
{
    // A 3 x 3 pair with a 1 x 2 window and zones 0 and 1 gives 2 columns and 1 row. Window 0 has
    // candidates 0 and 1.
    const ScanSettings s = Settings(3, 3, 1, 2, 0, 1);
    Plane left{3, 3, std::vector<float>(9, 0.0f)};
    Plane right{3, 3, std::vector<float>(9, 0.0f)};
    const int l[2] = {1000, 1700};
    const int candidates[2][2] = {{522, 886}, {611, 1040}}; // columns 0 and 1; column 1 is the better
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y) {
            left.at(x, y) = static_cast<float>(l[y]);
            // Column 0 of the right picture takes candidate 0's values, and columns 1 and 2 take
            // candidate 1's.
            right.at(x, y) = static_cast<float>(candidates[std::min(x, 1)][y]);
        }
    // sqrt(ww * wh) * (l . r) / |r|, as the unnormalised transforms give it.
    double expected[2];
    float in_single[2];
    for (int c = 0; c < 2; ++c) {
        // Doubling both sums gives 2(l . r) / sqrt(2 |r|^2), which is sqrt(2) * (l . r) / |r|: the
        // sqrt(ww * wh) factor for a 1 x 2 window.
        const double cross = 2.0 * (double(l[0]) * candidates[c][0] + double(l[1]) * candidates[c][1]);
        const double energy =
            2.0 * (double(candidates[c][0]) * candidates[c][0] + double(candidates[c][1]) * candidates[c][1]);
        expected[c] = cross / std::sqrt(energy);
        in_single[c] = static_cast<float>(cross) / std::sqrt(static_cast<float>(energy));
    }
    ASSERT_GT(expected[1], expected[0]);
    // Confirms that single precision ties the two candidates, so the scan can only pick column 1
    // if it normalises in double.
    ASSERT_EQ(in_single[1], in_single[0]);
    std::vector<std::vector<double>> profiles;
    // The largest value, the first of equal ones.
    const PeakChooser largest = [&](const double* profile, int count) {
        profiles.emplace_back(profile, profile + count);
        // max_element returns the first of equal values, so a tie would pick column 0.
        return int(std::max_element(profile, profile + count) - profile);
    };
    ScanRun run = RunScan(s, left, right, largest);
    ASSERT_EQ(run.outcome, ScanOutcome::Finished);
    ASSERT_EQ(run.heights.size(), 2u);
    ASSERT_EQ(profiles.size(), 2u);
    ASSERT_EQ(profiles[0].size(), 2u); // window 0: candidates 0 and 1
    EXPECT_DOUBLE_EQ(profiles[0][0], expected[0]);
    EXPECT_DOUBLE_EQ(profiles[0][1], expected[1]);
    // The better candidate, column 1, must be the one stored.
    EXPECT_EQ(ChosenColumn(run.heights[0], 0, s), 1);
}
