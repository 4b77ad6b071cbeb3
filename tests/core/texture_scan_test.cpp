/*
 * Tests the grey-level co-occurrence texture scan: PlainCooccurrence and SlidingCooccurrence on
 * hand-worked rectangles, and ScanTextures against FastScanTextures with one and four helpers.
 * Helpers build seeded pictures and run a scan with a RecordingControl that counts polls, records
 * row percentages and can ask for a stop. Each run collects the five byte maps, prefilled with
 * 0xA5, plus the raw float values. The tests cover direction symmetry, all-zero maps where no pair
 * exists, the min-to-max stretch to bytes, progress reporting, stopping, failures under an
 * allocation limit, bit-for-bit agreement of the two paths, and a per-position reference built
 * straight from the feature definitions.
 */
#include "texture/core/CooccurrenceScan.h"
#include "texture/core/SlidingCooccurrence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace texture;

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> grey;
    // Each scan call is handed a ByteBuffer of its own (callers pass a fresh copy or move one in),
    // so the same Picture can be scanned many times.
    ByteBuffer Copy() const
    {
        ByteBuffer copy = AllocateBytes(grey.size());
        std::memcpy(copy.get(), grey.data(), grey.size());
        return copy;
    }
};

Picture MakePicture(int width, int height, const std::function<std::uint8_t(int, int)>& value)
{
    // Row-major: pixel (x, y) sits at y · width + x, and the size is widened to size_t before
    // multiplying.
    Picture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.grey[static_cast<std::size_t>(y) * width + x] = value(x, y);
    return p;
}

Picture RandomPicture(int width, int height, unsigned seed, int levels = 256)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(0, levels - 1);
    // Spreads the levels evenly over 0..255: 4 levels give a spread of 85 and values 0, 85, 170,
    // 255; 2 levels give 0 and 255; a single level gives spread 0, so every pixel is 0. The fixed
    // seed makes each picture the same on every run.
    const int spread = levels > 1 ? 255 / (levels - 1) : 0;
    return MakePicture(width, height, [&](int, int) { return static_cast<std::uint8_t>(level(random) * spread); });
}

// Records the reports; stops at poll number `stop_at` (1-based; 0 never).
class RecordingControl : public ScanControl {
public:
    explicit RecordingControl(long stop_at = 0) : stop_at_(stop_at) {}
    bool ShouldStop() override
    {
        // Counts every poll, including the one that stops; once n reaches stop_at_, every later
        // poll also asks to stop. With stop_at 13, polls 1 to 12 let the scan go on.
        const long n = ++polls;
        return stop_at_ != 0 && n >= stop_at_;
    }
    void RowDone(int percent) override { percents.push_back(percent); }
    // Atomic, so polls made from more than one thread would each be counted; percents is a plain
    // vector and has no such guard.
    std::atomic<long> polls{0};
    std::vector<int> percents;

private:
    long stop_at_;
};

// The five output buffers of a scan, filled beforehand with a mark that no
// scan writes everywhere.
struct Outputs {
    explicit Outputs(std::size_t positions, std::uint8_t mark = 0xA5)
    {
        for (auto& b : bytes) b.assign(positions, mark);
    }
    // The pointers point into the vectors, so they are valid only while this Outputs lives and its
    // vectors are not reassigned; Scan therefore takes Maps() after replacing run.outputs.
    FeatureMaps Maps()
    {
        FeatureMaps maps{};
        for (int f = 0; f < kFeatureCount; ++f) maps[f] = bytes[f].data();
        return maps;
    }
    std::array<std::vector<std::uint8_t>, kFeatureCount> bytes;
};

enum class Path { Plain, FastOneThread, FastFourThreads };
const char* Name(Path path)
{
    return path == Path::Plain ? "plain" : path == Path::FastOneThread ? "fast, 1 helper" : "fast, 4 helpers";
}

struct ScanRun {
    ScanOutcome outcome = ScanOutcome::Failed;
    // Empty until Scan knows the geometry and replaces it.
    Outputs outputs{0};
    RawFeatures raw;
    std::vector<int> percents;
    long polls = 0;
};

ScanRun Scan(Path path, const Picture& picture, ScanSettings s, long stop_at = 0)
{
    // The picture's own size overrides whatever the settings carried, so callers give only the
    // rectangle, step and direction.
    s.image_width = picture.width;
    s.image_height = picture.height;
    ScanRun run;
    const auto geometry = ComputeGeometry(s);
    // One byte per scan position for each feature; without a geometry the buffers stay
    // zero-length.
    run.outputs = Outputs(geometry ? geometry->positions : 0);
    RecordingControl control(stop_at);
    // raw receives the unscaled float values with their min and max; the fast path runs with 1 or
    // 4 helpers, as the Path asks.
    run.outcome = path == Path::Plain ? ScanTextures(s, picture.Copy(), run.outputs.Maps(), control, &run.raw)
                                      : FastScanTextures(s, picture.Copy(), run.outputs.Maps(), control,
                                                         path == Path::FastOneThread ? 1 : 4, &run.raw);
    run.percents = control.percents;
    run.polls = control.polls;
    return run;
}

