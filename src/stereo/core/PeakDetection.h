#pragma once
// Chooses the best candidate of each correlation profile of a height-map scan,
// optionally after LOESS smoothing, and counts where the chosen peaks lay.
// One object serves one scan; it is used by one thread at a time.
#include <cstdint>
#include <memory>
#include <string>

// Counters of one kind of profile (unsmoothed or smoothed) over a whole scan.
// Each profile adds one to exactly one of right_edge / left_edge / middle and
// one to exactly one of the six improvement counters.
struct PeakStatistics {
    std::int32_t right_edge = 0;
    std::int32_t left_edge = 0;
    std::int32_t right_discarded = 0;
    std::int32_t left_discarded = 0;
    std::int32_t middle = 0;
    std::int32_t improved_0 = 0;
    std::int32_t improved_1 = 0;
    std::int32_t improved_2 = 0;
    std::int32_t improved_3 = 0;
    std::int32_t improved_4 = 0;
    std::int32_t improved_more = 0;
};

// The statistics block of the scan report for `total` profiles, followed by
// the block of the smoothed profiles when loess_stats is given; empty when
// total is 0.
std::string FormatPeakReport(std::int32_t total, const PeakStatistics& stats,
                             const PeakStatistics* loess_stats);

class PeakDetection {
public:
    // n_points: the longest profile Detect will be given (length of the
    // smoothing buffer). loess_points: N, the points of each local regression.
    PeakDetection(int n_points, bool discard_right, bool discard_left, bool loess, int loess_points);

    PeakDetection(const PeakDetection&) = delete;
    PeakDetection& operator=(const PeakDetection&) = delete;

    // Index (0 .. count-1) of the chosen candidate of profile[0 .. count-1].
    // Requires 1 <= count <= n_points. Allocates nothing.
    int Detect(const double* profile, int count);

    // The peak rule on one profile; adds this profile to *s.
    int FindPeak(const double* values, int count, PeakStatistics* s);

    // A detector with the same settings and nothing counted, for another
    // thread of the same scan; its counts come back through AddCounts.
    std::unique_ptr<PeakDetection> FreshCopy() const;
    // Adds the other detector's profiles (total and every counter) to this one.
    void AddCounts(const PeakDetection& other);

    // The statistics block(s) of the scan report; empty when nothing was counted.
    std::string FormatReport() const;

    const PeakStatistics& GetStats() const { return *stats; }
    // Null unless smoothing was asked for.
    const PeakStatistics* GetLoessStats() const { return loess_stats.get(); }
    int GetTotal() const { return total; }
    int GetPeakIndex() const { return peak_index; }
    double GetPeakValue() const { return peak_value; }
    // 1 when the last FindPeak started at the left end, 0 at the right end.
    std::uint8_t GetEdgeSide() const { return edge_side; }
    int GetInteriorPeaks() const { return interior_peaks; }
    // The smoothed profile of the last Detect with smoothing (n_points entries).
    const double* GetSmoothed() const { return smoothed.get(); }

private:
    void Smooth(const double* p, int n);

    int peak_index = 0;
    double peak_value = 0.0;
    std::unique_ptr<PeakStatistics> stats;
    std::unique_ptr<PeakStatistics> loess_stats;
    int total = 0;
    std::uint8_t edge_side = 0;
    int interior_peaks = 0;
    int index = 0;
    bool discard_right;
    bool discard_left;
    bool loess;
    int loess_points;
    int n_points;
    std::unique_ptr<double[]> smoothed;
    double weight = 0.0;
    int window_start = 0;
    int window_end = 0;
    int max_distance = 0;
    double sum_w = 0.0;
    double sum_wx = 0.0;
    double sum_wxx = 0.0;
    double sum_wy = 0.0;
    double sum_wxy = 0.0;
    double determinant = 0.0;
    double slope = 0.0;
    double intercept = 0.0;
};
