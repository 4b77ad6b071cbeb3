#pragma once
// The percentage a row-by-row scan reports once k of its `rows` rows have
// finished, in whatever order they finished: floor((k - 1) * 100 / rows).
// With one thread finishing rows in order this is the serial rule, the row
// counted from 0: 0 after the first row, never 100.
namespace platform {

constexpr int RowProgressPercent(long long finished, long long rows)
{
    // In 64 bits: 100 * (rows - 1) must not wrap for any int row count.
    return static_cast<int>((finished - 1) * 100 / rows);
}

} // namespace platform