// The image size is left unset here; Scan or the test fills it in from the picture.
ScanSettings Settings(int rect_width, int rect_height, int step, int direction)
{
    ScanSettings s;
    s.rect_width = rect_width;
    s.rect_height = rect_height;
    s.step = step;
    s.direction = direction;
    return s;
}

std::string Describe(const ScanSettings& s)
{
    // For example, Settings(5, 4, 2, 0) reads "5x4 step 2 at 0".
    return std::to_string(s.rect_width) + "x" + std::to_string(s.rect_height) + " step " + std::to_string(s.step) +
           " at " + std::to_string(s.direction);
}

} // namespace

TEST(Cooccurrence, WorkedExampleGivesEveryFeatureExactly)
{
    // One 3 x 1 rectangle holding 10, 10, 20, step 1 to the right.
    const Picture picture = MakePicture(4, 2, [](int x, int y) { return y == 0 ? std::uint8_t(x < 2 ? 10 : x == 2 ? 20 : 99) : 77; });
    // The third constructor argument is the step; BuildCooccurrenceMatrix takes the direction,
    // then start and exclusive end coordinates, which here cover 3 columns by 1 row.
    auto glcm = std::make_unique<PlainCooccurrence>(picture.grey.data(), picture.width, 1);
    glcm->BuildCooccurrenceMatrix(0, 0, 0, 3, 1);
    // The pairs are (10,10) and (10,20): a same-level pair adds 2 to its diagonal cell, and a
    // mixed pair adds 1 to each mirror cell, so the total is 4.
    EXPECT_EQ(glcm->matrix[10][10], 2u);
    EXPECT_EQ(glcm->matrix[10][20], 1u);
    EXPECT_EQ(glcm->matrix[20][10], 1u);
    std::uint64_t total = 0;
    for (auto& row : glcm->matrix)
        for (std::uint32_t c : row) total += c;
    EXPECT_EQ(total, 4u);

    // Each mixed pair enters only once: 2² + 1² = 5, not 6, so the features run over one triangle
    // of the matrix.
    EXPECT_EQ(glcm->AngularSecondMoment(), 5.0f);
    // Contrast 100 = (20 - 10)² · 1; the IDM of 2 is 2/1 plus a 1/101 term that adds nothing, as
    // the whole-number division in Reference gives.
    EXPECT_EQ(glcm->Contrast(), 100.0f);
    EXPECT_EQ(glcm->InverseDifferenceMoment(), 2.0f);
    // Entropy is −(2 ln 2 + 1 ln 1) = −2 ln 2.
    EXPECT_EQ(glcm->Entropy(), -static_cast<float>(2.0 * std::log(2.0)));
    EXPECT_NEAR(glcm->Entropy(), -1.3863, 1e-4);
    const float correlation = glcm->Correlation();
    // These fields are read after Correlation() has run. The means are count-weighted sums with no
    // division by the total: 10·2 + 20·1 = 40 and 10·2 + 10·1 = 30. Then variance_i = 30²·2 +
    // 20²·1 = 2200, variance_j = 20²·2 + 20²·1 = 1200, and the numerator is (−30)(−20)·2 +
    // (−20)(−20)·1 = 1600.
    EXPECT_EQ(glcm->mean_i, 40.0f);
    EXPECT_EQ(glcm->mean_j, 30.0f);
    EXPECT_EQ(glcm->variance_i, 2200.0f);
    EXPECT_EQ(glcm->variance_j, 1200.0f);
    EXPECT_EQ(glcm->variance_product, 2640000.0f);
    EXPECT_FLOAT_EQ(correlation, static_cast<float>(1600.0 / 2640000.0));
    EXPECT_NEAR(correlation, 0.000606, 1e-6);

    // The fast path's counts and features of the same rectangle.
    SlidingCooccurrence fast;
    // The same two pairs as above; CollectNonZeroCells runs after the last AddPair and before any
    // feature is read.
    fast.AddPair(10, 10);
    fast.AddPair(10, 20);
    EXPECT_EQ(fast.Count(10, 10), 2u);
    EXPECT_EQ(fast.Count(20, 10), 1u);
    fast.CollectNonZeroCells();
    EXPECT_EQ(fast.AngularSecondMoment(), 5.0f);
    EXPECT_EQ(fast.Contrast(), 100.0f);
    EXPECT_EQ(fast.InverseDifferenceMoment(), 2.0f);
    // Entropy and correlation are compared as bit patterns, so the fast path must round exactly as
    // the plain one does.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fast.Entropy()), std::bit_cast<std::uint32_t>(glcm->Entropy()));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fast.Correlation()), std::bit_cast<std::uint32_t>(correlation));
}

