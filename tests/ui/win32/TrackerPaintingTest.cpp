// SPDX-License-Identifier: MIT
// The tracker's drawing without a window: the chart painted into a memory bitmap (a failed check is a
// gap in its seller's line), the list's sparkline runs, and the add/edit form's reading.
#include "system/win32/Win32Handles.h"
#include "text/win32/GbkText.h"
#include "text/win32/Utf8Text.h"
#include "ui/win32/RankChartPainter.h"
#include "ui/win32/TrackedKeywordDialog.h"
#include "ui/win32/TrackerList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <variant>

namespace torvash {
namespace {

// Used for both the layout and the bitmap, so scene coordinates land directly on pixels.
constexpr int kWidth = 480;
constexpr int kHeight = 260;

// A Ranked standing on page 1 whose position equals its rank, with three pages covered.
SellerStanding ranked(int32_t rank)
{
    return SellerStanding{.seller = Text("shop"),
                          .standing = Standing::Ranked,
                          .rank = rank,
                          .page = 1,
                          .position = rank,
                          .listings = 1,
                          .coveredPages = 3};
}

// Failed and NotInPages standings carry no rank; they differ in pages covered, 1 against 3.
SellerStanding failed()
{
    return SellerStanding{.seller = Text("shop"), .standing = Standing::Failed, .coveredPages = 1};
}

SellerStanding notInPages()
{
    return SellerStanding{.seller = Text("shop"), .standing = Standing::NotInPages, .coveredPages = 3};
}

// A four-hour range holding one user-shop series; check i falls i+1 hours after `from`, so with
// from = 1,000,000 three checks sit at 1,003,600, 1,007,200 and 1,010,800, all inside the range.
// localOffset 0 keeps times as given.
ChartScene sceneOf(const std::vector<SellerStanding>& checks)
{
    ChartInput input{.series = {},
                     .from = 1'000'000,
                     .to = 1'000'000 + 4 * 3600,
                     .width = kWidth,
                     .height = kHeight,
                     .localOffset = 0};
    ChartSeries series{.seller = Text("shop"), .userShop = true, .checks = {}};
    for (size_t i = 0; i < checks.size(); ++i)
        series.checks.push_back({input.from + static_cast<UnixSeconds>(i + 1) * 3600, checks[i]});
    input.series.push_back(std::move(series));
    return layOutRankChart(input, Win32Utf8Conversion());
}

/** A 32-bit bitmap selected into a memory context, read back pixel by pixel. */
class PaintedBitmap
{
public:
    // Creates a memory DC and a top-down 32-bit DIB section selected into it, keeping the DC's
    // previous object to put back later.
    PaintedBitmap() : m_device(CreateCompatibleDC(nullptr))
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kWidth;
        info.bmiHeader.biHeight = -kHeight; // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_bitmap.reset(CreateDIBSection(m_device.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        m_selected = SelectObject(m_device.get(), m_bitmap.get());
    }
    // Puts the original object back before the members go: m_bitmap is destroyed before m_device,
    // and GDI will not delete a bitmap still selected into a DC.
    ~PaintedBitmap() { SelectObject(m_device.get(), m_selected); }
    PaintedBitmap(const PaintedBitmap&) = delete;
    PaintedBitmap& operator=(const PaintedBitmap&) = delete;

    // Paints with the stock GUI font at 96 DPI; GdiFlush makes batched drawing reach the bits
    // before GetPixel reads them.
    void paint(const ChartScene& scene)
    {
        const RankChartPainter painter(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)),
                                       USER_DEFAULT_SCREEN_DPI);
        painter.paint(m_device.get(), RECT{0, 0, kWidth, kHeight}, scene);
        GdiFlush();
    }
    // Returns a COLORREF, compared directly with colourOf results and the painter's background.
    [[nodiscard]] COLORREF at(int x, int y) const { return GetPixel(m_device.get(), x, y); }

private:
    UniqueDc m_device;
    UniqueBitmap m_bitmap;
    HGDIOBJ m_selected = nullptr;
};

// Counts along a sampled path: samples in series 0's colour, samples in the background colour, and
// all samples.
struct PathPixels
{
    int lineColoured = 0;
    int background = 0;
    int all = 0;
};

