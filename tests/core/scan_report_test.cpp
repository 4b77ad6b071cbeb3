/*
 * Checks the plain text of a scan's report against exact strings: the peak statistics block that
 * FormatPeakReport builds from a window total and one or two PeakStatistics, the report a
 * PeakDetection gives after its Detect calls, and the settings head that FormatScanReportHead
 * builds. Lines end in CRLF, so each test splits the text with Lines and checks lines by index.
 * The head has no final line break and the statistics open with their own, so joining the two
 * neither loses nor adds a line.
 */
#include "stereo/core/PeakDetection.h"
#include "stereo/core/ScanReport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

const std::string kStars(88, '*');
const std::string kRule(77, '-');

// Splits on CRLF only and keeps the piece after the last break. A text ending in CRLF therefore
// gives a trailing empty line, an empty text gives one empty line, and a bare LF stays inside its
// line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find("\r\n", from);
        lines.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return lines;
        from = at + 2;
    }
}

// Counts for a total of 7 windows: 2 on the left edge, 1 on the right edge and 4 in the middle.
// The improved_ counts, 3+2+1+0+1+0, also sum to 7.
PeakStatistics WorkedExample()
{
    PeakStatistics s;
    s.left_edge = 2;
    s.left_discarded = 1;
    s.right_edge = 1;
    s.right_discarded = 0;
    s.middle = 4;
    s.improved_0 = 3;
    s.improved_1 = 2;
    s.improved_2 = 1;
    s.improved_3 = 0;
    s.improved_4 = 1;
    s.improved_more = 0;
    return s;
}

// Split by Lines this block is 20 lines: two empty lines, the stars, an empty line, and the
// heading at index 4. The edge lines are at 6 and 7, the middle at 8, the six count lines at 13 to
// 18, and an empty piece after the final CRLF closes it. Shares are of the total and truncated: 2
// of 7 is 28.57%, shown as 28%.
const std::string kWorkedExampleBlock =
    "\r\n"
    "\r\n" +
    kStars + "\r\n"
    "\r\n"
    "Reference windows:\r\n" +
    kRule + "\r\n"
    "Peaks in the left edge:\t2\t(28%)\tDiscarded: 1\t(50%)\r\n"
    "Peaks in the right edge:\t1\t(14%)\tDiscarded: 0\t(0%)\r\n"
    "Peaks in the middle:\t\t4\t(57%)\r\n"
    "Total reference windows:\t7\r\n"
    "\r\n"
    "Number of peaks (except edge peaks):\r\n" +
    kRule + "\r\n"
    "0:\t 3\t\t(42%)\r\n"
    "1:\t 2\t\t(28%)\r\n"
    "2:\t 1\t\t(14%)\r\n"
    "3:\t 0\t\t(0%)\r\n"
    "4:\t 1\t\t(14%)\r\n"
    ">4:\t 0\t\t(0%)\r\n";

} // namespace

TEST(PeakReport, WorkedExampleText)
{
    EXPECT_EQ(FormatPeakReport(7, WorkedExample(), nullptr), kWorkedExampleBlock);
}

TEST(PeakReport, SmoothedBlockFollowsWithItsOwnCountsOfTheSameTotal)
{
    PeakStatistics smoothed;
    smoothed.right_edge = 3;
    smoothed.right_discarded = 2;
    smoothed.middle = 4;
    smoothed.improved_1 = 4;
    smoothed.improved_2 = 2;
    smoothed.improved_3 = 1;
    // The smoothed block repeats the layout under its own heading. Fields left unset show as 0,
    // and 2 discarded of 3 right-edge peaks show as 66%.
    const std::string expected = kWorkedExampleBlock +
        "\r\n"
        "\r\n" +
        kStars + "\r\n"
        "\r\n"
        "After Loess smoothing:\r\n" +
        kRule + "\r\n"
        "Peaks in the left edge:\t0\t(0%)\tDiscarded: 0\t(0%)\r\n"
        "Peaks in the right edge:\t3\t(42%)\tDiscarded: 2\t(66%)\r\n"
        "Peaks in the middle:\t\t4\t(57%)\r\n"
        "Total reference windows:\t7\r\n"
        "\r\n"
        "Number of peaks (except edge peaks):\r\n" +
        kRule + "\r\n"
        "0:\t 0\t\t(0%)\r\n"
        "1:\t 4\t\t(57%)\r\n"
        "2:\t 2\t\t(28%)\r\n"
        "3:\t 1\t\t(14%)\r\n"
        "4:\t 0\t\t(0%)\r\n"
        ">4:\t 0\t\t(0%)\r\n";
    EXPECT_EQ(FormatPeakReport(7, WorkedExample(), &smoothed), expected);
}