TEST(Cooccurrence, DirectionsCountTheirPairsInsideTheRectangle)
{
    // Distinct levels: pixel (x, y) = 10 y + x, in a 6 x 6 picture; the
    // rectangle covers columns 1 .. 3 and rows 1 .. 3; step 2.
    const Picture picture = MakePicture(6, 6, [](int x, int y) { return std::uint8_t(10 * y + x); });
    struct Case { int direction; std::vector<std::pair<int, int>> pairs; };
    // With step 2, only column 1 pairs with column 3 and row 1 with row 3; 90 pairs a pixel with
    // the one above it, 270 with the one below, and 45 is none of the four, so it gives no pairs.
    const std::vector<Case> cases = {
        {0, {{11, 13}, {21, 23}, {31, 33}}},
        {180, {{13, 11}, {23, 21}, {33, 31}}},
        {90, {{31, 11}, {32, 12}, {33, 13}}},
        {270, {{11, 31}, {12, 32}, {13, 33}}},
        {45, {}},
    };
    auto glcm = std::make_unique<PlainCooccurrence>(picture.grey.data(), picture.width, 2);
    for (const Case& c : cases) {
        // The same object is rebuilt for each case, so the totals also show that each build starts
        // from an empty matrix.
        glcm->BuildCooccurrenceMatrix(c.direction, 1, 1, 4, 4);
        std::uint64_t total = 0;
        for (auto& row : glcm->matrix)
            for (std::uint32_t n : row) total += n;
        EXPECT_EQ(total, 2 * c.pairs.size()) << c.direction;
        for (auto [a, b] : c.pairs) {
            EXPECT_EQ(glcm->matrix[a][b], 1u) << c.direction << ": " << a << ", " << b;
            EXPECT_EQ(glcm->matrix[b][a], 1u) << c.direction << ": " << b << ", " << a;
        }
    }
}

TEST(TextureScan, OppositeDirectionsGiveTheSameMaps)
{
    const Picture picture = RandomPicture(17, 15, 3);
    for (Path path : {Path::Plain, Path::FastOneThread, Path::FastFourThreads}) {
        // Pairs are counted in both orders, so reversing a direction must leave every byte the
        // same.
        for (auto [a, b] : {std::pair{0, 180}, std::pair{90, 270}}) {
            const ScanRun first = Scan(path, picture, Settings(5, 4, 2, a));
            const ScanRun second = Scan(path, picture, Settings(5, 4, 2, b));
            ASSERT_EQ(first.outcome, ScanOutcome::Finished);
            EXPECT_EQ(first.outputs.bytes, second.outputs.bytes) << Name(path) << ": " << a << " and " << b;
        }
        // And the two orientations differ on a random picture.
        EXPECT_NE(Scan(path, picture, Settings(5, 4, 2, 0)).outputs.bytes,
                  Scan(path, picture, Settings(5, 4, 2, 90)).outputs.bytes) << Name(path);
    }
}

TEST(TextureScan, NoPairOrOneGreyGivesAllZeroMaps)
{
    const Picture random = RandomPicture(14, 12, 5);
    const Picture flat = MakePicture(14, 12, [](int, int) { return std::uint8_t(128); });
    struct Case { const char* what; const Picture& picture; ScanSettings settings; };
    // Each case leaves no counted pair (a step at least the rectangle's extent, a step of
    // 2147483647, or direction 45) or has just one grey level, so every feature is the same at
    // each position; the maps must then be written as zeros over the 0xA5 mark.
    const std::vector<Case> cases = {
        {"step as wide as the rectangle", random, Settings(5, 4, 5, 0)},
        {"step wider, to the left", random, Settings(5, 4, 9, 180)},
        {"step as high as the rectangle", random, Settings(5, 4, 4, 90)},
        {"pasted huge step downward", random, Settings(5, 4, 2147483647, 270)},
        {"pasted huge step to the right", random, Settings(5, 4, 2147483647, 0)},
        {"no direction of the four", random, Settings(5, 4, 1, 45)},
        {"one grey level", flat, Settings(5, 4, 1, 0)},
    };
    for (Path path : {Path::Plain, Path::FastOneThread, Path::FastFourThreads}) {
        for (const Case& c : cases) {
            const ScanRun run = Scan(path, c.picture, c.settings);
            ASSERT_EQ(run.outcome, ScanOutcome::Finished) << c.what;
            for (const auto& bytes : run.outputs.bytes)
                EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }))
                    << Name(path) << ": " << c.what;
        }
    }
}

