#pragma once
// The fast co-occurrence scan. It gives the plain scan's raw values and bytes
// bit for bit, for these reasons:
// - 0 and 180 degrees count the same unordered pairs, as do 90 and 270, and
//   the symmetric matrix is kept as its lower triangle alone;
// - along a row of positions the rectangle slides by one column: the pairs
//   of the column that leaves are taken out and those of the column that
//   enters are added (counts are integers, so this is exact), and only the
//   touched cells are cleared at the end of a row;
// - a feature sum visits only the non-zero cells, in the plain order (i
//   ascending, then j <= i ascending): a zero cell's term is +0 or -0, which
//   leaves a float sum as it was;
// - the non-negative integer sums (angular second moment, contrast, inverse
//   difference moment and the two correlation centres) are kept as exact
//   running totals; while a position's total is at most 2^24 every partial
//   float sum is an exact integer, so the float sum equals the total; above
//   that the plain sequential sum is taken;
// - float sums are never slid, the term expressions are the shared ones and
//   the minima and maxima are taken in position order after the scan.
// Rows of positions run on the platform's helper threads, one matrix per
// helper; the thread that runs the scan only reports the finished rows.
#include "texture/core/CooccurrenceScan.h"

#include <cstdint>
#include <vector>

namespace platform {
class PriorityGroup;
}

namespace texture {

// Counts of one position with their running totals and the list of the
// non-zero cells.
class SlidingCooccurrence {
public:
    SlidingCooccurrence();

    // Pair (a, b) and (b, a) in or out: cell [max][min] changes by 2 when a
    // equals b, else by 1.
    void AddPair(std::uint8_t a, std::uint8_t b);
    void RemovePair(std::uint8_t a, std::uint8_t b);
    // Every count back to 0, touching only the non-zero cells.
    void Clear();
    std::uint32_t Count(int i, int j) const { return cells_[Index(i, j)]; }

    // The features of the current counts, equal to PlainCooccurrence's.
    // Collect first; the features read the list it makes.
    void CollectNonZeroCells();
    float AngularSecondMoment() const;
    float Correlation() const;
    float InverseDifferenceMoment() const;
    float Contrast() const;
    float Entropy() const;

    // What one helper's matrix and lists take.
    static std::size_t BytesPerHelper();

private:
    struct Cell {
        std::uint16_t i;
        std::uint16_t j;
        std::uint32_t c;
    };
    static std::size_t Index(int i, int j) { return static_cast<std::size_t>(i) * 256 + static_cast<std::size_t>(j); }
    void Change(int i, int j, std::uint32_t before, std::uint32_t after);
    template <class Term> float SequentialSum(Term term) const;
    float TotalOrSum(std::uint64_t total, std::uint64_t (*term)(int, int, std::uint32_t)) const;

    std::vector<std::uint32_t> cells_;        // [i * 256 + j], j <= i
    std::vector<std::uint64_t> row_bits_;     // 4 words per row i: bit j set when cell [i][j] is not 0
    std::uint64_t rows_in_use_[4] = {0, 0, 0, 0};
    std::vector<std::uint16_t> row_cells_;    // non-zero cells per row
    std::vector<Cell> list_;                  // non-zero cells in the plain order
    std::size_t listed_ = 0;
    std::uint64_t square_total_ = 0;
    std::uint64_t contrast_total_ = 0;
    std::uint64_t idm_total_ = 0;
    std::uint64_t row_level_total_ = 0;    // sum of i x c
    std::uint64_t column_level_total_ = 0; // sum of j x c
};

// The fast scan; `helpers` helper threads share the rows (0 or less: as many
// as the processors and the memory allow). Same contract as ScanTextures;
// ScanControl::ShouldStop is called from the helper threads, RowDone only from
// the calling one, with the k-th finished row's percent. The helpers carry
// the level of `group` when one is given.
ScanOutcome FastScanTextures(const ScanSettings& settings, ByteBuffer grey, const FeatureMaps& maps,
                             ScanControl& control, int helpers, RawFeatures* keep = nullptr,
                             platform::PriorityGroup* group = nullptr);

} // namespace texture