TEST(PeakReport, PercentagesTruncateAndNeverOverflow)
{
    struct Case {
        std::int32_t total, left_edge, left_discarded, middle;
        const char* left_line;
        const char* middle_line;
        const char* more_line; // improved_more set to the middle count
    };
    // 1 of 3 shows 33% and 2 of 3 shows 66%, so shares truncate rather than round. In the fourth
    // case 23999999 x 100 is about 2.4e9, past INT32_MAX, yet 99% is expected. The last case needs
    // 2147483646 of 2147483647 to give 99%, not 100%.
    const Case cases[] = {
        {3, 0, 0, 1, "Peaks in the left edge:\t0\t(0%)\tDiscarded: 0\t(0%)", "Peaks in the middle:\t\t1\t(33%)",
         ">4:\t 1\t\t(33%)"},
        {3, 0, 0, 2, "Peaks in the left edge:\t0\t(0%)\tDiscarded: 0\t(0%)", "Peaks in the middle:\t\t2\t(66%)",
         ">4:\t 2\t\t(66%)"},
        // The discarded share is of the edge count, not of the total.
        {10, 3, 2, 7, "Peaks in the left edge:\t3\t(30%)\tDiscarded: 2\t(66%)", "Peaks in the middle:\t\t7\t(70%)",
         ">4:\t 7\t\t(70%)"},
        // A 6000 x 4000 scan: count x 100 leaves the 32-bit range.
        {24000000, 1, 1, 23999999, "Peaks in the left edge:\t1\t(0%)\tDiscarded: 1\t(100%)",
         "Peaks in the middle:\t\t23999999\t(99%)", ">4:\t 23999999\t\t(99%)"},
        {INT32_MAX, INT32_MAX, INT32_MAX - 1, 0,
         "Peaks in the left edge:\t2147483647\t(100%)\tDiscarded: 2147483646\t(99%)",
         "Peaks in the middle:\t\t0\t(0%)", ">4:\t 0\t\t(0%)"},
    };
    for (const Case& c : cases) {
        PeakStatistics s;
        s.left_edge = c.left_edge;
        s.left_discarded = c.left_discarded;
        s.middle = c.middle;
        s.improved_more = c.middle;
        // With no smoothed block the report is the 20 lines of the worked example, so indexes 6, 8
        // and 18 pick the left edge, middle and >4 lines.
        const std::vector<std::string> lines = Lines(FormatPeakReport(c.total, s, nullptr));
        ASSERT_EQ(lines.size(), 20u) << "total " << c.total;
        EXPECT_EQ(lines[6], c.left_line);
        EXPECT_EQ(lines[8], c.middle_line);
        EXPECT_EQ(lines[18], c.more_line);
    }
}

TEST(PeakReport, EmptyWhenNoWindowWasCounted)
{
    for (bool loess : {false, true}) {
        // Without a Detect call no window has been counted, and the report is empty for either
        // loess value.
        PeakDetection detector(5, true, true, loess, 3);
        EXPECT_EQ(detector.FormatReport(), "") << "loess " << loess;
    }
}

TEST(PeakReport, ReportOfAScanShowsTheSmoothedBlockOnlyWithLoess)
{
    // Three interior maxima raw, one after smoothing.
    const std::vector<double> noisy = {0, 2, 1, 3, 2, 4, 3, 2, 1, 0, 0};
    for (bool loess : {false, true}) {
        PeakDetection detector(11, false, false, loess, 5);
        // Two passes over the same row give a total of 2 windows. Each has three raw maxima, at
        // values 2, 3 and 4, so count 3 holds both windows at 100%.
        detector.Detect(noisy.data(), 11);
        detector.Detect(noisy.data(), 11);
        const std::vector<std::string> lines = Lines(detector.FormatReport());
        // The smoothed block adds 19 lines, not 20. The first block's final empty piece becomes
        // the first of the two empty lines that open the second block, so the second heading sits
        // at 19 + 4.
        ASSERT_EQ(lines.size(), loess ? 39u : 20u);
        EXPECT_EQ(lines[4], "Reference windows:");
        EXPECT_EQ(lines[9], "Total reference windows:\t2");
        EXPECT_EQ(lines[16], "3:\t 2\t\t(100%)");
        if (loess) {
            EXPECT_EQ(lines[19 + 4], "After Loess smoothing:");
            EXPECT_EQ(lines[19 + 9], "Total reference windows:\t2");
            EXPECT_EQ(lines[19 + 14], "1:\t 2\t\t(100%)");
        }
        // Both forms end with CRLF, so the last piece is empty.
        EXPECT_EQ(lines.back(), "");
    }
}