/** The pixels on the straight path from one mark to another, the marks' own disks left out. */
PathPixels pixelsBetween(const PaintedBitmap& bitmap, ChartPoint from, ChartPoint to)
{
    PathPixels pixels;
    // The ends are pulled in by 6 pixels to skip the marks' disks; with marks at x = 100 and x =
    // 300, x runs over 106..294, 189 samples.
    const int first = static_cast<int>(std::lround(from.x)) + 6;
    const int last = static_cast<int>(std::lround(to.x)) - 6;
    for (int x = first; x <= last; ++x) {
        // along is 0 at from.x and 1 at to.x, so y follows the straight segment between the two
        // marks, rounded to the nearest row.
        const double along = (x - from.x) / (to.x - from.x);
        const int y = static_cast<int>(std::lround(from.y + along * (to.y - from.y)));
        const COLORREF pixel = bitmap.at(x, y);
        pixels.lineColoured += pixel == colourOf(seriesColour(0)) ? 1 : 0;
        pixels.background += pixel == RankChartPainter::kBackground ? 1 : 0;
        ++pixels.all;
    }
    return pixels;
}

// A failed middle check must break the line: the straight path between its ranked neighbours shows
// no line colour, and its own mark sits on that gap.
TEST(RankChartPainter, FailedCheckBetweenTwoRankedOnesLeavesTheirPathBackground)
{
    const ChartScene scene = sceneOf({ranked(2), failed(), ranked(7)});
    ASSERT_EQ(scene.marks.size(), 3u);
    ASSERT_EQ(scene.marks[1].kind, ChartScene::MarkKind::Failed);
    PaintedBitmap bitmap;
    bitmap.paint(scene);

    const PathPixels gap = pixelsBetween(bitmap, scene.marks[0].at, scene.marks[2].at);
    // More than 100 samples keeps the 90 % threshold below meaningful.
    ASSERT_GT(gap.all, 100);
    EXPECT_EQ(gap.lineColoured, 0);
    // Grid lines cross the path here and there; the rest is the chart's background.
    EXPECT_GT(gap.background, gap.all * 9 / 10);
    // The failed check's x sits on the gap, in its own colour.
    const POINT failedAt{static_cast<LONG>(std::lround(scene.marks[1].at.x)),
                         static_cast<LONG>(std::lround(scene.marks[1].at.y))};
    // Read at the mark's rounded centre.
    EXPECT_EQ(bitmap.at(failedAt.x, failedAt.y), colourOf(kFailedMark));
}

TEST(RankChartPainter, RankedChecksAreJoinedByTheSellersLine)
{
    // The same path with the middle check ranked on it: the line covers it, so the gap above is real.
    const ChartScene scene = sceneOf({ranked(2), ranked(4), ranked(6)});
    PaintedBitmap bitmap;
    bitmap.paint(scene);

    const PathPixels joined = pixelsBetween(bitmap, scene.marks[0].at, scene.marks[2].at);
    ASSERT_GT(joined.all, 100);
    // Over 90 % in line colour; the rest allows for grid lines crossing the path and for rounding.
    EXPECT_GT(joined.lineColoured, joined.all * 9 / 10);
}

// A not-in-pages check is drawn on the band as an outlined square and, like a failed one, leaves
// no line between its neighbours.
TEST(RankChartPainter, NotInPagesMarkSitsOnTheBandAndBreaksTheLine)
{
    const ChartScene scene = sceneOf({ranked(1), notInPages(), ranked(1)});
    ASSERT_EQ(scene.marks[1].kind, ChartScene::MarkKind::NotInPages);
    PaintedBitmap bitmap;
    bitmap.paint(scene);

    const ChartPoint band = scene.marks[1].at;
    // The mark is a square outlined in the seller's colour on the band's grey.
    EXPECT_EQ(bitmap.at(static_cast<int>(std::lround(band.x)) - 3, static_cast<int>(std::lround(band.y))),
              colourOf(seriesColour(0)));
    // 3 pixels left of centre must be the square's outline, 12 pixels left already outside it on
    // the band.
    EXPECT_EQ(bitmap.at(static_cast<int>(std::lround(band.x)) - 12, static_cast<int>(std::lround(band.y))),
              colourOf(kNotInPagesBand));
    // No line colour at all between the two ranked marks.
    EXPECT_EQ(pixelsBetween(bitmap, scene.marks[0].at, scene.marks[2].at).lineColoured, 0);
}

