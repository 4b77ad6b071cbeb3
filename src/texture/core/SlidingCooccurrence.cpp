/*
 * Computes the same feature values as the plain scan while sliding the rectangle one column at a
 * time. Each row of positions builds its matrix once at column 0. At every later column it removes
 * the pairs of the column that left and adds those of the column that entered. SlidingCooccurrence
 * stores only the lower triangle, keeps bitmaps of non-zero cells and rows, and keeps exact
 * integer totals, so three features and both means often need no pass. Rows run on helper threads,
 * each slot with its own matrix; the extremes and bytes follow after all rows.
 */
#include "texture/core/SlidingCooccurrence.h"

#include "platform/core/HelperThreads.h"
#include "platform/core/RowProgress.h"
#include "workspace/core/MemoryBudget.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>

namespace texture {
namespace {

// Up to this total a float sum of non-negative integer terms is exact.
constexpr std::uint64_t kExactFloatLimit = std::uint64_t{1} << 24;

// Adapters give the term functions one signature, so TotalOrSum can take any of them.
std::uint64_t SquareOf(int, int, std::uint32_t c) { return SquareTerm(c); }
std::uint64_t RowLevelOf(int i, int, std::uint32_t c) { return static_cast<std::uint64_t>(i) * c; }
std::uint64_t ColumnLevelOf(int, int j, std::uint32_t c) { return static_cast<std::uint64_t>(j) * c; }

enum class Pairs { None, Horizontal, Vertical };

} // namespace

// The list can hold every lower-triangle cell, 256 x 257 / 2 = 32896, which is the most that can
// be non-zero at once. cells_ spans the full square, but only cells with i at least j are touched.
SlidingCooccurrence::SlidingCooccurrence()
    : cells_(256 * 256, 0), row_bits_(256 * 4, 0), row_cells_(256, 0), list_(256 * 257 / 2)
{
}

void SlidingCooccurrence::Change(int i, int j, std::uint32_t before, std::uint32_t after)
{
    // Unsigned arithmetic wraps, and every total is a true non-negative sum
    // once the change is complete.
    square_total_ += SquareTerm(after) - SquareTerm(before);
    contrast_total_ += ContrastTerm(i, j, after) - ContrastTerm(i, j, before);
    idm_total_ += IdmTerm(i, j, after) - IdmTerm(i, j, before);
    row_level_total_ += RowLevelOf(i, j, after) - RowLevelOf(i, j, before);
    column_level_total_ += ColumnLevelOf(i, j, after) - ColumnLevelOf(i, j, before);
    // A cell's bit lives in word j / 64 of row i. The per-row count decides when the row's bit in
    // rows_in_use_ is set or cleared; for example, the first non-zero cell of row 70 sets bit 6 of
    // rows_in_use_[1].
    const std::uint64_t bit = std::uint64_t{1} << (j & 63);
    std::uint64_t& word = row_bits_[static_cast<std::size_t>(i) * 4 + static_cast<std::size_t>(j >> 6)];
    if (before == 0 && after != 0) {
        word |= bit;
        if (row_cells_[i]++ == 0) rows_in_use_[i >> 6] |= std::uint64_t{1} << (i & 63);
    } else if (before != 0 && after == 0) {
        word &= ~bit;
        if (--row_cells_[i] == 0) rows_in_use_[i >> 6] &= ~(std::uint64_t{1} << (i & 63));
    }
    cells_[Index(i, j)] = after;
}

void SlidingCooccurrence::AddPair(std::uint8_t a, std::uint8_t b)
{
    // Storing pair (a, b) at [max][min] matches the plain lower triangle, where [a][b] and [b][a]
    // each add 1 and equal levels add 2. Directions 0 and 180, and likewise 90 and 270, therefore
    // fill the same cells.
    const int i = std::max(a, b), j = std::min(a, b);
    const std::uint32_t before = cells_[Index(i, j)];
    Change(i, j, before, before + (a == b ? 2u : 1u));
}

void SlidingCooccurrence::RemovePair(std::uint8_t a, std::uint8_t b)
{
    const int i = std::max(a, b), j = std::min(a, b);
    const std::uint32_t before = cells_[Index(i, j)];
    Change(i, j, before, before - (a == b ? 2u : 1u));
}

void SlidingCooccurrence::Clear()
{
    // Zeroes only the cells whose bits are set instead of all 65536, so the bitmaps must match
    // cells_ exactly.
    for (int w = 0; w < 4; ++w) {
        for (std::uint64_t rows = rows_in_use_[w]; rows != 0; rows &= rows - 1) {
            const int i = w * 64 + std::countr_zero(rows);
            for (int k = 0; k < 4; ++k) {
                std::uint64_t& word = row_bits_[static_cast<std::size_t>(i) * 4 + static_cast<std::size_t>(k)];
                for (std::uint64_t bits = word; bits != 0; bits &= bits - 1)
                    cells_[Index(i, k * 64 + std::countr_zero(bits))] = 0;
                word = 0;
            }
            row_cells_[i] = 0;
        }
        rows_in_use_[w] = 0;
    }
    listed_ = 0;
    square_total_ = contrast_total_ = idm_total_ = row_level_total_ = column_level_total_ = 0;
}

void SlidingCooccurrence::CollectNonZeroCells()
{
    std::size_t n = 0;
    for (int w = 0; w < 4; ++w) {
        for (std::uint64_t rows = rows_in_use_[w]; rows != 0; rows &= rows - 1) {
            const int i = w * 64 + std::countr_zero(rows);
            // Walks rows ascending and, within a row, columns ascending up to i. This is the plain
            // scan's order without its zero cells, and since adding zero leaves a float sum
            // unchanged, sums over this list round exactly as the plain sums do.
            for (int k = 0; k <= (i >> 6); ++k) {
                const std::uint64_t word = row_bits_[static_cast<std::size_t>(i) * 4 + static_cast<std::size_t>(k)];
                for (std::uint64_t bits = word; bits != 0; bits &= bits - 1) {
                    const int j = k * 64 + std::countr_zero(bits);
                    list_[n++] = Cell{static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(j), cells_[Index(i, j)]};
                }
            }
        }
    }
    listed_ = n;
}

template <class Term> float SlidingCooccurrence::SequentialSum(Term term) const
{
    float sum = 0.0f;
    for (std::size_t k = 0; k < listed_; ++k) sum = AddTerm(sum, term(list_[k]));
    return sum;
}

float SlidingCooccurrence::TotalOrSum(std::uint64_t total, std::uint64_t (*term)(int, int, std::uint32_t)) const
{
    // Every partial sum of non-negative integer terms is at most the total, and integers up to
    // 2^24 are exact in a float, so the plain running sum ends at exactly this value. For example,
    // a total of 1000 comes back as 1000.0f. Above that limit rounding depends on order, so the
    // list is summed term by term.
    if (total <= kExactFloatLimit) return static_cast<float>(total);
    return SequentialSum([term](const Cell& cell) { return static_cast<double>(term(cell.i, cell.j, cell.c)); });
}

float SlidingCooccurrence::AngularSecondMoment() const { return TotalOrSum(square_total_, SquareOf); }

float SlidingCooccurrence::Contrast() const { return TotalOrSum(contrast_total_, ContrastTerm); }

float SlidingCooccurrence::InverseDifferenceMoment() const { return TotalOrSum(idm_total_, IdmTerm); }

float SlidingCooccurrence::Entropy() const
{
    float sum = 0.0f;
    // A count of 1 gives the term 1 x ln 1 = +0, which changes no sum.
    for (std::size_t k = 0; k < listed_; ++k)
        if (list_[k].c > 1) sum = AddTerm(sum, EntropyTerm(list_[k].c));
    return -sum;
}

float SlidingCooccurrence::Correlation() const
{
    // The plain mean sums are also sums of level times count, that is integers, so TotalOrSum
    // reproduces them.
    const float mean_i = TotalOrSum(row_level_total_, RowLevelOf);
    const float mean_j = TotalOrSum(column_level_total_, ColumnLevelOf);
    float variance_i = 0.0f, variance_j = 0.0f;
    // Zero-count cells give zero variance terms, so the list of non-zero cells suffices.
    for (std::size_t k = 0; k < listed_; ++k) {
        const Cell& cell = list_[k];
        variance_i = AddTerm(variance_i, VarianceTerm(cell.i, mean_i, cell.c));
        variance_j = AddTerm(variance_j, VarianceTerm(cell.j, mean_j, cell.c));
    }
    const float variance_product = VarianceProduct(variance_i, variance_j);
    if (variance_product == 0.0f) return 0.0f;
    return SequentialSum([&](const Cell& cell) {
        return CorrelationTerm(cell.i, cell.j, mean_i, mean_j, cell.c, variance_product);
    });
}

// The sum of the per-helper array sizes, used by HelperCount when no helper number is given.
std::size_t SlidingCooccurrence::BytesPerHelper()
{
    return 256 * 256 * sizeof(std::uint32_t) + 256 * 4 * sizeof(std::uint64_t) + 256 * sizeof(std::uint16_t) +
           256 * 257 / 2 * sizeof(Cell);
}

ScanOutcome FastScanTextures(const ScanSettings& settings, ByteBuffer grey, const FeatureMaps& maps,
                             ScanControl& control, int helpers, RawFeatures* keep, platform::PriorityGroup* group)
{
    const std::optional<ScanGeometry> geometry = ComputeGeometry(settings);
    if (!geometry || !grey) return ScanOutcome::Failed;
    const int rows = geometry->rows;
    const int cols = geometry->cols;
    const int w = settings.rect_width;
    const int h = settings.rect_height;
    const int d = settings.step;

    RawFeatures raw;
    for (int f = 0; f < kFeatureCount; ++f) {
        if (!maps[f]) continue;
        raw.values[f] = AllocateFloats(geometry->positions);
        if (!raw.values[f]) return ScanOutcome::Failed;
    }
    // A helpers value at or below 0 asks for a count sized to the memory budget. The clamp keeps
    // at least one helper and no more helpers than rows.
    if (helpers <= 0) helpers = platform::HelperCount(SlidingCooccurrence::BytesPerHelper(), workspace::MemoryForWork());
    helpers = std::clamp(helpers, 1, rows);
    std::vector<std::unique_ptr<SlidingCooccurrence>> matrices;
    try {
        for (int k = 0; k < helpers; ++k) matrices.push_back(std::make_unique<SlidingCooccurrence>());
    } catch (const std::bad_alloc&) {
        return ScanOutcome::Failed;
    }

    // A step not smaller than the rectangle's extent along the direction
    // leaves no pair (and is never used in an index).
    Pairs pairs = Pairs::None;
    // Direction 0 with rect_width 5 and step 5 leaves Pairs::None, and every matrix stays empty,
    // just as the plain scan's range is empty.
    if ((settings.direction == 0 || settings.direction == 180) && d < w) pairs = Pairs::Horizontal;
    if ((settings.direction == 90 || settings.direction == 270) && d < h) pairs = Pairs::Vertical;

    const std::uint8_t* g = grey.get();
    const auto stride = static_cast<std::size_t>(settings.image_width);
    auto at = [g, stride](int x, int y) { return g[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)]; };