namespace {

// Settings shared by the head tests; each test changes only the fields it checks.
ScanReportSettings ResultSettings()
{
    ScanReportSettings s;
    s.title = "Result";
    s.window_width = 16;
    s.window_height = 16;
    s.zone_left = 10;
    s.zone_right = 10;
    return s;
}

} // namespace

TEST(ScanReportHead, ElapsedTimeInMinutesAndSeconds)
{
    struct Case { std::uint32_t start, end; const char* line; };
    // Times are in milliseconds. 126400 - 1000 = 125400 gives 125 s, that is 2 minutes and 5
    // seconds, and 59999 shows 59 seconds, so seconds truncate. UINT32_MAX gives 4294967 s, which
    // is 71582 minutes and 47 seconds.
    const Case cases[] = {
        {1000, 126400, "Done in: 2 minutes and 5 seconds."},
        {0, 59999, "Done in: 0 minutes and 59 seconds."},
        {0, 60000, "Done in: 1 minutes and 0 seconds."},
        {0, 999, "Done in: 0 minutes and 0 seconds."},
        // The tick counter wrapped during the scan.
        {4294960000u, 5000, "Done in: 0 minutes and 12 seconds."},
        {0, UINT32_MAX, "Done in: 71582 minutes and 47 seconds."},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = Lines(FormatScanReportHead(ResultSettings(), c.start, c.end));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], c.line) << c.start << " to " << c.end;
    }
    // From 4294960000 the counter runs 7296 ticks to 2^32 and 5000 more after wrapping, 12296 in
    // all, which shows as 12 seconds.
    EXPECT_EQ(ElapsedTicks(4294960000u, 5000), 12296u);
}

TEST(ScanReportHead, SettingsLinesThenPeakStatistics)
{
    ScanReportSettings s = ResultSettings();
    s.discard_right = true;
    s.discard_left = true;
    const std::string head = FormatScanReportHead(s, 0, 125400);
    EXPECT_EQ(head,
              "Result:\r\n"
              "\r\n"
              "Done in: 2 minutes and 5 seconds.\r\n"
              "\r\n"
              "Scanning window width: 16\r\n"
              "Scanning window height: 16\r\n"
              "Scanning zone left: 10\r\n"
              "Scanning zone right: 10\r\n"
              "Discarding peaks in the right edges.\r\n"
              "Discarding peaks in the left edges.");
    // The statistics begin with their own line break, ending the last line.
    const std::vector<std::string> lines = Lines(head + FormatPeakReport(7, WorkedExample(), nullptr));
    EXPECT_EQ(lines[9], "Discarding peaks in the left edges.");
    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(lines[11], kStars);
}

TEST(ScanReportHead, OptionalLinesFollowTheSettings)
{
    const std::string right = "Discarding peaks in the right edges.";
    const std::string left = "Discarding peaks in the left edges.";
    const std::string loess7 = "Using LOESS local regression smoothing with 7 points for the moving average.";
    struct Case { bool discard_right, discard_left, loess; std::vector<std::string> tail; };
    const Case cases[] = {
        {false, false, false, {}},
        {false, true, false, {left}},
        {true, false, false, {right}},
        {false, false, true, {loess7}},
        {true, true, true, {right, left, loess7}},
    };
    for (const Case& c : cases) {
        ScanReportSettings s = ResultSettings();
        s.discard_right = c.discard_right;
        s.discard_left = c.discard_left;
        s.loess = c.loess;
        s.loess_points = 7;
        const std::vector<std::string> lines = Lines(FormatScanReportHead(s, 0, 0));
        // Without optional lines the head is 8 lines, ending with the zone right line. The
        // optional lines follow in the order right, left, then the smoothing line with its point
        // count.
        ASSERT_EQ(lines.size(), 8 + c.tail.size());
        EXPECT_EQ(lines[7], "Scanning zone right: 10");
        for (std::size_t k = 0; k < c.tail.size(); ++k)
            EXPECT_EQ(lines[8 + k], c.tail[k]);
    }
}

TEST(ScanReportHead, TitleIsTakenAsItStands)
{
    struct Case { const char* title; const char* first_line; };
    // An empty title still gets its colon, and a title with non-ASCII characters comes back byte
    // for byte. The second line is empty either way.
    for (const Case& c : {Case{"", ":"}, Case{"Höhe – Probe 3", "Höhe – Probe 3:"}}) {
        ScanReportSettings s = ResultSettings();
        s.title = c.title;
        const std::vector<std::string> lines = Lines(FormatScanReportHead(s, 0, 0));
        EXPECT_EQ(lines[0], c.first_line);
        EXPECT_EQ(lines[1], "");
    }
}