TEST(TextureScan, StretchesEachFeatureFromItsLeastToItsGreatestValue)
{
    // Six levels, 0, 51, …, 255, with a 4 x 3 rectangle; each raw array holds one value per
    // position, and its recorded min and max must be the actual extremes.
    const Picture picture = RandomPicture(16, 11, 9, 6);
    for (Path path : {Path::Plain, Path::FastFourThreads}) {
        const ScanRun run = Scan(path, picture, Settings(4, 3, 1, 0));
        ASSERT_EQ(run.outcome, ScanOutcome::Finished);
        for (int f = 0; f < kFeatureCount; ++f) {
            const float* v = run.raw.values[f].get();
            const auto& bytes = run.outputs.bytes[f];
            const std::size_t n = bytes.size();
            EXPECT_EQ(*std::min_element(v, v + n), run.raw.min[f]);
            EXPECT_EQ(*std::max_element(v, v + n), run.raw.max[f]);
            EXPECT_LT(run.raw.min[f], run.raw.max[f]) << f;
            for (std::size_t p = 0; p < n; ++p) {
                // Stretch with truncation: (v − min) / (max − min) · 255 cast to int, so min maps
                // to 0 and max to 255; a value a third of the way up gives 85.
                const double expected = (double(v[p]) - run.raw.min[f]) / (double(run.raw.max[f]) - run.raw.min[f]) * 255.0;
                ASSERT_EQ(bytes[p], static_cast<int>(expected)) << Name(path) << " feature " << f << " at " << p;
                if (v[p] == run.raw.min[f]) {
                    ASSERT_EQ(bytes[p], 0);
                }
                if (v[p] == run.raw.max[f]) {
                    ASSERT_EQ(bytes[p], 255);
                }
            }
        }
        // Entropy is never positive, and 0 where no count exceeds 1.
        const float* entropy = run.raw.values[kEntropy].get();
        // Each count c ≥ 1 gives c · ln c ≥ 0, so the negated sum is at most 0, and exactly 0 when
        // every count is 1.
        EXPECT_TRUE(std::all_of(entropy, entropy + run.outputs.bytes[kEntropy].size(), [](float e) { return e <= 0.0f; }));
    }
}

TEST(TextureScan, ReportsEachRowAndPollsBeforeEveryPosition)
{
    // 4 rows of 3 positions; and a single row.
    struct Case { int height; std::vector<int> percents; };
    // Width 8 with 5-wide rectangles leaves 3 positions per row; height 7 with 3-high rectangles
    // leaves 4 rows, reported as 0, 25, 50 and 75 percent, while height 4 leaves a single row.
    for (const Case& c : {Case{7, {0, 25, 50, 75}}, Case{4, {0}}}) {
        const Picture picture = RandomPicture(8, c.height, 11);
        for (Path path : {Path::Plain, Path::FastOneThread, Path::FastFourThreads}) {
            const ScanRun run = Scan(path, picture, Settings(5, 3, 1, 0));
            ASSERT_EQ(run.outcome, ScanOutcome::Finished);
            EXPECT_EQ(run.percents, c.percents) << Name(path);
            // Exactly one poll per position, 3 per row, with none extra.
            EXPECT_EQ(run.polls, 3L * static_cast<long>(c.percents.size())) << Name(path);
        }
    }
    // With no feature wanted every position is still visited and reported.
    const Picture picture = RandomPicture(8, 7, 12);
    for (Path path : {Path::Plain, Path::FastOneThread, Path::FastFourThreads}) {
        ScanSettings s = Settings(5, 3, 1, 0);
        s.image_width = picture.width;
        s.image_height = picture.height;
        RecordingControl control;
        // With every map pointer null nothing is written, yet the polls and reports must match
        // those of a full scan.
        const FeatureMaps none{};
        const ScanOutcome outcome = path == Path::Plain ? ScanTextures(s, picture.Copy(), none, control)
                                                        : FastScanTextures(s, picture.Copy(), none, control, 4);
        EXPECT_EQ(outcome, ScanOutcome::Finished);
        EXPECT_EQ(control.percents, (std::vector<int>{0, 25, 50, 75})) << Name(path);
        EXPECT_EQ(control.polls, 12) << Name(path);
    }
}

