// SPDX-License-Identifier: MIT
#pragma once

#include "store/HistoryStore.h"
#include "text/Utf8Conversion.h"
#include "track/CheckFigures.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace torvash {

/** A place on the chart's surface, in pixels from its top left corner. */
struct ChartPoint
{
    double x = 0;
    double y = 0;

    friend bool operator==(const ChartPoint&, const ChartPoint&) = default;
};

struct ChartRect
{
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    [[nodiscard]] bool contains(ChartPoint point) const
    {
        return point.x >= left && point.x <= left + width && point.y >= top && point.y <= top + height;
    }
};

/** A labelled place on an axis: x for time, y for rank. */
struct ChartTick
{
    double at = 0;
    std::string label; // UTF-8
};

/** One seller's checks over time, oldest first. */
struct ChartSeries
{
    Text seller;
    bool userShop = false; // drawn to stand out; competitors lighter
    struct Check
    {
        UnixSeconds at = 0;
        SellerStanding standing;
    };
    std::vector<Check> checks;
};

struct ChartInput
{
    std::vector<ChartSeries> series;
    UnixSeconds from = 0; // the range shown
    UnixSeconds to = 0;
    double width = 0; // the surface's size in pixels
    double height = 0;
    int64_t localOffset = 0; // for the time ticks' round dates
};

/**
 * The chart as data, for a painter to draw: time across, rank down with 1 at the top, one polyline per
 * seller broken wherever a check failed or did not see the seller, a mark at each check (a failed
 * check a mark on the gap, "not in the pages covered" a mark on a band below the last rank), ticks at
 * round ranks and round local dates, and a hit area with its tip per mark.
 */
struct ChartScene
{
    enum class MarkKind
    {
        Ranked,
        NotInPages,
        Failed,
    };
    struct Mark
    {
        size_t series = 0;
        size_t check = 0;
        MarkKind kind = MarkKind::Ranked;
        ChartPoint at;
    };
    struct Line
    {
        size_t series = 0;
        std::vector<ChartPoint> points;
    };
    struct HitArea
    {
        ChartRect area;
        size_t mark = 0;
        std::string tip; // UTF-8: time, page, position and rank, or why there is none
    };

    ChartRect plot;         // where lines go; the axes' labels are outside it
    double bandY = 0;       // the band of "not in the pages covered", below the plot's last rank
    double failedY = 0;     // where a failed check's mark sits: on the gap, at the plot's top
    int32_t lowestRank = 1; // the rank at the plot's bottom
    /** Whether the checks are far enough apart for a dot at each ranked one; closer, the line alone
     *  shows them (failed and not-in-pages marks are drawn either way). */
    bool dotsOnLines = true;
    std::vector<ChartTick> timeTicks;
    std::vector<ChartTick> rankTicks;
    std::vector<Line> lines;
    std::vector<Mark> marks;
    std::vector<HitArea> hitAreas;

    /** The hit area under `point`, the last drawn first; nothing there: -1. */
    [[nodiscard]] int64_t hitAt(ChartPoint point) const;
};

/** Lays the chart out; the sellers' texts go through `text` for the tips. */
ChartScene layOutRankChart(const ChartInput& input, const Utf8Conversion& text);

/** "Nice" rank ticks from 1 to at least `lowest`: 1 and multiples of 1, 2 or 5 times a power of ten, at
 *  most `most` of them; the last is the rank at the axis's end. */
std::vector<int32_t> rankTickValues(int32_t lowest, int32_t most);

/** Round local times between `from` and `to` (hours, days, weeks, first days of months or of years),
 *  at most `most` of them, as UTC seconds. */
std::vector<UnixSeconds> timeTickValues(UnixSeconds from, UnixSeconds to, int64_t localOffset, int32_t most);

} // namespace torvash