// One sparkline case: a trend of standings and the point count of each unbroken run expected from
// it.
struct SparklineCase
{
    const char* id;
    std::vector<SellerStanding> trend;
    std::vector<size_t> runLengths;
};

void PrintTo(const SparklineCase& sparkline, std::ostream* out)
{
    *out << sparkline.id;
}

class SparklineTest : public ::testing::TestWithParam<SparklineCase>
{};

// Every point of every run must lie inside the area, edges included, and the run lengths must
// match.
TEST_P(SparklineTest, BreaksAtChecksThatDidNotRankTheSeller)
{
    const RECT area{10, 20, 110, 40};
    const auto runs = sparklineRuns(GetParam().trend, area);
    std::vector<size_t> lengths;
    for (const auto& run : runs) {
        lengths.push_back(run.size());
        for (const POINT point : run) {
            EXPECT_GE(point.x, area.left);
            EXPECT_LE(point.x, area.right);
            EXPECT_GE(point.y, area.top);
            EXPECT_LE(point.y, area.bottom);
        }
    }
    EXPECT_EQ(lengths, GetParam().runLengths);
}

// A failed check in the middle splits the line into runs of 1 and 2; unranked checks at the ends
// are dropped without empty runs; a trend with no ranked check, or no checks, gives no run.
INSTANTIATE_TEST_SUITE_P(
    Trends, SparklineTest,
    ::testing::Values(SparklineCase{"AllRanked", {ranked(3), ranked(5), ranked(4)}, {3}},
                      SparklineCase{"FailedInTheMiddle", {ranked(3), failed(), ranked(4), ranked(2)}, {1, 2}},
                      SparklineCase{
                          "NotInPagesAtTheEnds", {notInPages(), ranked(3), ranked(5), notInPages()}, {2}},
                      SparklineCase{"NeverRanked", {failed(), notInPages()}, {}},
                      SparklineCase{"Nothing", {}, {}}),
    [](const auto& info) { return std::string(info.param.id); });

// Ranks 9, 1, 5 scale between worst and best: 9 at the bottom (y 20), 1 at the top (y 0), 5
// halfway (y 10); the first point sits at the left edge and the last at the right.
TEST(Sparkline, BestRankAtTheTopWorstAtTheBottom)
{
    const RECT area{0, 0, 100, 20};
    const auto runs = sparklineRuns({ranked(9), ranked(1), ranked(5)}, area);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0][0].y, area.bottom);
    EXPECT_EQ(runs[0][1].y, area.top);
    EXPECT_EQ(runs[0][2].y, area.bottom / 2);
    EXPECT_EQ(runs[0][0].x, area.left);
    EXPECT_EQ(runs[0][2].x, area.right);
}

// One form case: the fields typed and a word the refusal must contain, if refused.
struct FormCase
{
    const char* id;
    TrackedKeywordForm form;
    const wchar_t* refusalMentions; // nullptr: accepted
};

void PrintTo(const FormCase& form, std::ostream* out)
{
    *out << form.id;
}

class KeywordFormTest : public ::testing::TestWithParam<FormCase>
{};

// trackedKeywordOf gives either the keyword or a refusal text; a refusal must contain the word
// that names the field at issue.
TEST_P(KeywordFormTest, RefusesWhatCannotBeKeptAndSaysWhich)
{
    const FormCase& form = GetParam();
    // The base supplies the id and site, which the form does not carry.
    const auto outcome = trackedKeywordOf(form.form, TrackedKeyword{.id = 7, .site = Text("http://site")});
    if (form.refusalMentions == nullptr) {
        // The refusal text is printed only if the form was wrongly refused.
        ASSERT_TRUE(std::holds_alternative<TrackedKeyword>(outcome))
            << utf8OfWide(std::get<std::wstring>(outcome));
        return;
    }
    ASSERT_TRUE(std::holds_alternative<std::wstring>(outcome));
    EXPECT_NE(std::get<std::wstring>(outcome).find(form.refusalMentions), std::wstring::npos)
        << utf8OfWide(std::get<std::wstring>(outcome));
}

