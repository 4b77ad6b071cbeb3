/*
 * Builds the head of the scan report from the settings and two tick readings: the title, the
 * elapsed time in whole minutes and seconds, the window and zone sizes, then one line for each
 * option that is on. Lines are joined with "\r\n", and the text ends without a break because the
 * statistics block that follows starts with its own.
 */
#include "stereo/core/ScanReport.h"

std::string FormatScanReportHead(const ScanReportSettings& settings, std::uint32_t start_ticks,
                                 std::uint32_t end_ticks)
{
    const std::uint32_t elapsed = ElapsedTicks(start_ticks, end_ticks);
    // 60000 ms make a minute. For example, 125500 ms gives 2 minutes and (125500 % 60000) / 1000 =
    // 5 seconds, with the half second dropped.
    const std::uint32_t minutes = elapsed / 60000;
    const std::uint32_t seconds = (elapsed % 60000) / 1000;

    std::string out = settings.title + ":\r\n\r\n";
    out += "Done in: " + std::to_string(minutes) + " minutes and " + std::to_string(seconds) +
           " seconds.\r\n";
    out += "\r\nScanning window width: " + std::to_string(settings.window_width);
    out += "\r\nScanning window height: " + std::to_string(settings.window_height);
    out += "\r\nScanning zone left: " + std::to_string(settings.zone_left);
    out += "\r\nScanning zone right: " + std::to_string(settings.zone_right);
    if (settings.discard_right)
        out += "\r\nDiscarding peaks in the right edges.";
    if (settings.discard_left)
        out += "\r\nDiscarding peaks in the left edges.";
    if (settings.loess) {
        out += "\r\nUsing LOESS local regression smoothing with " +
               std::to_string(settings.loess_points) + " points for the moving average.";
    }
    return out;
}