TEST(TextureScan, StopInTheLastRowWritesNothing)
{
    const Picture picture = RandomPicture(9, 7, 13);
    // 4 rows of 4 positions: stop at the first and at the last position of
    // the last row, and before the very first position.
    for (long stop_at : {13L, 16L, 1L}) {
        for (Path path : {Path::Plain, Path::FastOneThread, Path::FastFourThreads}) {
            const ScanRun run = Scan(path, picture, Settings(5, 3, 1, 0), stop_at);
            EXPECT_EQ(run.outcome, ScanOutcome::Stopped) << Name(path) << " at " << stop_at;
            // The mark 0xA5 survives everywhere, so the maps are written only once the whole scan
            // has finished.
            for (const auto& bytes : run.outputs.bytes)
                EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xA5; }))
                    << Name(path) << " at " << stop_at;
            // Fewer than four reports, so the last row's report is never sent.
            EXPECT_LT(run.percents.size(), 4u) << Name(path);
            EXPECT_EQ(run.raw.values[kEntropy], nullptr) << "raw values are handed out only when finished";
        }
    }
}

TEST(TextureScan, ScanThatCannotBeMadeFailsAndWritesNothing)
{
    const Picture picture = RandomPicture(9, 7, 14);
    // allocations −1 means no limit; otherwise it is how many allocations succeed before the next
    // one gives null, so 0 refuses the first and 2 the third.
    struct Case { const char* what; ScanSettings settings; long allocations; };
    const std::vector<Case> cases = {
        {"rectangle as wide as the picture", Settings(9, 3, 1, 0), -1},
        {"rectangle as high as the picture", Settings(3, 7, 1, 0), -1},
        {"empty rectangle", Settings(0, 3, 1, 0), -1},
        {"no raw value array", Settings(5, 3, 1, 0), 0},
        {"the third raw value array", Settings(5, 3, 1, 0), 2},
    };
    for (Path path : {Path::Plain, Path::FastOneThread, Path::FastFourThreads}) {
        for (const Case& c : cases) {
            ScanSettings s = c.settings;
            s.image_width = picture.width;
            s.image_height = picture.height;
            Outputs outputs(20);
            RecordingControl control;
            // Copied before the limit exists, so the picture's own buffer does not use up the
            // granted allocations.
            ByteBuffer grey = picture.Copy(); // before the limit
            std::optional<ScopedAllocationLimit> limit;
            if (c.allocations >= 0) limit.emplace(c.allocations);
            const ScanOutcome outcome =
                path == Path::Plain ? ScanTextures(s, std::move(grey), outputs.Maps(), control)
                                    : FastScanTextures(s, std::move(grey), outputs.Maps(), control,
                                                       path == Path::FastOneThread ? 1 : 4);
            EXPECT_EQ(outcome, ScanOutcome::Failed) << Name(path) << ": " << c.what;
            // The failure is found before the first position: no poll and no byte written.
            EXPECT_EQ(control.polls, 0) << c.what;
            for (const auto& bytes : outputs.bytes)
                EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xA5; })) << c.what;
        }
    }
    // No grey picture at all.
    RecordingControl control;
    Outputs outputs(20);
    ScanSettings s = Settings(5, 3, 1, 0);
    s.image_width = 9;
    s.image_height = 7;
    // A null grey picture with otherwise valid settings.
    EXPECT_EQ(ScanTextures(s, nullptr, outputs.Maps(), control), ScanOutcome::Failed);
    EXPECT_EQ(FastScanTextures(s, nullptr, outputs.Maps(), control, 4), ScanOutcome::Failed);
}

namespace {

// Bytes and raw values of the fast path, single and multi-threaded, against
// the plain scan, bit for bit.
void ExpectSameAsPlain(const Picture& picture, const ScanSettings& s, const std::string& what)
{
    // The plain run is the yardstick; n comes from its byte count, since both paths share the
    // geometry.
    const ScanRun plain = Scan(Path::Plain, picture, s);
    ASSERT_EQ(plain.outcome, ScanOutcome::Finished) << what;
    for (Path path : {Path::FastOneThread, Path::FastFourThreads}) {
        const ScanRun fast = Scan(path, picture, s);
        ASSERT_EQ(fast.outcome, ScanOutcome::Finished) << what;
        for (int f = 0; f < kFeatureCount; ++f) {
            const std::size_t n = plain.outputs.bytes[f].size();
            ASSERT_EQ(fast.outputs.bytes[f], plain.outputs.bytes[f]) << Name(path) << ", " << what << ", feature " << f;
            // memcmp and bit_cast compare bit patterns, so −0 against +0, or a difference in the
            // last place, still fails.
            ASSERT_EQ(std::memcmp(fast.raw.values[f].get(), plain.raw.values[f].get(), n * sizeof(float)), 0)
                << Name(path) << ", " << what << ", raw feature " << f;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(fast.raw.min[f]), std::bit_cast<std::uint32_t>(plain.raw.min[f]));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(fast.raw.max[f]), std::bit_cast<std::uint32_t>(plain.raw.max[f]));
        }
    }
}

} // namespace

