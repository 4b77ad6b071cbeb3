#pragma once
// The head of a height-map scan report: title, elapsed time and the scan
// settings. The peak statistics (PeakDetection::FormatReport) follow it.
#include <cstdint>
#include <string>

struct ScanReportSettings {
    std::string title; // the height-map window's title, UTF-8
    int window_width = 0;
    int window_height = 0;
    int zone_left = 0;
    int zone_right = 0;
    bool discard_right = false;
    bool discard_left = false;
    bool loess = false;
    int loess_points = 0;
};

// Milliseconds from start_ticks to end_ticks of a 32-bit millisecond tick
// counter; correct across one wrap of the counter.
inline std::uint32_t ElapsedTicks(std::uint32_t start_ticks, std::uint32_t end_ticks)
{
    return end_ticks - start_ticks;
}

// The report text up to the peak statistics, with "\r\n" line breaks.
std::string FormatScanReportHead(const ScanReportSettings& settings, std::uint32_t start_ticks,
                                 std::uint32_t end_ticks);
