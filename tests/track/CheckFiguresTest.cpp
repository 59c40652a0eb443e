// SPDX-License-Identifier: MIT
#include "track/CheckFigures.h"

#include <gtest/gtest.h>

namespace torvash {
namespace {

/** A check of "tea" with the shop's best rank, or none for a check that did not see it. */
CheckRecord check(UnixSeconds at, CheckEnding ending, std::optional<int32_t> shopRank, int32_t pages = 100,
                  std::optional<int32_t> rivalRank = std::nullopt)
{
    CheckRecord made{.keyword = "tea", .site = "http://shop.test", .startedAt = at, .ending = ending};
    made.lastPage = pages;
    made.pagesLoaded = isComplete(ending) ? pages : pages - 1;
    made.pagesFailed = ending == CheckEnding::PageFailed ? 1 : 0;
    made.sellers = {SellerFigures{"shop", shopRank, 1, 1, shopRank ? 1 : 0},
                    SellerFigures{"rival", rivalRank, 1, 1, rivalRank ? 1 : 0}};
    return made;
}

std::string shown(const SellerStanding& standing)
{
    std::string text;
    switch (standing.standing) {
    case Standing::Ranked:
        text = std::to_string(standing.rank);
        break;
    case Standing::NotInPages:
        text = "not in 1-" + std::to_string(standing.coveredPages);
        break;
    case Standing::Failed:
        text = "failed";
        break;
    }
    if (standing.isNew)
        text += " new";
    if (standing.change)
        text += " " + std::to_string(*standing.change);
    return text;
}

TEST(CheckFigures, AFailedCheckIsNeverNotFoundNorADropAndChangesSkipItToTheLastCompleteCheck)
{
    const std::vector<CheckRecord> checks = {
        check(100, CheckEnding::AllPages, 20),
        check(200, CheckEnding::PageFailed, std::nullopt, 6), // failed before it saw the shop
        check(300, CheckEnding::AllPages, 17),                // 3 up from 20, not from the failed check
        check(400, CheckEnding::Interrupted, 5, 3),           // seen, but not a complete check: no change
        check(500, CheckEnding::ResultsEnd, std::nullopt, 7), // complete, results end at 7: not in 1-7
        check(600, CheckEnding::AllPages, 25),                // back after not being seen: new
        check(700, CheckEnding::OverBudget, std::nullopt, 40),
        check(800, CheckEnding::AllPages, 30), // 5 down from 25
    };
    const std::vector<CheckStanding> standings = standingsOf(checks);
    std::vector<std::string> shop;
    for (const CheckStanding& standing : standings)
        shop.push_back(shown(standing.sellers[0]));
    EXPECT_EQ(shop, (std::vector<std::string>{"20 new", "failed", "17 3", "5", "not in 1-7", "25 new",
                                              "failed", "30 -5"}));
    // The rival, never seen: not in the pages of complete checks, failed in the others.
    EXPECT_EQ(shown(standings[0].sellers[1]), "not in 1-100");
    EXPECT_EQ(shown(standings[1].sellers[1]), "failed");

    const std::optional<BestRank> best = bestRankOf(standings, "shop");
    ASSERT_TRUE(best);
    EXPECT_EQ(best->rank, 5);
    EXPECT_EQ(best->at, 400);
    EXPECT_FALSE(bestRankOf(standings, "rival"));
}

TEST(CheckFigures, EachKeywordAndSiteIsComparedWithItsOwnChecksOnly)
{
    std::vector<CheckRecord> checks = {check(100, CheckEnding::AllPages, 10),
                                       check(200, CheckEnding::AllPages, 4),
                                       check(300, CheckEnding::AllPages, 8)};
    checks[1].keyword = "green tea";
    const std::vector<CheckStanding> standings = standingsOf(checks);
    EXPECT_EQ(shown(standings[1].sellers[0]), "4 new");
    EXPECT_EQ(shown(standings[2].sellers[0]), "8 2");
}

} // namespace
} // namespace torvash