TEST(FastTextureScan, EqualsThePlainScanOverDirectionsStepsAndRectangles)
{
    struct Kind { const char* what; Picture picture; };
    const std::vector<Kind> kinds = {
        {"random", RandomPicture(15, 13, 21)},
        {"four levels", RandomPicture(15, 13, 22, 4)},
        {"flat", MakePicture(15, 13, [](int, int) { return std::uint8_t(201); })},
    };
    // Step 0 is a placeholder that the loop replaces.
    const ScanSettings rectangles[] = {Settings(5, 9, 0, 0), Settings(9, 5, 0, 0), Settings(7, 7, 0, 0),
                                       Settings(3, 11, 0, 0), Settings(13, 4, 0, 0), Settings(1, 2, 0, 0),
                                       Settings(2, 1, 0, 0)};
    // Three pictures, four directions and seven steps make 84 settings, each checked against both
    // fast runs.
    for (const Kind& kind : kinds) {
        for (int direction : {0, 90, 180, 270}) {
            for (int step = 1; step <= 7; ++step) {
                // Cycles through the rectangles by step and direction: step 3 at 180 picks (3 + 2)
                // % 7 = 5, the 1 x 2 rectangle, and steps past a rectangle's extent add no-pair
                // cases.
                ScanSettings s = rectangles[(step + direction / 90) % std::size(rectangles)];
                s.step = step;
                s.direction = direction;
                ExpectSameAsPlain(kind.picture, s, std::string(kind.what) + ", " + Describe(s));
            }
        }
    }
}

TEST(FastTextureScan, EqualsThePlainScanWhereTotalsPassTwoToThe24AndCellsPass16Bits)
{
    // Flat 182 x 182 rectangles: one cell of about 2 x 182 x 181 = 65884
    // counts (beyond 16 bits, its square beyond 32), and level 255 puts the
    // correlation centres above 2^24 too; random and few-level pictures with
    // large rectangles push the contrast and the moments past 2^24, where
    // the float sums round.
    struct Case { const char* what; Picture picture; ScanSettings settings; };
    const std::vector<Case> cases = {
        {"flat 255", MakePicture(186, 184, [](int, int) { return std::uint8_t(255); }), Settings(182, 182, 1, 0)},
        {"flat 37, upward", MakePicture(185, 186, [](int, int) { return std::uint8_t(37); }), Settings(183, 182, 1, 90)},
        {"two levels", RandomPicture(190, 187, 31, 2), Settings(184, 183, 2, 180)},
        {"random", RandomPicture(70, 66, 32), Settings(60, 61, 3, 270)},
        {"random, rows", RandomPicture(120, 30, 33), Settings(90, 24, 1, 0)},
        {"eight levels", RandomPicture(64, 64, 34, 8), Settings(50, 50, 7, 90)},
    };
    for (const Case& c : cases) ExpectSameAsPlain(c.picture, c.settings, std::string(c.what) + ", " + Describe(c.settings));
}

TEST(TextureBuffers, LimitGrantsSoManyAllocationsThenFails)
{
    // Two allocations of either kind are granted; the third gives null, even for zero floats.
    ScopedAllocationLimit limit(2);
    EXPECT_NE(AllocateBytes(4), nullptr);
    EXPECT_NE(AllocateFloats(4), nullptr);
    EXPECT_EQ(AllocateBytes(4), nullptr);
    EXPECT_EQ(AllocateFloats(0), nullptr);
}

TEST(TextureBuffers, SizesThatOverflowGiveNull)
{
    // SIZE_MAX / 2 floats need more bytes than size_t can hold, so the byte count overflows and
    // null comes back.
    EXPECT_EQ(AllocateFloats(SIZE_MAX / 2), nullptr);
    // Without a limit, zero bytes still give a non-null buffer.
    EXPECT_NE(AllocateBytes(0), nullptr);
}

TEST(Cooccurrence, CellsAndTermsHoldAFlat182Square)
{
    // 2 x 182 x 181 = 65884 counts in one cell: more than 16 bits, and its
    // square more than 32.
    const Picture flat = MakePicture(183, 183, [](int, int) { return std::uint8_t(9); });
    auto glcm = std::make_unique<PlainCooccurrence>(flat.grey.data(), flat.width, 1);
    // The whole square: 181 pairs in each of 182 rows, each counted twice because every pixel has
    // the same level, makes 2 · 182 · 181 = 65884.
    glcm->BuildCooccurrenceMatrix(0, 0, 0, 182, 182);
    EXPECT_EQ(glcm->matrix[9][9], 65884u);
    // With one cell, ASM is 65884² = 4340701456, past 2^32; IDM is the count itself because d = 0;
    // and entropy is −65884 ln 65884.
    EXPECT_EQ(glcm->AngularSecondMoment(), static_cast<float>(65884.0 * 65884.0));
    EXPECT_EQ(glcm->InverseDifferenceMoment(), 65884.0f);
    EXPECT_EQ(glcm->Entropy(), -static_cast<float>(65884.0 * std::log(65884.0)));
}

