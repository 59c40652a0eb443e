// SPDX-License-Identifier: MIT
#include "chart/RankChart.h"

#include "track/TimeText.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace torvash {

namespace {

// Room for the labels around the plot, and for the strip of failed checks above it and the band below.
constexpr double kLeftMargin = 44;
constexpr double kRightMargin = 12;
constexpr double kTopMargin = 22;
constexpr double kBottomMargin = 44;
constexpr double kBandGap = 14;
// Half the side of each mark's square hit area, so every hit area is 10 by 10 pixels.
constexpr double kHitRadius = 5;
/** The least room between two checks for each ranked one to have its dot. */
constexpr double kDotSpacing = 6;
constexpr int32_t kMostRankTicks = 6;
constexpr int32_t kMostTimeTicks = 7;

// Seconds in an hour and in a day.
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;

/** Local times from the first multiple of `step` (in local seconds) at or after `from`. */
std::vector<UnixSeconds> evenTicks(UnixSeconds from, UnixSeconds to, int64_t offset, int64_t step)
{
    std::vector<UnixSeconds> ticks;
    // The start is the ceiling of `from`'s local time to a multiple of `step`. Each tick is turned
    // back into UTC by subtracting `offset`. For example, from 3700, offset 0 and step 3600 give
    // floorDivide(7299, 3600) = 2, so the first tick is 7200. floorDivide keeps this right for
    // times before 1970.
    for (int64_t local = floorDivide(from + offset + step - 1, step) * step; local - offset <= to;
         local += step)
        ticks.push_back(local - offset);
    return ticks;
}

/** The first days of every `months`th month (counted from January) between `from` and `to`. */
std::vector<UnixSeconds> monthTicks(UnixSeconds from, UnixSeconds to, int64_t offset, int64_t months)
{
    std::vector<UnixSeconds> ticks;
    const CivilDate start = civilDateOf(floorDivide(from + offset, kDay));
    // Months are counted as year * 12 + month - 1 and rounded up to a multiple of `months`. For
    // example, 2021-05 is 24256; with months 3 it rounds to 24258, which is 2021 month 7.
    int64_t index = start.year * 12 + (start.month - 1);
    index = floorDivide(index + months - 1, months) * months;
    for (;; index += months) {
        const int64_t year = floorDivide(index, 12);
        const int64_t month = index - year * 12 + 1;
        const UnixSeconds at = daysFromCivil(year, month, 1) * kDay - offset;
        if (at > to)
            break;
        // The first day of the start month can fall before `from` when no rounding happened, so
        // that tick is dropped.
        if (at >= from)
            ticks.push_back(at);
    }
    return ticks;
}

std::string tipOf(const ChartSeries& series, const ChartSeries::Check& check, int64_t offset,
                  const Utf8Conversion& text)
{
    // The tip's first line is the check's time and the seller's name converted from GBK.
    std::string tip = shortTime(check.at, offset) + "  " + text.utf8OfGbk(series.seller) + "\n";
    const SellerStanding& standing = check.standing;
    switch (standing.standing) {
    case Standing::Ranked:
        return tip + "\xE7\xAC\xAC " + std::to_string(standing.page) + " \xE9\xA1\xB5 \xE7\xAC\xAC " +
               std::to_string(standing.position) + " \xE4\xB8\xAA, \xE6\x8E\x92\xE5\x90\x8D " +
               std::to_string(standing.rank); // 第 P 页 第 N 个, 排名 R
    case Standing::NotInPages:
        return tip + "\xE6\x9C\xAA\xE4\xB8\x8A\xE6\xA6\x9C 1-" + std::to_string(standing.coveredPages) +
               " \xE9\xA1\xB5"; // 未上榜 1-N 页
    case Standing::Failed:
        // A Failed standing, or any value the switch does not name, gets the failure text.
        break;
    }
    return tip + "\xE5\xA4\xB1\xE8\xB4\xA5"; // 失败
}

} // namespace

