// SPDX-License-Identifier: MIT
#include "chart/RankChart.h"

#include "support/AsciiConversion.h"
#include "track/TimeText.h"

#include <gtest/gtest.h>

namespace torvash {
namespace {

/** Texts are ASCII here. */
const AsciiConversion kText;

// Seconds in a day; daily() spaces its checks this far apart.
constexpr int64_t kDay = 86400;
// The local offset, in seconds, used for tips and time ticks. Eight hours after kStart's midnight
// gives the 08:00 in the tip tested below.
constexpr int64_t kBeijing = 8 * 3600;
constexpr UnixSeconds kStart = 1797120000; // 2026-12-13 00:00 UTC

/** A check of a seller: a rank, 0 for not in the pages covered, -1 for failed. */
ChartSeries::Check at(UnixSeconds when, int32_t rank)
{
    // Only ranked checks get a rank, page and position; the other two kinds keep the seller and
    // the pages covered.
    SellerStanding standing{.seller = "shop", .coveredPages = 100};
    if (rank > 0) {
        standing.standing = Standing::Ranked;
        standing.rank = rank;
        // Pages of 44 results. Rank 47 gives page 46 / 44 + 1 = 2 and position 46 % 44 + 1 = 3, as
        // the tip below expects.
        standing.page = (rank - 1) / 44 + 1;
        standing.position = (rank - 1) % 44 + 1;
    } else {
        // A rank of 0 means the seller was not in the pages covered. Any negative rank means the
        // check failed.
        standing.standing = rank == 0 ? Standing::NotInPages : Standing::Failed;
    }
    return {when, standing};
}

// Builds one seller, "shop", with one check a day from kStart in the order given. The chart's
// range runs from the first check's time to the last's.
ChartInput daily(std::vector<int32_t> ranks)
{
    ChartSeries series{"shop", true, {}};
    for (size_t i = 0; i < ranks.size(); ++i)
        series.checks.push_back(at(kStart + static_cast<int64_t>(i) * kDay, ranks[i]));
    return {{series}, kStart, kStart + static_cast<int64_t>(ranks.size() - 1) * kDay, 640, 300, kBeijing};
}

// Gives one kind per mark, in the scene's mark order, so a whole sequence can be compared at once.
std::vector<ChartScene::MarkKind> kindsOf(const ChartScene& scene)
{
    std::vector<ChartScene::MarkKind> kinds;
    for (const ChartScene::Mark& mark : scene.marks)
        kinds.push_back(mark.kind);
    return kinds;
}

TEST(RankChart, AFailedCheckOrOneThatDidNotSeeTheSellerBreaksItsLineAndHasAMarkOfItsOwn)
{
    using Kind = ChartScene::MarkKind;
    // The failure at index 1 and the unseen check at index 4 split the ranked checks into [5], [7,
    // 8] and [3].
    const ChartScene scene = layOutRankChart(daily({5, -1, 7, 8, 0, 3}), kText);

    // That gives three pieces of line, with 1, 2 and 1 points.
    ASSERT_EQ(scene.lines.size(), 3U);
    EXPECT_EQ(scene.lines[0].points.size(), 1U);
    EXPECT_EQ(scene.lines[1].points.size(), 2U);
    EXPECT_EQ(scene.lines[2].points.size(), 1U);
    EXPECT_EQ(kindsOf(scene), (std::vector<Kind>{Kind::Ranked, Kind::Failed, Kind::Ranked, Kind::Ranked,
                                                 Kind::NotInPages, Kind::Ranked}));
    EXPECT_LT(scene.marks[1].at.y, scene.plot.top) << "a failed check is no rank: above the plot";
    EXPECT_GT(scene.marks[4].at.y, scene.plot.top + scene.plot.height) << "on the band below the last rank";
    EXPECT_EQ(scene.marks[4].at.y, scene.bandY);
    // Rank 1 at the top: a better rank is higher up.
    EXPECT_LT(scene.marks[5].at.y, scene.marks[0].at.y);
    EXPECT_LT(scene.marks[0].at.y, scene.marks[2].at.y);
    EXPECT_EQ(scene.rankTicks.front().label, "1");
    EXPECT_EQ(scene.rankTicks.front().at, scene.plot.top);
    EXPECT_EQ(scene.rankTicks.back().at, scene.plot.top + scene.plot.height);
    // 8 is the worst rank among the checks, so the rank axis must reach at least that far.
    EXPECT_GE(scene.lowestRank, 8);
}

TEST(RankChart, RankedChecksHaveDotsOnlyWhileTheyAreFarEnoughApartToTellThemApart)
{
    // 584 pixels of plot: 60 checks are almost 10 apart, 120 under 5.
    for (const auto& [checks, dots] : {std::pair{1U, true}, std::pair{60U, true}, std::pair{120U, false}}) {
        // Gives `checks` copies of rank 3. Only how close together they sit changes between cases.
        const ChartScene scene = layOutRankChart(daily(std::vector<int32_t>(checks, 3)), kText);
        EXPECT_EQ(scene.dotsOnLines, dots) << checks << " checks";
        EXPECT_EQ(scene.marks.size(), checks) << "every check keeps its mark and its tip";
    }
}

TEST(RankChart, EachMarkHasAHitAreaWhoseTipTellsTimePagePositionAndRankOrWhy)
{
    const ChartScene scene = layOutRankChart(daily({47, -1, 0}), kText);
    ASSERT_EQ(scene.hitAreas.size(), 3U);
    // The first mark's own point must fall in the first hit area. A point such as (0, 0), where no
    // mark is, gives -1.
    const int64_t hit = scene.hitAt(scene.marks[0].at);
    ASSERT_EQ(hit, 0);
    EXPECT_EQ(scene.hitAreas[0].tip,
              "2026-12-13 08:00  shop\n\xE7\xAC\xAC 2 \xE9\xA1\xB5 \xE7\xAC\xAC 3 \xE4\xB8\xAA, "
              "\xE6\x8E\x92\xE5\x90\x8D 47"); // 第 2 页 第 3 个, 排名 47
    EXPECT_NE(scene.hitAreas[1].tip.find("\xE5\xA4\xB1\xE8\xB4\xA5"), std::string::npos); // 失败
    EXPECT_NE(scene.hitAreas[2].tip.find("\xE6\x9C\xAA\xE4\xB8\x8A\xE6\xA6\x9C 1-100"),
              std::string::npos); // 未上榜
    EXPECT_EQ(scene.hitAt({0, 0}), -1);
}

TEST(RankChart, RankTicksAreRoundAndReachTheLowestRank)
{
    struct Case
    {
        int32_t lowest;
        std::vector<int32_t> ticks;
    };
    // Each expected list starts at 1, and the rest are multiples of a round step. The last reaches
    // the lowest rank or goes past it: 37 ends at 40, and 4400 at 5000.
    const Case cases[] = {
        {1, {1}},
        {2, {1, 2}},
        {7, {1, 2, 4, 6, 8}},
        {37, {1, 10, 20, 30, 40}},
        {100, {1, 20, 40, 60, 80, 100}},
        {4400, {1, 1000, 2000, 3000, 4000, 5000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rankTickValues(c.lowest, 6), c.ticks) << c.lowest;
}

TEST(RankChart, TimeTicksFallOnRoundLocalDatesAcrossMonthAndYearEnds)
{
    const auto local = [](UnixSeconds at) { return isoTime(at, kBeijing); };
    struct Case
    {
        const char* name;
        const char* from;
        const char* to;
        std::vector<std::string> ticks;
    };
    const Case cases[] = {
        {"a week, daily",
         "2026-12-28T00:00:00+08:00",
         "2027-01-02T12:00:00+08:00",
         {"2026-12-28T00:00:00+08:00", "2026-12-29T00:00:00+08:00", "2026-12-30T00:00:00+08:00",
          "2026-12-31T00:00:00+08:00", "2027-01-01T00:00:00+08:00", "2027-01-02T00:00:00+08:00"}},
        {"ninety days, months",
         "2026-11-20T10:00:00+08:00",
         "2027-02-15T10:00:00+08:00",
         {"2026-12-01T00:00:00+08:00", "2027-01-01T00:00:00+08:00", "2027-02-01T00:00:00+08:00"}},
        {"thirty days, weeks from Monday",
         "2026-12-01T00:00:00+08:00",
         "2026-12-31T00:00:00+08:00",
         {"2026-12-07T00:00:00+08:00", "2026-12-14T00:00:00+08:00", "2026-12-21T00:00:00+08:00",
          "2026-12-28T00:00:00+08:00"}},
        {"a day, hours",
         "2026-12-31T20:00:00+08:00",
         "2027-01-01T10:00:00+08:00",
         {"2026-12-31T21:00:00+08:00", "2027-01-01T00:00:00+08:00", "2027-01-01T03:00:00+08:00",
          "2027-01-01T06:00:00+08:00", "2027-01-01T09:00:00+08:00"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> ticks;
        for (const UnixSeconds tick : timeTickValues(*parseTime(c.from, 0), *parseTime(c.to, 0), kBeijing, 7))
            ticks.push_back(local(tick));
        EXPECT_EQ(ticks, c.ticks) << c.name;
    }
}

TEST(RankChart, OneCheckAThousandChecksAllFailedAndASellerNeverSeenAllLayOut)
{
    {
        const ChartScene one = layOutRankChart(daily({12}), kText);
        ASSERT_EQ(one.marks.size(), 1U);
        // With a single check, from equals to, so the mark sits in the middle of the plot's width.
        EXPECT_EQ(one.marks[0].at.x, one.plot.left + one.plot.width / 2);
        EXPECT_EQ(one.lines.size(), 1U);
    }
    {
        ChartInput input = daily(std::vector<int32_t>(1000, 0));
        // Checks come hourly here instead of daily. Indexes 0, 97, …, 970 fail, which is 11
        // failures. The rest have ranks from 1 to 400.
        for (int32_t i = 0; i < 1000; ++i)
            input.series[0].checks[static_cast<size_t>(i)] =
                at(kStart + i * 3600, i % 97 == 0 ? -1 : i % 400 + 1);
        input.to = kStart + 999 * 3600;
        // Adds four copies of the first seller, giving five sellers with 1000 marks each.
        for (int s = 1; s < 5; ++s)
            input.series.push_back(input.series[0]);
        const ChartScene scene = layOutRankChart(input, kText);
        EXPECT_EQ(scene.marks.size(), 5000U);
        for (const ChartScene::Line& line : scene.lines) {
            for (const ChartPoint& point : line.points)
                EXPECT_TRUE(scene.plot.contains(point));
        }
        EXPECT_LE(scene.timeTicks.size(), 7U);
        // The failure at index 0 leaves no piece before it. Each of the 11 failures is then
        // followed by one piece, so each seller has 11 pieces.
        EXPECT_EQ(scene.lines.size(), 5U * 11U)
            << "eleven failures, the first at the start: eleven pieces of line a seller";
    }
    {
        // With no ranked check there is no line to draw, but each check still gets a mark, and
        // there is a single rank tick.
        const ChartScene failed = layOutRankChart(daily({-1, -1, -1}), kText);
        EXPECT_TRUE(failed.lines.empty());
        EXPECT_EQ(failed.marks.size(), 3U);
        EXPECT_EQ(failed.rankTicks.size(), 1U);
    }
    {
        // Checks that never saw the seller draw no line; each one only gets its own mark.
        const ChartScene never = layOutRankChart(daily({0, 0}), kText);
        EXPECT_TRUE(never.lines.empty());
        for (const ChartScene::Mark& mark : never.marks)
            EXPECT_EQ(mark.kind, ChartScene::MarkKind::NotInPages);
    }
}

} // namespace
} // namespace torvash