namespace {

// The features of one position straight from their definitions, away from the
// code under test: the pairs are found pixel by pixel, the counts kept in an
// ordered map of the lower triangle, every term in double precision, and every
// sum a float rounded after each addition, as the definitions ask.
struct ReferenceFeatures {
    float asm_value = 0.0f;
    float contrast = 0.0f;
    float idm = 0.0f;
    float entropy = 0.0f;
    float correlation = 0.0f;
};

// The two faults the fixtures must be able to show: a float logarithm in the
// entropy, and d + 1 in place of d² + 1 in the inverse difference moment.
struct ReferenceVariant {
    bool float_logarithm = false;
    bool idm_divisor_d_plus_one = false;
};

// Rounds back to float straight after each addition; for example, Add(16777216, 1) stays 16777216,
// because 2^24 + 1 is not a float.
float Add(float sum, double term) { return static_cast<float>(static_cast<double>(sum) + term); }

ReferenceFeatures Reference(const Picture& picture, const ScanSettings& s, int row, int column,
                            ReferenceVariant variant = {})
{
    // Maps the direction to an offset: 0 is right, 180 left, 90 up (y falls) and 270 down; any
    // other direction leaves both at 0, and no pair is counted.
    int dx = 0, dy = 0;
    if (s.direction == 0) dx = s.step;
    if (s.direction == 180) dx = -s.step;
    if (s.direction == 90) dy = -s.step;
    if (s.direction == 270) dy = s.step;
    auto inside = [&](int x, int y) {
        return x >= column && x < column + s.rect_width && y >= row && y < row + s.rect_height;
    };
    // (i, j) with j <= i, ordered by i, then j.
    std::map<std::pair<int, int>, long> counts;
    if (dx != 0 || dy != 0) {
        for (int y = row; y < row + s.rect_height; ++y) {
            for (int x = column; x < column + s.rect_width; ++x) {
                // Both ends of a pair must lie inside the rectangle, not merely inside the
                // picture.
                if (!inside(x + dx, y + dy)) continue;
                const int a = picture.grey[static_cast<std::size_t>(y) * picture.width + x];
                const int b = picture.grey[static_cast<std::size_t>(y + dy) * picture.width + x + dx];
                // Keyed (larger, smaller), so mirror pairs share one lower-triangle cell; a
                // same-level pair adds 2, as its diagonal cell gets in the full matrix.
                counts[{std::max(a, b), std::min(a, b)}] += a == b ? 2 : 1;
            }
        }
    }
    ReferenceFeatures r;
    float entropy_sum = 0.0f, mean_i = 0.0f, mean_j = 0.0f, variance_i = 0.0f, variance_j = 0.0f;
    for (const auto& [cell, c] : counts) {
        const auto [i, j] = cell;
        const long d = i - j;
        r.asm_value = Add(r.asm_value, double(c) * double(c));
        r.contrast = Add(r.contrast, double(d * d * c));
        // Whole-number division of longs: c = 1 and d = 10 give 1 / 101 = 0.
        r.idm = Add(r.idm, double(c / (variant.idm_divisor_d_plus_one ? d + 1 : d * d + 1)));
        const double logarithm = variant.float_logarithm ? double(std::log(float(c))) : std::log(double(c));
        entropy_sum = Add(entropy_sum, double(c) * logarithm);
        // Count-weighted sums with no division by the total, matching the worked example's 40 and
        // 30.
        mean_i = Add(mean_i, double(i * c));
        mean_j = Add(mean_j, double(j * c));
    }
    r.entropy = -entropy_sum;
    // A second pass, because the variances need the finished means.
    for (const auto& [cell, c] : counts) {
        variance_i = Add(variance_i, (cell.first - double(mean_i)) * (cell.first - double(mean_i)) * double(c));
        variance_j = Add(variance_j, (cell.second - double(mean_j)) * (cell.second - double(mean_j)) * double(c));
    }
    const float product = static_cast<float>(double(variance_i) * double(variance_j));
    // When either variance is 0, the correlation stays 0 rather than dividing by zero.
    if (product != 0.0f) {
        for (const auto& [cell, c] : counts)
            r.correlation = Add(r.correlation, (cell.first - double(mean_i)) * (cell.second - double(mean_j)) *
                                                   double(c) / double(product));
    }
    return r;
}

std::array<float, kFeatureCount> InScanOrder(const ReferenceFeatures& r)
{
    std::array<float, kFeatureCount> values{};
    values[kEntropy] = r.entropy;
    values[kAngularSecondMoment] = r.asm_value;
    values[kContrast] = r.contrast;
    values[kCorrelation] = r.correlation;
    values[kInverseDifferenceMoment] = r.idm;
    return values;
}

// Units in the last place between two finite floats of the same sign.
long UlpsApart(float a, float b)
{
    // Also catches +0 against −0, which compare equal.
    if (a == b) return 0;
    // Values of opposite sign count as infinitely far apart.
    if ((a < 0) != (b < 0)) return std::numeric_limits<long>::max();
    // For floats of one sign, the bit patterns order like the values, so their integer difference
    // counts the representable floats between them; 1.0f and the next float up are 1 apart.
    return std::labs(static_cast<long>(std::bit_cast<std::int32_t>(a)) - static_cast<long>(std::bit_cast<std::int32_t>(b)));
}

const char* FeatureName(int f)
{
    static const char* const names[] = {"entropy", "angular second moment", "contrast", "correlation",
                                        "inverse difference moment"};
    return names[f];
}

} // namespace