std::vector<int32_t> rankTickValues(int32_t lowest, int32_t most)
{
    // Ranks below 1 count as 1, and a chart whose lowest rank is 1 gets the single tick 1.
    lowest = std::max(lowest, 1);
    if (lowest == 1)
        return {1};
    // Steps are tried from the smallest up: 1, 2, 5, 10, 20, 50 and so on. The first step whose
    // tick count fits in `most` wins. For example, lowest 37 and most 6: step 1 gives 38 ticks,
    // step 2 gives 20 and step 5 gives 9, but step 10 gives 5. The result is {1, 10, 20, 30, 40}.
    for (int64_t power = 1;; power *= 10) {
        for (const int64_t factor : {1, 2, 5}) {
            const int64_t step = factor * power;
            const int64_t end = (lowest + step - 1) / step * step;
            // 1, then step, 2 step ... up to the end at or past the lowest rank.
            if (end / step + 1 > most)
                continue;
            std::vector<int32_t> ticks{1};
            for (int64_t value = step; value <= end; value += step) {
                // With step 1 the first value is 1 itself, which is skipped so that 1 is not
                // listed twice.
                if (value > 1)
                    ticks.push_back(static_cast<int32_t>(value));
            }
            return ticks;
        }
    }
}

std::vector<UnixSeconds> timeTickValues(UnixSeconds from, UnixSeconds to, int64_t localOffset, int32_t most)
{
    // An empty or reversed range has the one tick `from`.
    if (to <= from)
        return {from};
    constexpr std::array<int64_t, 7> kSpans = {kHour, 3 * kHour, 6 * kHour, 12 * kHour,
                                               kDay,  2 * kDay,  7 * kDay};
    for (const int64_t step : kSpans) {
        std::vector<UnixSeconds> ticks = evenTicks(from, to, localOffset, step);
        if (static_cast<int32_t>(ticks.size()) <= most) {
            // Multiples of seven days from the epoch would fall on Thursdays. Rounding four days
            // earlier and adding the four days back puts each tick on a local Monday.
            if (step == 7 * kDay) {
                // Weeks start on Mondays: 1970-01-05 was one.
                ticks = evenTicks(from - 4 * kDay, to - 4 * kDay, localOffset, step);
                for (UnixSeconds& tick : ticks)
                    tick += 4 * kDay;
            }
            return ticks;
        }
    }
    // From 12 months on, the ticks are first days of January only, at one, two, five or ten years
    // apart. A range too long for any of them gets just its two ends.
    for (const int64_t months : {1, 3, 6, 12, 24, 60, 120}) {
        std::vector<UnixSeconds> ticks = monthTicks(from, to, localOffset, months);
        if (static_cast<int32_t>(ticks.size()) <= most)
            return ticks;
    }
    return {from, to};
}

int64_t ChartScene::hitAt(ChartPoint point) const
{
    // The search runs from the back, so the area added last, which is drawn on top, wins where
    // areas overlap. The result is an index into `hitAreas`.
    for (size_t i = hitAreas.size(); i-- > 0;) {
        if (hitAreas[i].area.contains(point))
            return static_cast<int64_t>(i);
    }
    return -1;
}

