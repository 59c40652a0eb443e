// SPDX-License-Identifier: MIT
#pragma once

#include "chart/RankChart.h"
#include "text/Utf8Conversion.h"
#include "track/TrackerOverview.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

/*
 * The tracker window as both builds draw it: its title, buttons, the list of tracked keywords and the
 * table of a keyword's checks as rows of texts, the chart's ranges and colours, and the messages of its
 * empty, loading and error states. Unlike the main window's description, its texts are UTF-8: most of
 * them are figures and times made here, with the keywords and sellers converted from GBK on the way.
 */

namespace torvash {

inline constexpr const char* kTrackerTitle =
    "Torvash \xE6\x8E\x92\xE5\x90\x8D\xE8\xBF\xBD\xE8\xB8\xAA"; // 排名追踪
/** The size the window first opens at, before it remembers one. */
inline constexpr int kTrackerWidth = 980;
inline constexpr int kTrackerHeight = 680;

/** The buttons, in their order along the window's top; on Windows also their control identifiers. */
enum class TrackerButton : int
{
    Add = 201,
    Edit,
    Remove,
    CheckNow,
    ExportCsv,
};
struct TrackerButtonLayout
{
    TrackerButton id;
    const char* objectName; // by which the window's tests find it
    const char* caption;
};
inline constexpr std::array kTrackerButtons = {
    TrackerButtonLayout{TrackerButton::Add, "addButton", "\xE6\xB7\xBB\xE5\x8A\xA0\xE2\x80\xA6"}, // 添加…
    TrackerButtonLayout{TrackerButton::Edit, "editButton", "\xE7\xBC\x96\xE8\xBE\x91\xE2\x80\xA6"}, // 编辑…
    TrackerButtonLayout{TrackerButton::Remove, "removeButton", "\xE5\x88\xA0\xE9\x99\xA4"},         // 删除
    TrackerButtonLayout{TrackerButton::CheckNow, "checkNowButton",
                        "\xE7\xAB\x8B\xE5\x8D\xB3\xE6\xA3\x80\xE6\x9F\xA5"}, // 立即检查
    TrackerButtonLayout{TrackerButton::ExportCsv, "exportButton",
                        "\xE5\xAF\xBC\xE5\x87\xBA CSV\xE2\x80\xA6"}, // 导出 CSV…
};

/** The list's columns. */
enum class TrackerColumn
{
    Keyword,
    Seller,
    Rank,
    Change,
    Best,
    Trend,
    LastCheck,
    NextDue,
};
struct TrackerColumnLayout
{
    const char* caption;
    int width; // pixels at 96 DPI
};
inline constexpr std::array kTrackerColumns = {
    TrackerColumnLayout{"\xE5\x85\xB3\xE9\x94\xAE\xE8\xAF\x8D", 150},             // 关键词
    TrackerColumnLayout{"\xE5\x8D\x96\xE5\xAE\xB6", 120},                         // 卖家
    TrackerColumnLayout{"\xE6\x8E\x92\xE5\x90\x8D", 70},                          // 排名
    TrackerColumnLayout{"\xE5\x8F\x98\xE5\x8C\x96", 55},                          // 变化
    TrackerColumnLayout{"\xE6\x9C\x80\xE4\xBD\xB3", 130},                         // 最佳
    TrackerColumnLayout{"\xE8\xB5\xB0\xE5\x8A\xBF", 110},                         // 走势
    TrackerColumnLayout{"\xE4\xB8\x8A\xE6\xAC\xA1\xE6\xA3\x80\xE6\x9F\xA5", 190}, // 上次检查
    TrackerColumnLayout{"\xE4\xB8\x8B\xE6\xAC\xA1", 120},                         // 下次
};
inline constexpr size_t kTrackerColumnCount = kTrackerColumns.size();

/**
 * A line of the list: one per seller of each tracked keyword, the keyword's own cells (keyword, last
 * check, next due) on its first seller's line only. Selecting any line of a keyword selects the keyword.
 */
struct TrackerRow
{
    int64_t trackedId = 0;
    bool firstOfKeyword = false;
    bool userShop = false; // the keyword's first seller
    std::array<std::string, kTrackerColumnCount> cells{};
    std::string tip{};                   // the rank's page and position, or why there is none
    std::vector<SellerStanding> trend{}; // the sparkline's checks, oldest first
    bool failed = false;                 // the latest check failed for this seller: drawn in red
};

std::vector<TrackerRow> trackerRows(std::span<const TrackedSummary> summaries, const Utf8Conversion& text,
                                    UnixSeconds now, const LocalOffset& localOffset = machineLocalOffset);

/** A seller's standing as the window says it: its rank, 未上榜 (not in the pages covered) or 失败. */
std::string windowStandingText(const SellerStanding& standing);
/** How a check ended, in a few words: 完成, 失败：reason, 已停止… */
std::string windowEndingText(const CheckRecord& check, const Utf8Conversion& text);

/** The table below the chart: one line per check, newest first; a column per seller between the
 *  time and the pages covered. */
struct CheckTable
{
    std::vector<std::string> captions;
    std::vector<std::vector<std::string>> rows;
    std::vector<bool> failed; // per row: the check failed, drawn in red
};
/** The table's time column and each seller's, in pixels at 96 DPI; the result takes the rest. */
inline constexpr int kCheckTimeColumnWidth = 130;
inline constexpr int kCheckSellerColumnWidth = 110;
CheckTable checkTable(std::span<const CheckStanding> standings, const TrackedKeyword& tracked,
                      const Utf8Conversion& text, const LocalOffset& localOffset = machineLocalOffset);

/** The chart's ranges, in the order of their buttons. */
enum class ChartRange
{
    Week,
    Month,
    Quarter,
    All,
};
struct ChartRangeLayout
{
    ChartRange range;
    const char* caption;
    int64_t days; // 0: all checks
};
inline constexpr std::array kChartRanges = {
    ChartRangeLayout{ChartRange::Week, "7 \xE5\xA4\xA9", 7},          // 7 天
    ChartRangeLayout{ChartRange::Month, "30 \xE5\xA4\xA9", 30},       // 30 天
    ChartRangeLayout{ChartRange::Quarter, "90 \xE5\xA4\xA9", 90},     // 90 天
    ChartRangeLayout{ChartRange::All, "\xE5\x85\xA8\xE9\x83\xA8", 0}, // 全部
};

/** The chart's input for a keyword's checks over `range`, ending at `now`, on a surface of that size. */
ChartInput chartInputOf(std::span<const CheckStanding> standings, const TrackedKeyword& tracked,
                        ChartRange range, UnixSeconds now, double width, double height, int64_t localOffset);

/** The chart's colours: the user's shop stands out, competitors are lighter, each its own hue. */
struct ChartColour
{
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};
inline constexpr ChartColour kUserShopLine{0x1F, 0x5F, 0xBF};
inline constexpr std::array kCompetitorLines = {ChartColour{0xE0, 0x8A, 0x3C}, ChartColour{0x4C, 0xA8, 0x6E},
                                                ChartColour{0xA0, 0x6C, 0xC8}, ChartColour{0x8C, 0x8C, 0x8C}};
inline constexpr ChartColour kFailedMark{0xC0, 0x20, 0x20};
inline constexpr ChartColour kNotInPagesBand{0xF0, 0xF0, 0xF0};
inline constexpr ChartColour kGridLine{0xE4, 0xE4, 0xE4};
inline constexpr ChartColour kAxisText{0x50, 0x50, 0x50};
inline constexpr ChartColour kFailedLineText{0xB0, 0x1C, 0x1C}; // as the main window's failed rows
ChartColour seriesColour(size_t series);
inline constexpr double kUserShopLineWidth = 2.5;
inline constexpr double kCompetitorLineWidth = 1.0;

/** The messages of the window's states and of what it does. */
inline constexpr const char* kNoTrackedKeywords =
    "\xE8\xBF\x98\xE6\xB2\xA1\xE6\x9C\x89\xE8\xBF\xBD\xE8\xB8\xAA\xE7\x9A\x84\xE5\x85\xB3\xE9\x94\xAE\xE8\xAF"
    "\x8D"
    "\xE3\x80\x82\xE7\x82\xB9\xE2\x80\x9C\xE6\xB7\xBB\xE5\x8A\xA0\xE2\x80\xA6\xE2\x80\x9D\xE5\x8A\xA0\xE5\x85"
    "\xA5"
    "\xE4\xB8\x80\xE4\xB8\xAA\xE5\x85\xB3\xE9\x94\xAE\xE8\xAF\x8D\xE5\x92\x8C\xE4\xBD\xA0\xE7\x9A\x84\xE5\xBA"
    "\x97"
    "\xE9\x93\xBA\xE3\x80\x82"; // 还没有追踪的关键词。点“添加…”加入一个关键词和你的店铺。
inline constexpr const char* kLoadingHistory =
    "\xE6\xAD\xA3\xE5\x9C\xA8\xE8\xAF\xBB\xE5\x8F\x96\xE5\x8E\x86\xE5\x8F\xB2\xE8\xAE\xB0\xE5\xBD\x95\xE2\x80"
    "\xA6"; // 正在读取历史记录…
/** Followed by the store's reason (English) and what to do. */
inline constexpr const char* kStoreNotOpened =
    "\xE6\x97\xA0\xE6\xB3\x95\xE6\x89\x93\xE5\xBC\x80\xE5\x8E\x86\xE5\x8F\xB2\xE8\xAE\xB0\xE5\xBD\x95\xEF\xBC"
    "\x9A"; // 无法打开历史记录：
inline constexpr const char* kStoreNotOpenedHelp =
    "\xE8\xAF\xB7\xE6\xA3\x80\xE6\x9F\xA5\xE6\x96\x87\xE4\xBB\xB6\xE5\x92\x8C\xE6\x96\x87\xE4\xBB\xB6\xE5\xA4"
    "\xB9"
    "\xE7\x9A\x84\xE6\x9D\x83\xE9\x99\x90\xE5\x92\x8C\xE5\x89\xA9\xE4\xBD\x99\xE7\xA9\xBA\xE9\x97\xB4\xEF\xBC"
    "\x8C"
    "\xE7\x84\xB6\xE5\x90\x8E\xE9\x87\x8D\xE6\x96\xB0\xE6\x89\x93\xE5\xBC\x80\xE7\xAA\x97\xE5\x8F\xA3\xE3\x80"
    "\x82"; // 请检查文件和文件夹的权限和剩余空间，然后重新打开窗口。
inline constexpr const char* kSelectKeyword =
    "\xE9\x80\x89\xE4\xB8\x80\xE4\xB8\xAA\xE5\x85\xB3\xE9\x94\xAE\xE8\xAF\x8D\xE7\x9C\x8B\xE5\xAE\x83\xE7\x9A"
    "\x84"
    "\xE6\x8E\x92\xE5\x90\x8D\xE8\xB5\xB0\xE5\x8A\xBF\xE3\x80\x82"; // 选一个关键词看它的排名走势。
inline constexpr const char* kNoChecksYet =
    "\xE8\xBF\x98\xE6\xB2\xA1\xE6\x9C\x89\xE6\xA3\x80\xE6\x9F\xA5\xE8\xBF\x87\xE3\x80\x82\xE7"
    "\x82\xB9\xE2\x80\x9C"
    "\xE7\xAB\x8B\xE5\x8D\xB3\xE6\xA3\x80\xE6\x9F\xA5\xE2\x80\x9D\xE5\xBC\x80\xE5\xA7\x8B\xE3"
    "\x80\x82"; // 还没有检查过。点“立即检查”开始。
inline constexpr const char* kAskRemove =
    "\xE5\x88\xA0\xE9\x99\xA4\xE8\xBF\xBD\xE8\xB8\xAA\xE7\x9A\x84\xE5\x85\xB3"
    "\xE9\x94\xAE\xE8\xAF\x8D\xE2\x80\x9C%1\xE2\x80\x9D\xEF\xBC\x9F"
    "\xE5\xAE\x83\xE7\x9A\x84\xE6\xA3\x80\xE6\x9F\xA5\xE8\xAE\xB0\xE5\xBD\x95"
    "\xE4\xBC\x9A\xE4\xBF\x9D\xE7\x95\x99\xE3\x80\x82"; // 删除追踪的关键词“%1”？它的检查记录会保留。
/** A check in progress, in the list: 检查中：第 N 页 */
std::string checkingText(int32_t page);
/** Why a check or an edit was not kept, for the window's status line. */
std::string notKeptText(std::string_view why);

} // namespace torvash