TEST(TextureFeatures, EveryFeatureEqualsADirectReferenceOfItsDefinition)
{
    // Five levels with differences 1 to 11 between them, in runs, so that
    // most cells hold several counts, few of them a multiple of d² + 1.
    // clang-format off
    const std::vector<std::uint8_t> levels = {
        0, 0, 2, 3, 3, 5, 0, 2, 2, 11, 3, 0,
        2, 3, 3, 3, 0, 0, 5, 5, 2, 3, 11, 0,
        5, 2, 0, 0, 3, 2, 2, 0, 3, 3, 5, 2,
        3, 3, 5, 2, 2, 0, 3, 11, 0, 2, 2, 3,
        0, 11, 3, 3, 5, 5, 2, 3, 0, 0, 3, 5,
        2, 2, 0, 3, 0, 2, 11, 3, 5, 2, 0, 0,
        3, 0, 0, 2, 5, 3, 3, 0, 2, 2, 3, 11,
        5, 3, 2, 2, 0, 0, 5, 2, 3, 0, 0, 2,
        0, 2, 11, 0, 3, 3, 0, 5, 2, 3, 3, 0,
        3, 5, 0, 3, 2, 11, 2, 2, 0, 5, 0, 3,
    };
    // clang-format on
    const Picture picture{12, 10, levels};
    // On the 12 x 10 picture an 8 x 7 rectangle leaves 4 x 3 positions; each case pairs a
    // different direction with a different step.
    const std::vector<ScanSettings> cases = {Settings(8, 7, 1, 0), Settings(8, 7, 2, 90), Settings(7, 6, 3, 180),
                                             Settings(6, 8, 1, 270)};
    // Every rounding is fixed, so the values agree to the last place; one
    // unit is left for terms taken wider than double. A float logarithm
    // drifts further over a position's sum.
    constexpr long kUlps = 1;
    // Count the positions where a variant moves the value off the reference; both counts must end
    // above 0, so the fixture tells each variant apart from the definition.
    int float_logarithm_shows = 0, idm_divisor_shows = 0;
    for (ScanSettings s : cases) {
        s.image_width = picture.width;
        s.image_height = picture.height;
        const auto geometry = ComputeGeometry(s);
        ASSERT_TRUE(geometry);
        for (Path path : {Path::Plain, Path::FastOneThread}) {
            const ScanRun run = Scan(path, picture, s);
            ASSERT_EQ(run.outcome, ScanOutcome::Finished);
            for (int row = 0; row < geometry->rows; ++row) {
                for (int column = 0; column < geometry->cols; ++column) {
                    // The reference is recomputed for each position straight from the picture,
                    // with no code shared with the scans.
                    const ReferenceFeatures reference = Reference(picture, s, row, column);
                    const auto expected = InScanOrder(reference);
                    const std::size_t at = static_cast<std::size_t>(row) * geometry->cols + column;
                    for (int f = 0; f < kFeatureCount; ++f) {
                        const float got = run.raw.values[f][at];
                        ASSERT_LE(UlpsApart(got, expected[f]), kUlps)
                            << Name(path) << ", " << Describe(s) << ", position (" << row << ", " << column
                            << "), " << FeatureName(f) << ": " << got << " instead of " << expected[f];
                    }
                    // The variant checks depend only on the picture and settings, so one pass over
                    // the plain path is enough.
                    if (path != Path::Plain) continue;
                    if (UlpsApart(Reference(picture, s, row, column, {.float_logarithm = true}).entropy,
                                  reference.entropy) > kUlps)
                        ++float_logarithm_shows;
                    if (Reference(picture, s, row, column, {.idm_divisor_d_plus_one = true}).idm != reference.idm)
                        ++idm_divisor_shows;
                }
            }
        }
    }
    // The fixture tells the two quiet faults apart from the definition.
    EXPECT_GT(float_logarithm_shows, 0);
    EXPECT_GT(idm_divisor_shows, 0);
}
