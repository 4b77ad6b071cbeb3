#include "stereo/core/PeakDetection.h"

#include <algorithm>
#include <cstdlib>

PeakDetection::PeakDetection(int n_points, bool discard_right, bool discard_left, bool loess,
                             int loess_points)
    : stats(std::make_unique<PeakStatistics>()),
      loess_stats(loess ? std::make_unique<PeakStatistics>() : nullptr),
      discard_right(discard_right),
      discard_left(discard_left),
      loess(loess),
      loess_points(loess_points),
      n_points(n_points),
      // Zeroed, so that the buffer never holds indeterminate values.
      smoothed(std::make_unique<double[]>(static_cast<std::size_t>(std::max(n_points, 1))))
{
}

std::unique_ptr<PeakDetection> PeakDetection::FreshCopy() const
{
    return std::make_unique<PeakDetection>(n_points, discard_right, discard_left, loess, loess_points);
}

namespace {

void AddStatistics(PeakStatistics& to, const PeakStatistics& from)
{
    to.right_edge += from.right_edge;
    to.left_edge += from.left_edge;
    to.right_discarded += from.right_discarded;
    to.left_discarded += from.left_discarded;
    to.middle += from.middle;
    to.improved_0 += from.improved_0;
    to.improved_1 += from.improved_1;
    to.improved_2 += from.improved_2;
    to.improved_3 += from.improved_3;
    to.improved_4 += from.improved_4;
    to.improved_more += from.improved_more;
}

} // namespace

void PeakDetection::AddCounts(const PeakDetection& other)
{
    total += other.total;
    AddStatistics(*stats, *other.stats);
    if (loess_stats && other.loess_stats) AddStatistics(*loess_stats, *other.loess_stats);
}

int PeakDetection::Detect(const double* profile, int count)
{
    ++total;
    if (!loess)
        return FindPeak(profile, count, stats.get());
    // The unsmoothed profile is still counted, for the report's first block.
    FindPeak(profile, count, stats.get());
    Smooth(profile, count);
    return FindPeak(smoothed.get(), count, loess_stats.get());
}

int PeakDetection::FindPeak(const double* v, int n, PeakStatistics* s)
{
    peak_value = 0.0;
    interior_peaks = 0;

    // Start at the higher end (the right one on a tie); an ignored end keeps
    // its index but leaves the value at 0.0.
    if (v[0] > v[n - 1]) {
        edge_side = 1;
        peak_index = 0;
        if (!discard_left)
            peak_value = v[0];
    } else {
        edge_side = 0;
        peak_index = n - 1;
        if (!discard_right)
            peak_value = v[n - 1];
    }

    // Later maxima win ties; of a flat top only its last point qualifies.
    for (index = 1; index < n - 1; ++index) {
        const double value = v[index];
        if (value >= peak_value && value > v[index + 1] && value >= v[index - 1]) {
            peak_index = index;
            peak_value = value;
            ++interior_peaks;
        }
    }

    if (peak_index == 0) {
        ++s->left_edge;
    } else if (peak_index == n - 1) {
        ++s->right_edge;
    } else if (peak_value < v[n - 1] && edge_side == 0) {
        ++s->right_edge;
        ++s->right_discarded;
    } else if (peak_value < v[0] && edge_side == 1) {
        ++s->left_edge;
        ++s->left_discarded;
    } else {
        ++s->middle;
    }

    switch (interior_peaks) {
    case 0: ++s->improved_0; break;
    case 1: ++s->improved_1; break;
    case 2: ++s->improved_2; break;
    case 3: ++s->improved_3; break;
    case 4: ++s->improved_4; break;
    default: ++s->improved_more; break;
    }
    return peak_index;
}

