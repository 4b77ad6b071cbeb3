/*
 * Estimates the bytes a picture window needs and keeps one process-wide count of bytes held
 * against a limit, with every figure saturating at the largest 64-bit value instead of wrapping.
 * MemoryBudget guards its limit, held count and probe with one mutex; Left subtracts the held
 * bytes from the limit and takes the smaller of that and the probe's answer. BudgetShare moves one
 * holder's share up or down by the difference. AvailableMemoryBytes reads the remaining memory
 * from /proc, the process's cgroup and its address-space and data rlimits, and MemoryForWork uses
 * it only while the shared budget's limit is 0.
 */
#include "workspace/core/MemoryBudget.h"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace workspace {
namespace {

// This value stands both for no bound and for a saturated result, so a sum or product that
// overflows reads as unbounded.
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

std::uint64_t SaturatingMultiply(std::uint64_t a, std::uint64_t b)
{
    // a x b overflows exactly when b > max / a; a zero factor gives 0.
    if (a != 0 && b > kNoLimit / a) return kNoLimit;
    return a * b;
}

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) { return b > kNoLimit - a ? kNoLimit : a + b; }

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    // A file that cannot be opened yields an empty text, which every parser here treats as holding
    // no number.
    text << file.rdbuf();
    return text.str();
}

// The leading decimal number of a text (blanks before it skipped).
bool LeadingNumber(std::string_view text, std::uint64_t& value)
{
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    const char* first = text.data() + start;
    // from_chars fails when no digit follows the blanks or when the number overflows 64 bits: "
    // 1234 kB" gives 1234, while "max" gives false.
    return std::from_chars(first, text.data() + text.size(), value).ec == std::errc();
}

// The value of a "Key:   1234 kB" line of a /proc status text, in bytes.
std::uint64_t KilobyteField(std::string_view text, std::string_view key)
{
    std::size_t at = 0;
    while ((at = text.find(key, at)) != std::string_view::npos) {
        // A key counts only at the start of a line; a match inside another line is skipped and the
        // search goes on after it.
        if (at == 0 || text[at - 1] == '\n') {
            std::uint64_t kilobytes = 0;
            // "MemAvailable:   2048 kB" gives 2048 x 1024 = 2097152 bytes; a key with no number
            // after it gives 0, as does a missing key.
            if (LeadingNumber(text.substr(at + key.size()), kilobytes)) return SaturatingMultiply(kilobytes, 1024);
            return 0;
        }
        at += key.size();
    }
    return 0;
}

// What an rlimit leaves beside what the process already uses.
std::uint64_t RlimitLeft(int resource, std::uint64_t used)
{
    rlimit limit{};
    // A failed query or an infinite limit sets no bound.
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNoLimit;
    const auto cap = static_cast<std::uint64_t>(limit.rlim_cur);
    // Usage at or past the cap leaves 0.
    return cap > used ? cap - used : 0;
}

// The cgroup (v2) of this process, from "0::/path" in /proc/self/cgroup.
std::string OwnCgroupFolder()
{
    std::istringstream lines(ReadWholeFile("/proc/self/cgroup"));
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("0::", 0) == 0) return "/sys/fs/cgroup" + line.substr(3);
    return {};
}

} // namespace

std::uint64_t WindowBytes(std::uint64_t columns, std::uint64_t rows, std::uint64_t zoomed_columns,
                          std::uint64_t zoomed_rows)
{
    const std::uint64_t pixels = SaturatingMultiply(columns, rows);
    // The picture and its mask, then the zoomed side.
    std::uint64_t bytes = SaturatingAdd(SaturatingMultiply(pixels, 2 * kPictureBytesPerPixel),
                                        ZoomedBytes(zoomed_columns, zoomed_rows));
    // At the picture's own size the zoomed copy shares the picture's pixels.
    if (zoomed_columns == columns && zoomed_rows == rows && bytes != kNoLimit)
        bytes -= SaturatingMultiply(pixels, kPictureBytesPerPixel);
    return bytes;
}

std::uint64_t PictureBytes(std::uint64_t columns, std::uint64_t rows)
{
    return SaturatingMultiply(SaturatingMultiply(columns, rows), kPictureBytesPerPixel);
}

std::uint64_t ZoomedBytes(std::uint64_t columns, std::uint64_t rows)
{
    return SaturatingMultiply(SaturatingMultiply(columns, rows), kZoomedBytesPerPixel);
}

void MemoryBudget::SetLimit(std::uint64_t bytes)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    limit_ = bytes;
}