ChartScene layOutRankChart(const ChartInput& input, const Utf8Conversion& text)
{
    ChartScene scene;
    // Margins wider than the surface leave a plot of zero width or height rather than a negative
    // one.
    scene.plot = {kLeftMargin, kTopMargin, std::max(0.0, input.width - kLeftMargin - kRightMargin),
                  std::max(0.0, input.height - kTopMargin - kBottomMargin)};
    // The failed strip sits half a gap above the plot, and the not-in-pages band one gap below its
    // bottom.
    scene.failedY = scene.plot.top - kBandGap / 2;
    scene.bandY = scene.plot.top + scene.plot.height + kBandGap;

    // The lowest rank is taken over every ranked check, including those outside the shown time
    // range.
    int32_t lowest = 1;
    for (const ChartSeries& series : input.series) {
        for (const ChartSeries::Check& check : series.checks) {
            if (check.standing.standing == Standing::Ranked)
                lowest = std::max(lowest, check.standing.rank);
        }
    }
    const std::vector<int32_t> ranks = rankTickValues(lowest, kMostRankTicks);
    scene.lowestRank = ranks.back();
    // Rank 1 is at the plot's top and `lowestRank` at its bottom. For example, lowestRank 40 and
    // height 390 put rank 20 at top + 390 * 19 / 39 = top + 190.
    const auto yOfRank = [&](int32_t rank) {
        if (scene.lowestRank <= 1)
            return scene.plot.top;
        return scene.plot.top + scene.plot.height * (rank - 1) / (scene.lowestRank - 1);
    };
    // `span` is at least 1 so the division never is by zero. A range with no length is drawn in
    // the middle instead.
    const double span = static_cast<double>(std::max<UnixSeconds>(input.to - input.from, 1));
    const auto xOfTime = [&](UnixSeconds at) {
        if (input.to <= input.from)
            return scene.plot.left + scene.plot.width / 2; // one moment: in the middle
        return scene.plot.left + scene.plot.width * static_cast<double>(at - input.from) / span;
    };

    for (const int32_t rank : ranks)
        scene.rankTicks.push_back({yOfRank(rank), std::to_string(rank)});
    const std::vector<UnixSeconds> times =
        timeTickValues(input.from, input.to, input.localOffset, kMostTimeTicks);
    // When the ticks are under a day apart, each label keeps shortTime's text from its sixth
    // character on. Otherwise it keeps only the first ten characters.
    const bool withHours = times.size() > 1 && times[1] - times[0] < kDay;
    for (const UnixSeconds at : times) {
        const std::string when = shortTime(at, input.localOffset);
        scene.timeTicks.push_back({xOfTime(at), withHours ? when.substr(5) : when.substr(0, 10)});
    }

    // Only checks inside the range count toward the spacing. For example, width 300 and 51 checks
    // give 300 / 50 = 6 pixels, so dots are drawn; 52 checks give about 5.9, so they are not.
    size_t mostChecks = 0;
    for (const ChartSeries& series : input.series) {
        mostChecks = std::max<size_t>(
            mostChecks, static_cast<size_t>(std::count_if(
                            series.checks.begin(), series.checks.end(), [&](const ChartSeries::Check& check) {
                                return check.at >= input.from && check.at <= input.to;
                            })));
    }
    scene.dotsOnLines =
        mostChecks < 2 || scene.plot.width / static_cast<double>(mostChecks - 1) >= kDotSpacing;

    for (size_t s = 0; s < input.series.size(); ++s) {
        const ChartSeries& series = input.series[s];
        ChartScene::Line line{s, {}};
        // A series becomes one line per run of consecutive ranked checks. endLine keeps only
        // non-empty runs and starts the next run for the same series.
        const auto endLine = [&] {
            if (!line.points.empty())
                scene.lines.push_back(std::move(line));
            line = ChartScene::Line{s, {}};
        };
        for (size_t c = 0; c < series.checks.size(); ++c) {
            const ChartSeries::Check& check = series.checks[c];
            if (check.at < input.from || check.at > input.to)
                continue;
            // `c` indexes the series' full check list, skipped checks included, so a mark leads
            // back to its check.
            ChartScene::Mark mark{s, c, ChartScene::MarkKind::Ranked, {xOfTime(check.at), 0}};
            switch (check.standing.standing) {
            case Standing::Ranked:
                mark.at.y = yOfRank(check.standing.rank);
                line.points.push_back(mark.at);
                break;
            case Standing::NotInPages:
                mark.kind = ChartScene::MarkKind::NotInPages;
                mark.at.y = scene.bandY;
                endLine();
                break;
            case Standing::Failed:
                mark.kind = ChartScene::MarkKind::Failed;
                mark.at.y = scene.failedY;
                endLine();
                break;
            }
            // `marks.size()` is read before the push, so it is the index of the mark pushed next.
            scene.hitAreas.push_back(
                {{mark.at.x - kHitRadius, mark.at.y - kHitRadius, 2 * kHitRadius, 2 * kHitRadius},
                 scene.marks.size(),
                 tipOf(series, check, input.localOffset, text)});
            scene.marks.push_back(mark);
        }
        // This keeps the series' last run of ranked checks.
        endLine();
    }
    return scene;
}

} // namespace torvash
