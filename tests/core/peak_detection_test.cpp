#include "stereo/core/PeakDetection.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Counters named by field, so that a table row reads like the expectation.
struct Counts {
    int right_edge = 0, left_edge = 0, right_discarded = 0, left_discarded = 0, middle = 0;
    int improved[6] = {0, 0, 0, 0, 0, 0}; // 0, 1, 2, 3, 4, more
};

void ExpectCounts(const PeakStatistics& s, const Counts& c, const std::string& where)
{
    EXPECT_EQ(s.right_edge, c.right_edge) << where;
    EXPECT_EQ(s.left_edge, c.left_edge) << where;
    EXPECT_EQ(s.right_discarded, c.right_discarded) << where;
    EXPECT_EQ(s.left_discarded, c.left_discarded) << where;
    EXPECT_EQ(s.middle, c.middle) << where;
    const std::int32_t improved[6] = {s.improved_0, s.improved_1, s.improved_2,
                                      s.improved_3, s.improved_4, s.improved_more};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(improved[k], c.improved[k]) << where << " improvement counter " << k;
}

Counts Edge(bool left, int improved, bool discarded = false)
{
    Counts c;
    (left ? c.left_edge : c.right_edge) = 1;
    if (discarded)
        (left ? c.left_discarded : c.right_discarded) = 1;
    c.improved[improved] = 1;
    return c;
}

Counts Middle(int improved)
{
    Counts c;
    c.middle = 1;
    c.improved[improved] = 1;
    return c;
}

std::string Describe(const std::vector<double>& v)
{
    std::string s = "[";
    for (double x : v)
        s += std::to_string(x) + " ";
    return s + "]";
}

} // namespace

TEST(FindPeak, ChoosesTheCandidateAndCountsIt)
{
    struct Case {
        std::vector<double> values;
        bool discard_right, discard_left;
        int index;
        double value;
        int edge_side, interior_peaks;
        Counts counts;
    };
    const Case cases[] = {
        // Starts at the right end (1 <= 2), the interior maximum replaces it.
        {{1, 3, 2}, false, false, 1, 3.0, 0, 1, Middle(1)},
        // The ignored left end gives way to a lower interior maximum.
        {{5, 1, 2, 1, 0}, false, true, 2, 2.0, 1, 1, Edge(true, 1, true)},
        {{5, 1, 2, 1, 0}, false, false, 0, 5.0, 1, 0, Edge(true, 0)},
        // Of a flat top only its last point qualifies.
        {{0, 2, 2, 1}, false, false, 2, 2.0, 0, 1, Middle(1)},
        // Equal ends start at the right; a later equal maximum wins.
        {{0, 3, 1, 3, 0}, false, false, 3, 3.0, 0, 2, Middle(2)},
        // No interior maximum: the ignored end stays the result, not discarded.
        {{1, 2, 3}, true, false, 2, 0.0, 0, 0, Edge(false, 0)},
        {{1, 5, 4, 3, 6}, true, false, 1, 5.0, 0, 1, Edge(false, 1, true)},
        {{1, 5, 4, 3, 6}, false, false, 4, 6.0, 0, 0, Edge(false, 0)},
        // An interior maximum below the ignored end's 0.0 cannot replace it.
        {{5, -1, -0.5, -1, 0}, false, true, 0, 0.0, 1, 0, Edge(true, 0)},
        // An interior maximum equal to the ignored end is a middle peak.
        {{5, 1, 5, 1, 4}, false, true, 2, 5.0, 1, 1, Middle(1)},
        // Discarding the other end changes nothing.
        {{5, 1, 2, 1, 0}, true, false, 0, 5.0, 1, 0, Edge(true, 0)},
        {{7}, false, false, 0, 7.0, 0, 0, Edge(true, 0)},
        {{7}, true, true, 0, 0.0, 0, 0, Edge(true, 0)},
        {{2, 2}, false, false, 1, 2.0, 0, 0, Edge(false, 0)},
        {{3, 1}, false, false, 0, 3.0, 1, 0, Edge(true, 0)},
        // Rising maxima: 3, 4 and 5 replacements, then more than 4.
        {{0, 1, 0, 2, 0, 3, 0}, false, false, 5, 3.0, 0, 3, Middle(3)},
        {{0, 1, 0, 2, 0, 3, 0, 4, 0}, false, false, 7, 4.0, 0, 4, Middle(4)},
        {{0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0}, false, false, 9, 5.0, 0, 5, Middle(5)},
        // Falling maxima: only the first replaces the choice.
        {{0, 5, 0, 4, 0, 3, 0}, false, false, 1, 5.0, 0, 1, Middle(1)},
    };
    for (const Case& c : cases) {
        const std::string where = Describe(c.values) + (c.discard_right ? " discard right" : "") +
                                  (c.discard_left ? " discard left" : "");
        PeakDetection detector(static_cast<int>(c.values.size()), c.discard_right, c.discard_left,
                               false, 0);
        PeakStatistics s;
        EXPECT_EQ(detector.FindPeak(c.values.data(), static_cast<int>(c.values.size()), &s), c.index)
            << where;
        EXPECT_EQ(detector.GetPeakIndex(), c.index) << where;
        EXPECT_EQ(detector.GetPeakValue(), c.value) << where;
        EXPECT_EQ(detector.GetEdgeSide(), c.edge_side) << where;
        EXPECT_EQ(detector.GetInteriorPeaks(), c.interior_peaks) << where;
        ExpectCounts(s, c.counts, where);
    }
}