// Fields in order: keyword, sellers, interval, time of day. Whitespace-only fields count as empty,
// sellers made only of separators count as none, an emoji has no GBK form, 5m is too short, and 7h
// with a set time is refused, while 1d and 12h with a time are accepted.
INSTANTIATE_TEST_SUITE_P(
    Forms, KeywordFormTest,
    ::testing::Values(FormCase{"Accepted", {L"茶叶", L"茶叶旗舰店", L"1d", L""}, nullptr},
                      FormCase{"EmptyKeyword", {L"  ", L"茶叶旗舰店", L"1d", L""}, L"关键词"},
                      FormCase{"NoSeller", {L"茶叶", L" \r\n , ", L"1d", L""}, L"卖家"},
                      FormCase{"KeywordWithoutGbk", {L"茶\U0001F375", L"茶叶旗舰店", L"1d", L""}, L"GBK"},
                      FormCase{"SellerWithoutGbk", {L"茶叶", L"店\U0001F375", L"1d", L""}, L"GBK"},
                      FormCase{"UnreadableInterval", {L"茶叶", L"茶叶旗舰店", L"daily", L""}, L"间隔"},
                      FormCase{"IntervalTooShort", {L"茶叶", L"茶叶旗舰店", L"5m", L""}, L"间隔"},
                      FormCase{"UnreadableTime", {L"茶叶", L"茶叶旗舰店", L"1d", L"25:00"}, L"时间"},
                      FormCase{"ImpossibleSchedule", {L"茶叶", L"茶叶旗舰店", L"7h", L"09:00"}, L"整除"}),
    [](const auto& info) { return std::string(info.param.id); });

// Sellers split on line breaks, ASCII commas and full-width commas, are trimmed, drop blanks and
// keep their order; " 9:30 " reads as minute 570 of the day.
TEST(KeywordForm, ReadsSellersInOrderFromLinesAndCommas)
{
    const auto outcome =
        trackedKeywordOf({L" 茶叶 ", L"我的店\r\n甲店，乙店, 丙店\r\n\r\n", L"12h", L" 9:30 "},
                         TrackedKeyword{.id = 7, .site = Text("http://site")});
    ASSERT_TRUE(std::holds_alternative<TrackedKeyword>(outcome));
    const TrackedKeyword& tracked = std::get<TrackedKeyword>(outcome);
    EXPECT_EQ(tracked.id, 7);
    EXPECT_EQ(tracked.site, Text("http://site"));
    EXPECT_EQ(decodeGbk(tracked.keyword), L"茶叶");
    ASSERT_EQ(tracked.sellers.size(), 4u);
    EXPECT_EQ(decodeGbk(tracked.sellers[0]), L"我的店");
    EXPECT_EQ(decodeGbk(tracked.sellers[3]), L"丙店");
    // 12h reads as 43,200 seconds.
    EXPECT_EQ(tracked.everySeconds, 12 * 3600);
    EXPECT_EQ(tracked.atMinute, 9 * 60 + 30);
}

// formOf and trackedKeywordOf must round-trip: seven days and 08:00 come back as 604,800 seconds
// and minute 480.
TEST(KeywordForm, EditingFormReadsBackToTheSameKeyword)
{
    const TrackedKeyword tracked{.id = 3,
                                 .keyword = Text("\xB2\xE8\xD2\xB6"),
                                 .site = Text("http://site"),
                                 .sellers = {Text("\xB2\xE8"), Text("\xD2\xB6")},
                                 .everySeconds = 7 * 86400,
                                 .atMinute = 8 * 60};
    const auto outcome =
        trackedKeywordOf(formOf(tracked), TrackedKeyword{.id = 3, .site = Text("http://site")});
    ASSERT_TRUE(std::holds_alternative<TrackedKeyword>(outcome));
    const TrackedKeyword& read = std::get<TrackedKeyword>(outcome);
    EXPECT_EQ(read.keyword, tracked.keyword);
    EXPECT_EQ(read.sellers, tracked.sellers);
    EXPECT_EQ(read.everySeconds, tracked.everySeconds);
    EXPECT_EQ(read.atMinute, tracked.atMinute);
}

} // namespace
} // namespace torvash
