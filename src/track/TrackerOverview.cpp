// SPDX-License-Identifier: MIT
#include "track/TrackerOverview.h"

#include <algorithm>
#include <limits>

namespace torvash {

namespace {

/**
 * Whether the latest checks hold all that the latest ended check's change is computed from: it is not
 * complete (it has no change), or a complete check comes before it among them, or they are all there are.
 */
bool changeIsWithin(std::span<const CheckRecord> latest, size_t asked)
{
    if (latest.size() < asked)
        return true;
    auto check = std::find_if(latest.rbegin(), latest.rend(),
                              [](const CheckRecord& c) { return c.ending != CheckEnding::Running; });
    if (check == latest.rend() || !isComplete(check->ending))
        return true;
    return std::any_of(std::next(check), latest.rend(),
                       [](const CheckRecord& c) { return isComplete(c.ending); });
}

} // namespace

TrackedSummary summarizeTracked(const TrackedKeyword& tracked, std::span<const CheckStanding> standings,
                                std::optional<UnixSeconds> lastScheduledStart, const LocalOffset& localOffset)
{
    TrackedSummary summary{.tracked = tracked, .nextDue = nextDue(tracked, lastScheduledStart, localOffset)};
    if (!standings.empty())
        summary.lastCheck = standings.back().check;

    // A check under way says nothing yet of where a seller stands.
    std::vector<const CheckStanding*> ended;
    for (const CheckStanding& check : standings) {
        if (check.check.ending != CheckEnding::Running)
            ended.push_back(&check);
    }
    const size_t recentFrom = ended.size() > kSparklineChecks ? ended.size() - kSparklineChecks : 0;
    for (const Text& seller : tracked.sellers) {
        TrackedSellerSummary line{.seller = seller, .best = bestRankOf(standings, seller)};
        for (size_t i = recentFrom; i < ended.size(); ++i) {
            if (const SellerStanding* standing = ended[i]->standingOf(seller))
                line.recent.push_back(*standing);
        }
        // The latest check that knew the seller: one checked before the seller was added does not.
        for (auto check = ended.rbegin(); check != ended.rend() && !line.latest; ++check) {
            if (const SellerStanding* standing = (*check)->standingOf(seller))
                line.latest = *standing;
        }
        summary.sellers.push_back(std::move(line));
    }
    return summary;
}

TrackedSummary summarizeFromStore(HistoryStore& store, const TrackedKeyword& tracked,
                                  const LocalOffset& localOffset)
{
    // The sparkline's checks, and one more: the one a check under way stands in front of.
    const size_t asked = kSparklineChecks + 1;
    std::vector<CheckRecord> checks =
        store.checks(CheckFilter{.trackedId = tracked.id, .latest = static_cast<int32_t>(asked)});
    if (!changeIsWithin(checks, asked))
        checks = store.checks(CheckFilter{.trackedId = tracked.id});
    TrackedSummary summary =
        summarizeTracked(tracked, standingsOf(checks), store.lastScheduledStart(tracked.id), localOffset);
    const std::vector<SellerBest> bests = store.bestRanks(tracked.id);
    for (TrackedSellerSummary& seller : summary.sellers) {
        const auto best = std::find_if(bests.begin(), bests.end(),
                                       [&seller](const SellerBest& b) { return b.seller == seller.seller; });
        seller.best = best == bests.end() ? std::nullopt : std::optional(BestRank{best->rank, best->at});
    }
    return summary;
}

std::vector<TrackedSummary> summarizeAllTracked(HistoryStore& store, const LocalOffset& localOffset,
                                                const std::stop_token& stop)
{
    std::vector<TrackedSummary> summaries;
    for (const TrackedKeyword& tracked : store.trackedKeywords()) {
        if (stop.stop_requested())
            break;
        summaries.push_back(summarizeFromStore(store, tracked, localOffset));
    }
    return summaries;
}

std::optional<int64_t> claimCheckNow(HistoryStore& store, const TrackedKeyword& tracked, UnixSeconds now)
{
    // Any check started after the last one this call knows of is another run's: it has it under way.
    const std::optional<UnixSeconds> last = store.lastScheduledStart(tracked.id);
    const UnixSeconds startedSince = last ? *last + 1 : std::numeric_limits<UnixSeconds>::min();
    return store.claimTrackedCheck(tracked, startedSince, now);
}

} // namespace torvash