// Local linear regression with tricube weights over N points around each
// index, in absolute indices. Every entry 0 .. n-1 of `smoothed` is written,
// so the smoothed profile depends on this profile only.
void PeakDetection::Smooth(const double* p, int n)
{
    const int N = loess_points;
    // ceil(N/2) and floor(N/2) for N >= 0, without N + 1: a pasted N may be
    // the largest int. Smaller N only ever give empty windows, which take the
    // degenerate branch below.
    const int half_up = N / 2 + N % 2;
    const int half_down = N / 2;

    for (index = 0; index < n; ++index) {
        const int i = index;
        if (n < N) {
            // No window of N points fits: the whole profile, scaled to its
            // farther end.
            window_start = 0;
            window_end = n - 1;
            max_distance = std::max(i, n - 1 - i);
        } else if (i - half_up + 1 < 0) {
            window_start = 0;
            window_end = N - 1;
            max_distance = N - 1 - i;
        } else if (i + half_down >= n) {
            window_start = n - N;
            window_end = n - 1;
            max_distance = i - (n - N);
        } else {
            window_start = i - half_up + 1;
            window_end = i + half_down;
            max_distance = half_down;
        }

        // A one-point window: its exact fit is the point itself.
        if (max_distance <= 0) {
            smoothed[i] = p[i];
            continue;
        }

        double w_sum = 0.0, wx_sum = 0.0, wxx_sum = 0.0, wy_sum = 0.0, wxy_sum = 0.0;
        const double scale = static_cast<double>(max_distance);
        for (int j = window_start; j <= window_end; ++j) {
            const double r = static_cast<double>(std::abs(j - i)) / scale;
            const double t = 1.0 - r * r * r;
            const double w = t * t * t;
            const double x = static_cast<double>(j);
            w_sum += w;
            wx_sum += w * x;
            wxx_sum += w * x * x;
            wy_sum += w * p[j];
            wxy_sum += w * x * p[j];
            weight = w;
        }
        sum_w = w_sum;
        sum_wx = wx_sum;
        sum_wxx = wxx_sum;
        sum_wy = wy_sum;
        sum_wxy = wxy_sum;

        determinant = sum_w * sum_wxx - sum_wx * sum_wx;
        if (determinant != 0.0) {
            slope = (sum_w * sum_wxy - sum_wx * sum_wy) / determinant;
            intercept = (sum_wxx * sum_wy - sum_wx * sum_wxy) / determinant;
            smoothed[i] = intercept + slope * static_cast<double>(i);
        } else {
            // Only the point itself carries weight: its exact fit.
            smoothed[i] = p[i];
        }
    }
}

namespace {

// a * 100 / b, truncated; the product is formed in 64 bits since large scans
// count more windows than a 32-bit product allows.
std::string Percent(std::int32_t a, std::int32_t b)
{
    return std::to_string(static_cast<std::int64_t>(a) * 100 / b);
}

void AppendEdgeLine(std::string& out, const char* label, std::int32_t edge, std::int32_t discarded,
                    std::int32_t total)
{
    out += label;
    out += std::to_string(edge);
    out += "\t(" + Percent(edge, total) + "%)\tDiscarded: " + std::to_string(discarded);
    out += edge >= 1 ? "\t(" + Percent(discarded, edge) + "%)" : std::string("\t(0%)");
    out += "\r\n";
}

void AppendBlock(std::string& out, const char* title, const PeakStatistics& s, std::int32_t total)
{
    const std::string rule(77, '-');
    out += "\r\n";
    out += "\r\n";
    out += std::string(88, '*') + "\r\n";
    out += "\r\n";
    out += std::string(title) + "\r\n";
    out += rule + "\r\n";
    AppendEdgeLine(out, "Peaks in the left edge:\t", s.left_edge, s.left_discarded, total);
    AppendEdgeLine(out, "Peaks in the right edge:\t", s.right_edge, s.right_discarded, total);
    out += "Peaks in the middle:\t\t" + std::to_string(s.middle) + "\t(" + Percent(s.middle, total) +
           "%)\r\n";
    out += "Total reference windows:\t" + std::to_string(total) + "\r\n";
    out += "\r\n";
    out += "Number of peaks (except edge peaks):\r\n";
    out += rule + "\r\n";
    const struct {
        const char* label;
        std::int32_t count;
    } improvements[] = {{"0:", s.improved_0}, {"1:", s.improved_1}, {"2:", s.improved_2},
                        {"3:", s.improved_3}, {"4:", s.improved_4}, {">4:", s.improved_more}};
    for (const auto& line : improvements) {
        out += std::string(line.label) + "\t " + std::to_string(line.count) + "\t\t(" +
               Percent(line.count, total) + "%)\r\n";
    }
}

} // namespace

std::string FormatPeakReport(std::int32_t total, const PeakStatistics& stats,
                             const PeakStatistics* loess_stats)
{
    std::string out;
    if (total <= 0)
        return out;
    AppendBlock(out, "Reference windows:", stats, total);
    if (loess_stats)
        AppendBlock(out, "After Loess smoothing:", *loess_stats, total);
    return out;
}

std::string PeakDetection::FormatReport() const
{
    return FormatPeakReport(total, *stats, loess ? loess_stats.get() : nullptr);
}