std::uint64_t MemoryBudget::Limit() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return limit_;
}

void MemoryBudget::SetAvailableProbe(std::function<std::uint64_t()> probe)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    probe_ = std::move(probe);
}

std::uint64_t MemoryBudget::Held() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

std::uint64_t MemoryBudget::Left() const
{
    std::function<std::uint64_t()> probe;
    std::uint64_t left = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // held_ can exceed limit_, for example after a lower SetLimit; the result then floors at
        // 0.
        left = limit_ > held_ ? limit_ - held_ : 0;
        probe = probe_;
    }
    // Outside the lock: the probe reads files.
    if (probe) left = std::min(left, probe());
    return left;
}

void MemoryBudget::Hold(std::uint64_t bytes)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    held_ = SaturatingAdd(held_, bytes);
}

void MemoryBudget::Release(std::uint64_t bytes)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // Releasing more than is held floors at 0 instead of wrapping.
    held_ = bytes > held_ ? 0 : held_ - bytes;
}

MemoryBudget& SharedMemoryBudget()
{
    // Until the start-up sets it from the machine, nothing fits.
    static MemoryBudget budget;
    return budget;
}

void BudgetShare::Set(std::uint64_t bytes)
{
    // Only the difference moves through the shared budget: from 100 held, Set(250) holds 150 more,
    // and Set(40) then releases 210.
    if (bytes > bytes_) budget_->Hold(bytes - bytes_);
    else budget_->Release(bytes_ - bytes);
    bytes_ = bytes;
}

bool PictureFits(std::int64_t width, std::int64_t height, std::uint64_t left_bytes)
{
    // The sides are checked before any product is formed, and the fit is judged at the picture's
    // own size, where the zoomed copy shares its pixels.
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) return false;
    const auto columns = static_cast<std::uint64_t>(width), rows = static_cast<std::uint64_t>(height);
    return WindowBytes(columns, rows, columns, rows) <= left_bytes;
}

bool NewPictureFits(std::int64_t width, std::int64_t height)
{
    return PictureFits(width, height, SharedMemoryBudget().Left());
}

std::uint64_t StretchedWindowsBytes(std::uint64_t count, std::uint64_t columns, std::uint64_t rows,
                                    std::uint64_t map_columns, std::uint64_t map_rows)
{
    // The total is count windows at the picture's own size plus one window at the map's size, all
    // saturating.
    return SaturatingAdd(SaturatingMultiply(count, WindowBytes(columns, rows, columns, rows)),
                         WindowBytes(map_columns, map_rows, map_columns, map_rows));
}

std::uint64_t ParseMemAvailable(std::string_view meminfo) { return KilobyteField(meminfo, "MemAvailable:"); }

std::uint64_t CgroupMemoryLeft(std::string_view max_text, std::string_view current_text)
{
    std::uint64_t max = 0, current = 0;
    // A cgroup without a limit has "max" in memory.max, which parses as no number and gives no
    // bound; unreadable files give no bound too.
    if (!LeadingNumber(max_text, max) || !LeadingNumber(current_text, current)) return kNoLimit;
    return max > current ? max - current : 0;
}

std::uint64_t AvailableMemoryBytes()
{
    std::uint64_t available = ParseMemAvailable(ReadWholeFile("/proc/meminfo"));
    if (available == 0) available = kNoLimit; // no /proc: the other bounds decide
    const std::string cgroup = OwnCgroupFolder();
    if (!cgroup.empty())
        available = std::min(available, CgroupMemoryLeft(ReadWholeFile(cgroup + "/memory.max"),
                                                          ReadWholeFile(cgroup + "/memory.current")));
    const std::string status = ReadWholeFile("/proc/self/status");
    // The address-space limit is weighed against the process's virtual size and the data limit
    // against its data segment, both read from /proc/self/status.
    available = std::min(available, RlimitLeft(RLIMIT_AS, KilobyteField(status, "VmSize:")));
    available = std::min(available, RlimitLeft(RLIMIT_DATA, KilobyteField(status, "VmData:")));
    // When no source gave a bound, the result is 0, the same as no memory left.
    return available == kNoLimit ? 0 : available;
}

std::uint64_t MemoryForWork()
{
    const MemoryBudget& budget = SharedMemoryBudget();
    // With a limit of 0, the machine is read directly instead of the budget.
    return budget.Limit() != 0 ? budget.Left() : AvailableMemoryBytes();
}

} // namespace workspace