TEST(Detect, CountsEveryProfileAndKeepsLastPeakState)
{
    PeakDetection detector(5, false, true, false, 0);
    const double a[] = {5, 1, 2, 1, 0}; // left discarded, 1 replacement
    const double b[] = {1, 3, 2};       // middle, 1 replacement
    const double c[] = {4};             // left edge
    EXPECT_EQ(detector.Detect(a, 5), 2);
    EXPECT_EQ(detector.Detect(b, 3), 1);
    EXPECT_EQ(detector.Detect(c, 1), 0);
    EXPECT_EQ(detector.GetTotal(), 3);
    EXPECT_EQ(detector.GetLoessStats(), nullptr);
    Counts expected;
    expected.left_edge = 2;
    expected.left_discarded = 1;
    expected.middle = 1;
    expected.improved[0] = 1;
    expected.improved[1] = 2;
    ExpectCounts(detector.GetStats(), expected, "three profiles");
    EXPECT_EQ(detector.GetPeakIndex(), 0);
    EXPECT_EQ(detector.GetInteriorPeaks(), 0);
}

TEST(Loess, SmoothsASpikeWithTricubeWeights)
{
    const std::vector<double> p = {0, 0, 0, 9, 0, 0, 0};
    PeakDetection detector(7, false, false, true, 4);
    EXPECT_EQ(detector.Detect(p.data(), 7), 3);
    const double expected[] = {0, 0, 2.576795, 3.846411, 2.576795, 0, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(detector.GetSmoothed()[i], expected[i], 1e-6) << "index " << i;
    // Both blocks gain the profile: one interior maximum either way.
    ExpectCounts(detector.GetStats(), Middle(1), "unsmoothed");
    ASSERT_NE(detector.GetLoessStats(), nullptr);
    ExpectCounts(*detector.GetLoessStats(), Middle(1), "smoothed");
    EXPECT_EQ(detector.GetPeakValue(), detector.GetSmoothed()[3]);
}

// Odd N: the interior window reaches (N - 1) / 2 to each side and its
// weights are scaled to that distance. Values worked out by hand from the
// tricube regression, one profile each with a spike and with no symmetry.
TEST(Loess, OddWindowsWeighByTheirHalfWidth)
{
    struct Case { int N; std::vector<double> p, smoothed; };
    const Case cases[] = {
        {5, {0, 0, 0, 9, 0, 0, 0},
         {-0.821078879, 0.590769642, 2.576794658, 3.846410684, 2.576794658, 0.590769642, -0.821078879}},
        {5, {1, 4, 2, 8, 5, 7, 0, 3},
         {1.364679969, 2.699495246, 4.290484140, 5.423205342, 6.431552588, 4.423205342, 3.060497008, 1.632023156}},
        {7, {0, 0, 0, 9, 0, 0, 0, 0, 0},
         {-0.339237614, 0.855297299, 1.824047340, 2.584088224, 2.307470133, 0.900485756, 0.318665983, -0.077677672,
          -0.344686796}},
        {7, {1, 4, 2, 8, 5, 7, 0, 3, 6},
         {1.445859949, 2.777649930, 4.080114465, 5.192260003, 5.481496069, 4.392367949, 4.086702821, 3.913924817,
          3.882518710}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.p.size());
        PeakDetection detector(n, false, false, true, c.N);
        detector.Detect(c.p.data(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(detector.GetSmoothed()[i], c.smoothed[i], 1e-8) << "N " << c.N << " i " << i;
    }
}

// A profile equal to a straight line on the expected window of index i and far
// off it everywhere else: the smoothed value at i is on the line exactly when
// the regression's weighted points all lie in that window, which shows where
// the window was placed and that it never reaches past the profile.
TEST(Loess, PlacesEachWindowInsideTheProfile)
{
    struct Case { int n, N, i, first, last; };
    const Case cases[] = {
        {7, 4, 0, 0, 3}, {7, 4, 1, 0, 3}, {7, 4, 2, 1, 4}, {7, 4, 3, 2, 5},
        {7, 4, 4, 3, 6}, {7, 4, 5, 3, 6}, {7, 4, 6, 3, 6},
        {9, 5, 0, 0, 4}, {9, 5, 1, 0, 4}, {9, 5, 2, 0, 4}, {9, 5, 4, 2, 6},
        {9, 5, 6, 4, 8}, {9, 5, 7, 4, 8}, {9, 5, 8, 4, 8},
        {4, 4, 0, 0, 3}, {4, 4, 1, 0, 3}, {4, 4, 2, 0, 3}, {4, 4, 3, 0, 3},
        // Shorter than N: the whole profile.
        {3, 6, 0, 0, 2}, {3, 6, 1, 0, 2}, {5, 8, 2, 0, 4}, {5, 8, 4, 0, 4},
    };
    for (const Case& c : cases) {
        // Exactly c.n values on the heap, so that a read past them is caught
        // by the sanitizer build.
        std::vector<double> p(static_cast<std::size_t>(c.n));
        for (int j = 0; j < c.n; ++j)
            p[j] = (j >= c.first && j <= c.last) ? 2.0 - 0.5 * j : 1000.0 * (j + 1) * (j + 1);
        PeakDetection detector(c.n + 4, false, false, true, c.N);
        detector.Detect(p.data(), c.n);
        EXPECT_NEAR(detector.GetSmoothed()[c.i], 2.0 - 0.5 * c.i, 1e-9)
            << "n " << c.n << " N " << c.N << " i " << c.i;
    }
}

TEST(Loess, ReproducesAStraightLine)
{
    for (int N : {4, 5, 6, 9}) {
        for (int n : {N, N + 1, 2 * N + 3, 200}) {
            std::vector<double> p(static_cast<std::size_t>(n));
            for (int j = 0; j < n; ++j)
                p[j] = 3.25 - 0.37 * j;
            PeakDetection detector(n, false, false, true, N);
            detector.Detect(p.data(), n);
            for (int i = 0; i < n; ++i) {
                EXPECT_NEAR(detector.GetSmoothed()[i], p[i], 1e-9 * std::fabs(p[i]))
                    << "N " << N << " n " << n << " i " << i;
            }
        }
    }
}

// Profiles shorter than N come with the first windows of every row; each
// stays within its own values and gives an index inside it.
TEST(Loess, ShortProfilesStayWithinTheirValues)
{
    struct Case { std::vector<double> p; int index; std::vector<double> smoothed; };
    const Case cases[] = {
        {{4}, 0, {4}},
        {{1, 2}, 1, {1, 2}},
        {{3, 1}, 0, {3, 1}},
        // i = 1 has one weighted point; the ends fit the line through two.
        {{0, 9, 0}, 1, {0, 9, 0}},
        {{1, 2, 3, 4, 5}, 4, {1, 2, 3, 4, 5}},
    };
    PeakDetection detector(11, false, false, true, 6);
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.p.size());
        std::vector<double> p = c.p; // exactly n values on the heap
        const int index = detector.Detect(p.data(), n);
        EXPECT_EQ(index, c.index) << Describe(c.p);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(detector.GetSmoothed()[i], c.smoothed[i], 1e-12) << Describe(c.p) << " i " << i;
    }
    EXPECT_EQ(detector.GetTotal(), 5);
}

// With N <= 3 every regression is degenerate apart from the ends of N = 3:
// each entry takes its own value, so the smoothed choice follows the profile
// of this call and not what earlier profiles left in the buffer.
TEST(Loess, DegenerateRegressionsTakeTheProfileValue)
{
    const std::vector<double> first = {0, 1, 2, 9, 2, 1, 0, 0, 0};
    const std::vector<double> second = {0, 0, 0, 1, 0, 0, 4, 1, 0};
    for (int N : {1, 2, 3}) {
        PeakDetection detector(9, false, false, true, N);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(detector.GetSmoothed()[i], 0.0) << "fresh buffer, N " << N;
        EXPECT_EQ(detector.Detect(first.data(), 9), 3) << "N " << N;
        EXPECT_EQ(detector.Detect(second.data(), 9), 6) << "N " << N;
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(detector.GetSmoothed()[i], second[i], 1e-12) << "N " << N << " i " << i;
        Counts both;
        both.middle = 2;
        both.improved[1] = 1;
        both.improved[2] = 1;
        ExpectCounts(detector.GetStats(), both, "unsmoothed N " + std::to_string(N));
        ExpectCounts(*detector.GetLoessStats(), both, "smoothed N " + std::to_string(N));
    }
}

TEST(Loess, EachCallAddsOneProfileToBothBlocks)
{
    // Raw profile with several interior maxima, smoothed to one.
    const std::vector<double> noisy = {0, 2, 1, 3, 2, 4, 3, 2, 1, 0, 0};
    PeakDetection detector(11, false, false, true, 5);
    for (int k = 0; k < 3; ++k)
        detector.Detect(noisy.data(), 11);
    EXPECT_EQ(detector.GetTotal(), 3);
    const PeakStatistics& raw = detector.GetStats();
    const PeakStatistics& smooth = *detector.GetLoessStats();
    EXPECT_EQ(raw.middle, 3);
    EXPECT_EQ(raw.improved_3, 3);
    EXPECT_EQ(smooth.right_edge + smooth.left_edge + smooth.middle, 3);
    EXPECT_EQ(smooth.improved_1, 3);
}

// N comes from a pasted field and may be as large as an int holds (the
// offsets only have to add up to it): every profile is then shorter than N
// and is smoothed as one, with no overflow on the way (the sanitizer build
// stops at a signed overflow).
TEST(Loess, PastedNAtTheIntegerLimitSmoothsAsAShortProfile)
{
    const std::vector<double> p = {0, 3, 1, 4, 1, 5, 9, 2};
    const int n = static_cast<int>(p.size());
    PeakDetection short_window(n, false, false, true, n + 1);
    const int expected = short_window.Detect(p.data(), n);
    for (int N : {INT_MAX - 1, INT_MAX}) {
        PeakDetection detector(n, false, false, true, N);
        EXPECT_EQ(detector.Detect(p.data(), n), expected) << "N " << N;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(detector.GetSmoothed()[i], short_window.GetSmoothed()[i]) << "N " << N << " i " << i;
    }
}
