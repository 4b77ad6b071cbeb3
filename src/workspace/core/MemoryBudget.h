#pragma once
// The one memory budget of the process: what every window holds in pictures
// (the picture, its mask, the zoomed copy, the outline, the composed view and
// the screen bitmap) is counted in it, and whatever allocates a picture asks
// it first, so the program refuses a size instead of dying or stalling in the
// imaging library's disk cache. Set at start-up from the memory the machine
// has available (ApplyResourcePolicy); tests set a small limit of their own.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

namespace workspace {

// ---- What pictures cost, measured with tools/measure_window_memory at
// 16-bit samples (resident memory per pixel) ----

// One picture held by the library: 8 bytes of pixel and 2 of index channel,
// as the library's own memory counter shows.
inline constexpr std::uint64_t kPictureBytesPerPixel = 10;
// Each zoomed pixel of a window: the zoomed copy, the outline, the composed
// view and the 4-byte screen bitmap (measured 32.7 steady, 34.0 at the peak).
inline constexpr std::uint64_t kZoomedBytesPerPixel = 34;
// A window at zoom 1 (its zoomed copy shares the picture's pixels): measured
// 42.1 to 43.5 bytes a pixel for New, 24 to 27 for Open of an 8-bit PNG.
inline constexpr std::uint64_t kWindowBytesPerPixel = 2 * kPictureBytesPerPixel + kZoomedBytesPerPixel -
                                                      kPictureBytesPerPixel;

// The widest or highest picture a window can show (Qt's widget limit).
inline constexpr std::int64_t kMaxPictureSide = 16777215;

// Bytes a window holds for a picture of columns x rows shown at
// zoomed_columns x zoomed_rows; saturates instead of overflowing.
std::uint64_t WindowBytes(std::uint64_t columns, std::uint64_t rows, std::uint64_t zoomed_columns,
                          std::uint64_t zoomed_rows);
// Bytes one picture of columns x rows costs (an undo snapshot); saturates.
std::uint64_t PictureBytes(std::uint64_t columns, std::uint64_t rows);
// Bytes a zoomed view of columns x rows costs; saturates.
std::uint64_t ZoomedBytes(std::uint64_t columns, std::uint64_t rows);

class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t limit_bytes = 0) : limit_(limit_bytes) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    void SetLimit(std::uint64_t bytes);
    std::uint64_t Limit() const;
    // Besides the limit, the budget never offers more than this reports
    // (the memory the machine has available now); none: the limit alone.
    void SetAvailableProbe(std::function<std::uint64_t()> probe);

    std::uint64_t Held() const;
    // What may still be allocated now.
    std::uint64_t Left() const;
    bool Fits(std::uint64_t bytes) const { return bytes <= Left(); }

    void Hold(std::uint64_t bytes);
    void Release(std::uint64_t bytes);

private:
    mutable std::mutex mutex_;
    std::uint64_t limit_ = 0;
    std::uint64_t held_ = 0;
    std::function<std::uint64_t()> probe_;
};

// The budget every window shares.
MemoryBudget& SharedMemoryBudget();

// What one holder (a window) counts in a budget; gives it back when it goes.
class BudgetShare {
public:
    explicit BudgetShare(MemoryBudget& budget = SharedMemoryBudget()) : budget_(&budget) {}
    ~BudgetShare() { Set(0); }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

    // This share now holds `bytes` (no check: the caller asked before allocating).
    void Set(std::uint64_t bytes);
    std::uint64_t Bytes() const { return bytes_; }

private:
    MemoryBudget* budget_;
    std::uint64_t bytes_ = 0;
};

// Whether a window holding a width x height picture fits in `left_bytes`
// and on the screen. Non-positive sides never fit.
bool PictureFits(std::int64_t width, std::int64_t height, std::uint64_t left_bytes);
// The same against what the shared budget has left now. The commands that
// make a picture for a window (Open, New, Resize, Rotate, the anaglyph) ask
// this before allocating and refuse the size otherwise.
bool NewPictureFits(std::int64_t width, std::int64_t height);
// Bytes `count` new windows hold that each show a columns x rows picture
// stretched from a map of map_columns x map_rows (the texture maps), with the
// map-sized window the last of them is made from; saturates.
std::uint64_t StretchedWindowsBytes(std::uint64_t count, std::uint64_t columns, std::uint64_t rows,
                                    std::uint64_t map_columns, std::uint64_t map_rows);

// ---- The machine's memory ----

// "MemAvailable" of /proc/meminfo in bytes; 0 when the text has none.
std::uint64_t ParseMemAvailable(std::string_view meminfo);
// What a cgroup still allows: memory.max minus memory.current; the largest
// value when memory.max reads "max" or either text is not a number.
std::uint64_t CgroupMemoryLeft(std::string_view max_text, std::string_view current_text);
// The memory this process can still get now: the machine's available
// memory, bounded by its cgroup and its address-space and data limits.
std::uint64_t AvailableMemoryBytes();
// What a computation's own buffers may take now: what the shared budget has
// left once start-up has set it, else the memory the process can still get.
std::uint64_t MemoryForWork();

} // namespace workspace