    platform::HelperThreads pool(helpers, group);
    using Row = platform::HelperThreads::RowResult;
    auto row_function = [&](int slot, int i) -> Row {
        SlidingCooccurrence& m = *matrices[static_cast<std::size_t>(slot)];
        // The full build at column 0 needs a zeroed matrix.
        m.Clear();
        for (int j = 0; j < cols; ++j) {
            // The matrix is cleared on a stop so the slot holds no counts for any later row.
            if (control.ShouldStop() || pool.LeaveRow()) {
                m.Clear();
                return Row::Stopped;
            }
            if (pairs == Pairs::Horizontal) {
                if (j == 0) {
                    for (int y = i; y < i + h; ++y)
                        for (int x = 0; x < w - d; ++x) m.AddPair(at(x, y), at(x + d, y));
                } else {
                    for (int y = i; y < i + h; ++y) {
                        // With w = 5 and d = 2, window 0..4 holds pairs (0,2), (1,3) and (2,4). At
                        // j = 1 the pair (0,2) is removed and (3,5) added, giving the pairs of
                        // window 1..5.
                        m.RemovePair(at(j - 1, y), at(j - 1 + d, y));
                        m.AddPair(at(j + w - 1 - d, y), at(j + w - 1, y));
                    }
                }
            } else if (pairs == Pairs::Vertical) {
                if (j == 0) {
                    for (int y = i; y < i + h - d; ++y)
                        for (int x = 0; x < w; ++x) m.AddPair(at(x, y), at(x, y + d));
                } else {
                    // Vertical pairs stay within one column, so sliding removes all of column j -
                    // 1 and adds all of column j + w - 1.
                    for (int y = i; y < i + h - d; ++y) {
                        m.RemovePair(at(j - 1, y), at(j - 1, y + d));
                        m.AddPair(at(j + w - 1, y), at(j + w - 1, y + d));
                    }
                }
            }
            m.CollectNonZeroCells();
            const std::size_t p = static_cast<std::size_t>(i) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(j);
            if (maps[kAngularSecondMoment]) raw.values[kAngularSecondMoment][p] = m.AngularSecondMoment();
            if (maps[kCorrelation]) raw.values[kCorrelation][p] = m.Correlation();
            if (maps[kInverseDifferenceMoment]) raw.values[kInverseDifferenceMoment][p] = m.InverseDifferenceMoment();
            if (maps[kContrast]) raw.values[kContrast][p] = m.Contrast();
            if (maps[kEntropy]) raw.values[kEntropy][p] = m.Entropy();
        }
        m.Clear();
        return Row::Done;
    };
    auto row_done = [&](int, int finished) { control.RowDone(platform::RowProgressPercent(finished, rows)); };
    // Stopped or Failed returns before any extreme or byte is computed.
    switch (pool.Run(rows, row_function, row_done)) {
    case platform::HelperThreads::Outcome::Finished: break;
    case platform::HelperThreads::Outcome::Stopped: return ScanOutcome::Stopped;
    case platform::HelperThreads::Outcome::Failed: return ScanOutcome::Failed;
    }

    // In position order, as the plain scan keeps them.
    for (int f = 0; f < kFeatureCount; ++f) {
        if (!maps[f]) continue;
        const float* values = raw.values[f].get();
        // ComputeGeometry guarantees at least one position, so values[0] exists.
        raw.min[f] = raw.max[f] = values[0];
        for (std::size_t p = 1; p < geometry->positions; ++p) {
            if (values[p] > raw.max[f]) raw.max[f] = values[p];
            if (values[p] < raw.min[f]) raw.min[f] = values[p];
        }
    }
    detail::WriteBytes(raw, maps, geometry->positions);
    if (keep) *keep = std::move(raw);
    return ScanOutcome::Finished;
}

} // namespace texture
