// SPDX-License-Identifier: MIT
#include "track/CheckFigures.h"

#include <map>
#include <string>

namespace torvash {

namespace {

// A best rank makes the seller Ranked, with its page and position copied. Without one, the seller
// is NotInPages when the check ended complete and Failed otherwise.
SellerStanding standingOf(const CheckRecord& check, const SellerFigures& figures)
{
    // coveredPages starts at the check's last page, which holds for a complete check.
    SellerStanding standing{
        .seller = figures.seller, .listings = figures.listings, .coveredPages = check.lastPage};
    if (figures.bestRank) {
        standing.standing = Standing::Ranked;
        standing.rank = *figures.bestRank;
        standing.page = figures.bestPage;
        standing.position = figures.bestPosition;
    } else {
        standing.standing = isComplete(check.ending) ? Standing::NotInPages : Standing::Failed;
    }
    if (!isComplete(check.ending)) {
        // The pages covered are those that loaded before the failure, 1 to the one before it.
        standing.coveredPages = check.pagesLoaded;
    }
    return standing;
}

} // namespace

// Walks the checks in the given order, remembering for each keyword and site the standings from
// its last complete check. A Ranked seller in a complete check that was absent there, or not
// Ranked, becomes new. Otherwise its change is the old rank minus the new one: 7 before and 4 now
// gives +3.
std::vector<CheckStanding> standingsOf(std::span<const CheckRecord> checks)
{
    std::vector<CheckStanding> standings;
    standings.reserve(checks.size());
    // Each seller's standing in the last complete check of each keyword and site.
    std::map<std::pair<std::string, std::string>, std::map<std::string, SellerStanding>> lastComplete;
    for (const CheckRecord& check : checks) {
        CheckStanding current{check, {}};
        auto& before = lastComplete[{std::string(check.keyword.bytes()), std::string(check.site.bytes())}];
        for (const SellerFigures& figures : check.sellers) {
            SellerStanding standing = standingOf(check, figures);
            if (isComplete(check.ending) && standing.standing == Standing::Ranked) {
                const auto previous = before.find(std::string(figures.seller.bytes()));
                if (previous == before.end() || previous->second.standing != Standing::Ranked)
                    standing.isNew = true;
                else
                    standing.change = previous->second.rank - standing.rank;
            }
            current.sellers.push_back(std::move(standing));
        }
        // Only complete checks replace what is remembered, so a failed check between two complete
        // ones drops out of the comparison. insert_or_assign keeps the standings of sellers this
        // check did not list.
        if (isComplete(check.ending)) {
            for (const SellerStanding& standing : current.sellers)
                before.insert_or_assign(std::string(standing.seller.bytes()), standing);
        }
        standings.push_back(std::move(current));
    }
    return standings;
}

// Takes the lowest rank number among the seller's Ranked standings, counting incomplete checks
// too. The strict less-than keeps the earlier check on a tie, so `at` is when that rank was first
// reached if the standings are oldest first.
std::optional<BestRank> bestRankOf(std::span<const CheckStanding> standings, TextView seller)
{
    std::optional<BestRank> best;
    for (const CheckStanding& check : standings) {
        for (const SellerStanding& standing : check.sellers) {
            if (standing.seller == seller && standing.standing == Standing::Ranked &&
                (!best || standing.rank < best->rank))
                best = BestRank{standing.rank, check.check.startedAt};
        }
    }
    return best;
}

} // namespace torvash
