// SPDX-License-Identifier: MIT
#include "ui/TrackerView.h"

#include "track/HistoryReport.h"
#include "track/TimeText.h"

#include <algorithm>

namespace torvash {

namespace {

// Also shown for a rank never checked and for a seller missing from a check's table row.
constexpr const char* kNotChecked = "\xE2\x80\x94";      // —
constexpr const char* kNow = "\xE7\x8E\xB0\xE5\x9C\xA8"; // 现在

// With no best, this gives the dash. Otherwise it gives the rank followed by the first 10 bytes of
// shortTime's text in parentheses; for example, rank 3 gives "3 (", those bytes, then ")".
std::string bestText(const std::optional<BestRank>& best, const LocalOffset& localOffset)
{
    if (!best)
        return kNotChecked;
    return std::to_string(best->rank) + " (" + shortTime(best->at, localOffset(best->at)).substr(0, 10) + ")";
}

std::string rankTip(const SellerStanding& standing)
{
    // Failed, and any value not listed, falls out of the switch to the final return.
    switch (standing.standing) {
    case Standing::Ranked:
        return "\xE7\xAC\xAC " + std::to_string(standing.page) + " \xE9\xA1\xB5 \xE7\xAC\xAC " +
               std::to_string(standing.position) + " \xE4\xB8\xAA"; // 第 P 页 第 N 个
    case Standing::NotInPages:
        return "\xE4\xB8\x8D\xE5\x9C\xA8\xE7\xAC\xAC 1-" + std::to_string(standing.coveredPages) +
               " \xE9\xA1\xB5"; // 不在第 1-N 页
    case Standing::Failed:
        break;
    }
    return "\xE6\xA3\x80\xE6\x9F\xA5\xE6\x9C\xAA\xE5\xAE\x8C\xE6\x88\x90\xEF\xBC\x8C\xE6\x8E\x92\xE5\x90\x8D"
           "\xE4\xB8\x8D\xE6\x98\x8E"; // 检查未完成，排名不明
}

} // namespace

std::string windowStandingText(const SellerStanding& standing)
{
    // Ranked shows the bare rank number. Failed, as in rankTip, reaches the return after the
    // switch.
    switch (standing.standing) {
    case Standing::Ranked:
        return std::to_string(standing.rank);
    case Standing::NotInPages:
        return "\xE6\x9C\xAA\xE4\xB8\x8A\xE6\xA6\x9C"; // 未上榜
    case Standing::Failed:
        break;
    }
    return "\xE5\xA4\xB1\xE8\xB4\xA5"; // 失败
}

std::string windowEndingText(const CheckRecord& check, const Utf8Conversion& text)
{
    // AllPages and ResultsEnd share one text over pages 1 to lastPage. OverBudget, and any value
    // not listed, reaches the return below.
    switch (check.ending) {
    case CheckEnding::Running:
        return "\xE6\xA3\x80\xE6\x9F\xA5\xE4\xB8\xAD"; // 检查中
    case CheckEnding::AllPages:
    case CheckEnding::ResultsEnd:
        return "\xE5\xAE\x8C\xE6\x88\x90 1-" + std::to_string(check.lastPage) +
               " \xE9\xA1\xB5"; // 完成 1-N 页
    case CheckEnding::PageFailed:
        // The reason is kept as GBK and converted here. The separator and reason are added only
        // when the reason is non-empty.
        return "\xE7\xAC\xAC " + std::to_string(check.lastPage) + " \xE9\xA1\xB5\xE5\xA4\xB1\xE8\xB4\xA5" +
               (check.reason.empty() ? ""
                                     : "\xEF\xBC\x9A" + text.utf8OfGbk(check.reason)); // 第 N 页失败：reason
    case CheckEnding::Stopped:
        return "\xE5\xB7\xB2\xE5\x81\x9C\xE6\xAD\xA2"; // 已停止
    case CheckEnding::Interrupted:
        return "\xE4\xB8\xAD\xE6\x96\xAD"; // 中断
    case CheckEnding::OverBudget:
        break;
    }
    return "\xE8\xB6\x85\xE8\xBF\x87\xE6\x97\xB6\xE9\x99\x90"; // 超过时限
}

std::vector<TrackerRow> trackerRows(std::span<const TrackedSummary> summaries, const Utf8Conversion& text,
                                    UnixSeconds now, const LocalOffset& localOffset)
{
    std::vector<TrackerRow> rows;
    for (const TrackedSummary& summary : summaries) {
        // A keyword with no sellers yields no line at all, so it never appears in the list.
        for (size_t s = 0; s < summary.sellers.size(); ++s) {
            const TrackedSellerSummary& seller = summary.sellers[s];
            TrackerRow row{.trackedId = summary.tracked.id, .firstOfKeyword = s == 0, .userShop = s == 0};
            // Cells are indexed by the enumerator's value, so TrackerColumn's order must match
            // kTrackerColumns.
            auto cell = [&row](TrackerColumn column) -> std::string& {
                return row.cells[static_cast<size_t>(column)];
            };
            cell(TrackerColumn::Seller) = text.utf8OfGbk(seller.seller);
            // Without a latest standing, Change and tip stay empty and the row is not marked
            // failed.
            if (seller.latest) {
                cell(TrackerColumn::Rank) = windowStandingText(*seller.latest);
                cell(TrackerColumn::Change) = changeText(*seller.latest);
                row.tip = rankTip(*seller.latest);
                row.failed = seller.latest->standing == Standing::Failed;
            } else {
                cell(TrackerColumn::Rank) = kNotChecked;
            }
            cell(TrackerColumn::Best) = bestText(seller.best, localOffset);
            // The Trend cell is left empty, since the sparkline draws from trend instead.
            row.trend = seller.recent;
            if (row.firstOfKeyword) {
                cell(TrackerColumn::Keyword) = text.utf8OfGbk(summary.tracked.keyword);
                if (const auto& last = summary.lastCheck) {
                    cell(TrackerColumn::LastCheck) =
                        shortTime(last->startedAt, localOffset(last->startedAt)) + " " +
                        windowEndingText(*last, text);
                } else {
                    cell(TrackerColumn::LastCheck) = kNotChecked;
                }
                // A keyword due at or before now, for example with nextDue equal to now, shows
                // kNow instead of a time.
                cell(TrackerColumn::NextDue) =
                    summary.nextDue <= now ? kNow : shortTime(summary.nextDue, localOffset(summary.nextDue));
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

CheckTable checkTable(std::span<const CheckStanding> standings, const TrackedKeyword& tracked,
                      const Utf8Conversion& text, const LocalOffset& localOffset)
{
    CheckTable table;
    table.captions.emplace_back("\xE6\x97\xB6\xE9\x97\xB4"); // 时间
    for (const Text& seller : tracked.sellers)
        table.captions.push_back(text.utf8OfGbk(seller));
    table.captions.emplace_back("\xE7\xBB\x93\xE6\x9E\x9C"); // 结果
    // Standings arrive oldest first, so walking back from the end puts the newest check on top.
    // The test i-- > 0 stops at zero and runs no iterations for an empty span.
    for (size_t i = standings.size(); i-- > 0;) {
        const CheckStanding& check = standings[i];
        std::vector<std::string> row{shortTime(check.check.startedAt, localOffset(check.check.startedAt))};
        for (const Text& seller : tracked.sellers) {
            const SellerStanding* standing = check.standingOf(seller);
            if (standing == nullptr) {
                row.emplace_back(kNotChecked);
                continue;
            }
            std::string cell = windowStandingText(*standing);
            // A change is appended unless it is empty or "=", so an unchanged rank shows alone.
            if (const std::string change = changeText(*standing); !change.empty() && change != "=")
                cell += " " + change;
            row.push_back(std::move(cell));
        }
        row.push_back(windowEndingText(check.check, text));
        table.rows.push_back(std::move(row));
        // failed stays parallel to rows. A check still running is not marked as failed even though
        // it is not complete.
        table.failed.push_back(!isComplete(check.check.ending) && check.check.ending != CheckEnding::Running);
    }
    return table;
}

ChartInput chartInputOf(std::span<const CheckStanding> standings, const TrackedKeyword& tracked,
                        ChartRange range, UnixSeconds now, double width, double height, int64_t localOffset)
{
    ChartInput input{
        .series = {}, .from = 0, .to = now, .width = width, .height = height, .localOffset = localOffset};
    const auto layout = std::find_if(kChartRanges.begin(), kChartRanges.end(),
                                     [range](const ChartRangeLayout& r) { return r.range == range; });
    // A fixed range reaches back that many whole days; for example, Week gives now - 7 *
    // kDaySeconds. All starts at the oldest check, or one day back when there are none.
    if (layout->days > 0)
        input.from = now - layout->days * kDaySeconds;
    else
        input.from = standings.empty() ? now - kDaySeconds : standings.front().check.startedAt;
    for (size_t s = 0; s < tracked.sellers.size(); ++s) {
        ChartSeries series{.seller = tracked.sellers[s], .userShop = s == 0, .checks = {}};
        for (const CheckStanding& check : standings) {
            if (check.check.ending == CheckEnding::Running)
                continue; // not yet a point
            // A seller absent from a check gets no point for it, so its line skips that check.
            if (const SellerStanding* standing = check.standingOf(tracked.sellers[s]))
                series.checks.push_back({check.check.startedAt, *standing});
        }
        input.series.push_back(std::move(series));
    }
    return input;
}

ChartColour seriesColour(size_t series)
{
    // Series 0 is the user's shop, and the rest cycle through the competitor colours. For example,
    // series 5 gives (5 - 1) % 4 = 0, the first competitor colour.
    return series == 0 ? kUserShopLine : kCompetitorLines[(series - 1) % kCompetitorLines.size()];
}

std::string checkingText(int32_t page)
{
    return "\xE6\xA3\x80\xE6\x9F\xA5\xE4\xB8\xAD\xEF\xBC\x9A\xE7\xAC\xAC " + std::to_string(page) +
           " \xE9\xA1\xB5"; // 检查中：第 N 页
}

std::string notKeptText(std::string_view why)
{
    // why is appended as given, with no GBK conversion.
    return "\xE6\x9C\xAA\xE8\x83\xBD\xE4\xBF\x9D\xE5\xAD\x98\xE5\x88\xB0\xE5\x8E\x86\xE5\x8F\xB2\xE8\xAE\xB0"
           "\xE5\xBD\x95\xEF\xBC\x9A" +
           std::string(why); // 未能保存到历史记录：why
}

} // namespace torvash
