// SPDX-License-Identifier: MIT
// The tracker's work apart from any toolkit: each keyword's line per seller, the table of its checks,
// and check runs on the session's thread with their events handed to the window's.
#include "ui/TrackerView.h"
#include "store/sqlite/SqliteHistoryStore.h"
#include "support/AsciiConversion.h"
#include "support/TemporaryFolder.h"
#include "track/TimeText.h"
#include "ui/TrackerSession.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace torvash {
namespace {

/** Texts are ASCII here. */
const AsciiConversion kText;

constexpr UnixSeconds kStart = 1797120000; // 2026-12-13 00:00 UTC
constexpr int64_t kDay = 86400;
// A zero offset makes every local time equal UTC, so the expected time texts are kStart plus whole
// days.
const LocalOffset kUtc = [](UnixSeconds) { return int64_t{0}; };
constexpr const char* kShop = "shop";
constexpr const char* kRival = "rival";

// Reads one cell by the column's enum value, so a row's cells must follow TrackerColumn's order.
std::string column(const TrackerRow& row, TrackerColumn which)
{
    return row.cells[static_cast<size_t>(which)];
}

class TrackerViewTest : public ::testing::Test
{
protected:
    // Each call opens the same history file, so a session's own store and m_store see one shared
    // history.
    std::unique_ptr<HistoryStore> openStore() const
    {
        return std::make_unique<SqliteHistoryStore>(
            SqliteStoreSettings{.file = m_folder.path() / "history.sqlite", .text = kText, .processId = 1});
    }

    // The shop is listed first; the rows and chart series treat that first seller as the user's
    // shop.
    int64_t track(const char* keyword = "tea")
    {
        return m_store->addTracked(TrackedKeyword{.keyword = Text(std::string_view(keyword)),
                                                  .site = "http://shop.test",
                                                  .sellers = {kShop, kRival}});
    }

    /**
     * A check of the keyword that ranks the shop `shopRank` (0: not seen) and the rival `rivalRank` on
     * page 1 of 44 listings, and ends as `ending` after that page.
     */
    void check(int64_t trackedId, UnixSeconds at, int32_t shopRank, int32_t rivalRank,
               CheckEnding ending = CheckEnding::ResultsEnd)
    {
        // The check starts at `at` and ends 60 s later; the rows and the table show the start
        // time, which is why the expected times fall on whole hours.
        const int64_t id = m_store->beginCheck(
            CheckStart{"tea", "http://shop.test", {kShop, kRival}, CheckOrigin::Tracker, trackedId, at});
        const auto hits = [](int32_t rank) {
            // A positive rank becomes one listing on page 1 at that rank; zero leaves the seller
            // with no listings, which the views show as not in the pages.
            return rank > 0 ? SellerListings{{{1, "title", "/item", rank}}, 0} : SellerListings{};
        };
        const std::vector<SellerListings> sellers = {hits(shopRank), hits(rivalRank)};
        // A failed page keeps no listings and no count, and the check ends with the same reason
        // text, which the LastCheck cell later shows.
        if (ending == CheckEnding::PageFailed) {
            m_store->keepPage(
                id, PageRecord{1, RowStatus::Failed, "refused", "http://shop.test/s?p=1", 0, 0, {}});
        } else {
            // The page status follows the shop alone: Found when it ranked, Absent otherwise,
            // whatever the rival did.
            m_store->keepPage(id, PageRecord{1,
                                             shopRank > 0 ? RowStatus::Found : RowStatus::Absent,
                                             {},
                                             "http://shop.test/s?p=1",
                                             44,
                                             0,
                                             sellers});
        }
        m_store->endCheck(id, ending, 1, ending == CheckEnding::PageFailed ? "refused" : "", at + 60);
    }

    std::vector<TrackerRow> rows(UnixSeconds now)
    {
        const std::vector<TrackedSummary> summaries = summarizeAllTracked(*m_store, kUtc);
        return trackerRows(summaries, kText, now, kUtc);
    }

    TemporaryFolder m_folder;
    // Declared after m_folder so the folder exists before openStore uses its path, since members
    // initialize in declaration order.
    std::unique_ptr<HistoryStore> m_store = openStore();
};

TEST_F(TrackerViewTest, EachSellerHasALineWithItsLatestRankItsChangeAndItsBestAndAFailedCheckIsNoDrop)
{
    // The shop ranks 5, then 3, then a check fails. Its line shows the failure and keeps Best at 3
    // from the second check. Its next due time is the last check's start plus one day.
    const int64_t id = track();
    check(id, kStart, 5, 0);
    check(id, kStart + kDay, 3, 0);
    check(id, kStart + 2 * kDay, 0, 0, CheckEnding::PageFailed);

    const std::vector<TrackerRow> lines = rows(kStart + 2 * kDay + 120);
    ASSERT_EQ(lines.size(), 2U);
    const TrackerRow& shop = lines[0];
    const TrackerRow& rival = lines[1];
    EXPECT_TRUE(shop.firstOfKeyword && shop.userShop);
    EXPECT_FALSE(rival.firstOfKeyword || rival.userShop);
    EXPECT_EQ(column(shop, TrackerColumn::Keyword), "tea");
    EXPECT_EQ(column(rival, TrackerColumn::Keyword), "") << "the keyword's cells are on its first line only";
    EXPECT_EQ(column(shop, TrackerColumn::Seller), kShop);
    // The latest check failed before it saw the shop: 失败, red, and no change computed from it.
    EXPECT_EQ(column(shop, TrackerColumn::Rank), "\xE5\xA4\xB1\xE8\xB4\xA5");
    EXPECT_TRUE(shop.failed);
    EXPECT_EQ(column(shop, TrackerColumn::Change), "");
    EXPECT_EQ(column(shop, TrackerColumn::Best), "3 (2026-12-14)");
    EXPECT_EQ(column(shop, TrackerColumn::LastCheck),
              "2026-12-15 00:00 \xE7\xAC\xAC 1 \xE9\xA1\xB5\xE5\xA4\xB1\xE8\xB4\xA5\xEF\xBC\x9A"
              "refused");
    EXPECT_EQ(column(shop, TrackerColumn::NextDue), "2026-12-16 00:00");
    ASSERT_EQ(shop.trend.size(), 3U);
    EXPECT_EQ(shop.trend[0].rank, 5);
    EXPECT_EQ(shop.trend[1].rank, 3);
    EXPECT_EQ(shop.trend[2].standing, Standing::Failed);

    // Rebuilds the rows as they stood after the second check. checks() gives the oldest first
    // here, so first(2) holds the ranks 5 and 3, and the change shows as a rise of 2.
    const std::vector<TrackerRow> before = [&] {
        TrackedKeyword tracked = *m_store->tracked(id);
        const std::vector<CheckRecord> checks = m_store->checks(CheckFilter{.trackedId = id});
        const std::vector<CheckStanding> standings = standingsOf(std::span(checks).first(2));
        const std::vector<TrackedSummary> summaries = {
            summarizeTracked(tracked, standings, kStart + kDay, kUtc)};
        return trackerRows(summaries, kText, kStart + kDay + 120, kUtc);
    }();
    EXPECT_EQ(column(before[0], TrackerColumn::Rank), "3");
    EXPECT_EQ(column(before[0], TrackerColumn::Change), "\xE2\x96\xB2"
                                                        "2");
    // The tip holds the page and the position of the shop's listing, 1 and 3.
    EXPECT_EQ(before[0].tip, "\xE7\xAC\xAC 1 \xE9\xA1\xB5 \xE7\xAC\xAC 3 \xE4\xB8\xAA");
    EXPECT_EQ(column(before[1], TrackerColumn::Rank), "\xE6\x9C\xAA\xE4\xB8\x8A\xE6\xA6\x9C") << "未上榜";
    EXPECT_FALSE(before[1].failed);
}

TEST_F(TrackerViewTest, AKeywordNeverCheckedIsDueNowAndItsSparklineHoldsTheLatestChecksOnly)
{
    // fresh is added first, so its two lines come before daily's, and lines[2] is daily's shop
    // line.
    const int64_t fresh = track("fresh");
    const int64_t daily = track("daily");
    // Daily's shop ranks run from 1 to 20, one check a day. The latest check is a drop from 19 to
    // 20, and the best is 1 on the first day.
    for (int day = 0; day < 20; ++day)
        check(daily, kStart + day * kDay, day + 1, 0);

    const std::vector<TrackerRow> lines = rows(kStart + 19 * kDay + 120);
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0].trackedId, fresh);
    EXPECT_EQ(column(lines[0], TrackerColumn::Rank), "\xE2\x80\x94");
    EXPECT_EQ(column(lines[0], TrackerColumn::LastCheck), "\xE2\x80\x94");
    EXPECT_EQ(column(lines[0], TrackerColumn::NextDue), "\xE7\x8E\xB0\xE5\x9C\xA8") << "现在";
    EXPECT_TRUE(lines[0].trend.empty());
    // The trend keeps only the latest kSparklineChecks checks; keeping 14 of 20, the oldest kept
    // is the seventh, ranked 7.
    ASSERT_EQ(lines[2].trend.size(), kSparklineChecks);
    EXPECT_EQ(lines[2].trend.front().rank, 7) << "the oldest of the latest 14 of 20 checks";
    EXPECT_EQ(lines[2].trend.back().rank, 20);
    EXPECT_EQ(column(lines[2], TrackerColumn::Change), "\xE2\x96\xBC"
                                                       "1");
    EXPECT_EQ(column(lines[2], TrackerColumn::Best), "1 (2026-12-13)");
}

TEST_F(TrackerViewTest, AChangeIsComputedFromTheLastCompleteCheckHoweverManyFailedSince)
{
    const int64_t id = track();
    check(id, kStart, 5, 0);
    // Twenty failed checks fall between ranks 5 and 3. The change still compares with the 5. The
    // trend reaches kSparklineChecks only because the failed checks count toward it: 22 checks, of
    // which just 2 are complete.
    for (int day = 1; day <= 20; ++day)
        check(id, kStart + day * kDay, 0, 0, CheckEnding::PageFailed);
    check(id, kStart + 21 * kDay, 3, 0);

    const std::vector<TrackerRow> lines = rows(kStart + 21 * kDay + 120);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(column(lines[0], TrackerColumn::Change), "\xE2\x96\xB2"
                                                       "2")
        << "not 新: it was 5th before";
    // Best takes the day of the latest check, the only one that ranked 3.
    EXPECT_EQ(column(lines[0], TrackerColumn::Best), "3 (2027-01-03)");
    EXPECT_EQ(lines[0].trend.size(), kSparklineChecks);
}

TEST_F(TrackerViewTest, TheChecksTableListsTheNewestFirstWithASellerPerColumnAndFailedChecksMarked)
{
    const int64_t id = track();
    // Ranks 4 and 9, then a failed check, then 2 with the rival absent. The table is newest first,
    // so row 0 is the last check and row 2 the first.
    check(id, kStart, 4, 9);
    check(id, kStart + kDay, 0, 0, CheckEnding::PageFailed);
    check(id, kStart + 2 * kDay, 2, 0);
    const std::vector<CheckRecord> checks = m_store->checks(CheckFilter{.trackedId = id});
    const CheckTable table = checkTable(standingsOf(checks), *m_store->tracked(id), kText, kUtc);

    EXPECT_EQ(table.captions, (std::vector<std::string>{"\xE6\x97\xB6\xE9\x97\xB4", kShop, kRival,
                                                        "\xE7\xBB\x93\xE6\x9E\x9C"}));
    ASSERT_EQ(table.rows.size(), 3U);
    // The shop's latest cell compares 2 with the 4 from before the failed check, giving a rise of
    // 2. The last cell is the check's result.
    EXPECT_EQ(table.rows[0], (std::vector<std::string>{"2026-12-15 00:00",
                                                       "2 \xE2\x96\xB2"
                                                       "2",
                                                       "\xE6\x9C\xAA\xE4\xB8\x8A\xE6\xA6\x9C",
                                                       "\xE5\xAE\x8C\xE6\x88\x90 1-1 \xE9\xA1\xB5"}));
    EXPECT_EQ(table.rows[1][1], "\xE5\xA4\xB1\xE8\xB4\xA5");
    EXPECT_EQ(table.rows[2][2], "9 \xE6\x96\xB0") << "first seen: 新";
    // One flag per row in the same newest-first order; only the failed check's row is set.
    EXPECT_EQ(table.failed, (std::vector<bool>{false, true, false}));
}

TEST_F(TrackerViewTest, TheChartsInputHasASeriesPerSellerOverTheRangeWithTheUserShopFirst)
{
    const int64_t id = track();
    // The shop ranks 3 every day; the rival ranks 5 on even days and is absent on odd ones.
    for (int day = 0; day < 40; ++day)
        check(id, kStart + day * kDay, 3, day % 2 == 0 ? 5 : 0);
    const std::vector<CheckRecord> checks = m_store->checks(CheckFilter{.trackedId = id});
    const UnixSeconds now = kStart + 40 * kDay;
    const ChartInput week =
        chartInputOf(standingsOf(checks), *m_store->tracked(id), ChartRange::Week, now, 600, 300, 0);
    // A week's range starts seven days before now; the All range below starts at the first check
    // instead.
    EXPECT_EQ(week.from, now - 7 * kDay);
    ASSERT_EQ(week.series.size(), 2U);
    EXPECT_TRUE(week.series[0].userShop);
    EXPECT_FALSE(week.series[1].userShop);
    EXPECT_EQ(week.series[1].checks[1].standing.standing, Standing::NotInPages);
    const ChartInput all =
        chartInputOf(standingsOf(checks), *m_store->tracked(id), ChartRange::All, now, 600, 300, 0);
    EXPECT_EQ(all.from, kStart);
    const ChartScene scene = layOutRankChart(week, kText);
    EXPECT_EQ(scene.marks.size(), 14U) << "7 checks in the week for each of the two sellers";
}

/** Events the session posts, run when the test drains them, as a window's thread would. */
class PostedEvents
{
public:
    // Queues the event under the lock and wakes any runUntil waiting for one; the session calls
    // this from its own thread.
    void post(std::function<void()> event)
    {
        const std::lock_guard lock(m_lock);
        m_events.push_back(std::move(event));
        m_posted.notify_all();
    }

    /** Runs events as they come until `done` holds, or 10 s pass; whether it held. */
    bool runUntil(const std::function<bool()>& done)
    {
        // One deadline covers the whole call, not each event, so a run that keeps posting still
        // stops after 10 s.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // done is tested before each wait and after each event, without the lock held, so it sees
        // what the event just did.
        while (!done()) {
            std::unique_lock lock(m_lock);
            // Returns false only when the deadline passes with nothing queued.
            if (!m_posted.wait_until(lock, deadline, [this] { return !m_events.empty(); }))
                return false;
            std::function<void()> event = std::move(m_events.front());
            m_events.pop_front();
            // The lock is released before the event runs, so the event, or the session's thread,
            // can post more without blocking on it.
            lock.unlock();
            event();
        }
        return true;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_events;
};

class TrackerSessionTest : public TrackerViewTest
{
protected:
    TrackerSetup setup(TrackedCheckRunner runner)
    {
        // The session gets its own store on the fixture's file. The clock is fixed at kStart, so
        // due times do not depend on the real time.
        return TrackerSetup{.openHistory = [this] { return openStore(); },
                            .runCheck = std::move(runner),
                            .siteRoot = "http://shop.test",
                            .text = kText,
                            .localOffset = kUtc,
                            .clock = [] { return kStart; }};
    }

    PostedEvents m_posted;
    // Stands in for the window's post: events land in m_posted and run only when a test drains it.
    std::function<void(std::function<void()>)> m_post = [this](std::function<void()> event) {
        m_posted.post(std::move(event));
    };
};

TEST_F(TrackerSessionTest, ACheckRunsOnItsOwnThreadAndItsPagesAndEndComeOnTheWindowsThread)
{
    // The runner reports pages 1 and 2, ends the check in the store itself, then returns its
    // ending.
    TrackerSession session(setup([](HistoryStore& store, const TrackedKeyword&, int64_t checkId,
                                    const CheckProgress& progress, const std::stop_token&) {
                               progress(1);
                               progress(2);
                               store.endCheck(checkId, CheckEnding::ResultsEnd, 2, "", kStart + 5);
                               return TrackedCheckResult{.ending = CheckEnding::ResultsEnd};
                           }),
                           m_post);
    ASSERT_EQ(session.open(), std::nullopt);
    EXPECT_TRUE(session.summaries().empty());
    // The keyword is added without a site; the session fills it in from siteRoot.
    const int64_t id = session.add(TrackedKeyword{.keyword = "tea", .sellers = {kShop}});
    ASSERT_EQ(session.summaries().size(), 1U);
    EXPECT_EQ(session.summaries()[0].tracked.site, Text("http://shop.test")) << "the window's site";

    std::vector<int32_t> pages;
    std::optional<CheckEnding> ended;
    bool runEnded = false;
    // The page and end events are posted, not called, so nothing is recorded until runUntil drains
    // them.
    ASSERT_TRUE(session.startChecks(
        {id}, CheckRunEvents{
                  .page = [&](int64_t, int32_t page) { pages.push_back(page); },
                  .checkEnded =
                      [&](int64_t checked, CheckEnding ending, const std::optional<std::string>& notKept) {
                          EXPECT_EQ(checked, id);
                          EXPECT_EQ(notKept, std::nullopt);
                          ended = ending;
                      },
                  .runEnded = [&] { runEnded = true; }}));
    EXPECT_TRUE(session.isChecking());
    EXPECT_FALSE(session.startChecks({id}, {})) << "one run at a time";
    ASSERT_TRUE(m_posted.runUntil([&] { return runEnded; }));
    EXPECT_FALSE(session.isChecking());
    EXPECT_EQ(pages, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(ended, CheckEnding::ResultsEnd);
    // The ended check is read back from the history, with the tracker as its origin.
    ASSERT_EQ(session.standings(id).size(), 1U);
    EXPECT_EQ(session.standings(id)[0].check.origin, CheckOrigin::Tracker);
}

TEST_F(TrackerSessionTest, ClosingStopsARunAndWaitsForIt)
{
    std::atomic<bool> sawStop = false;
    // started lets the test wait until the runner is inside its wait, so the session is closed
    // while a run is under way.
    std::atomic<bool> started = false;
    {
        TrackerSession session(setup([&](HistoryStore&, const TrackedKeyword&, int64_t, const CheckProgress&,
                                         const std::stop_token& stop) {
                                   started = true;
                                   std::mutex lock;
                                   std::condition_variable_any stopped;
                                   std::unique_lock held(lock);
                                   // The predicate never holds, so the wait ends only when the
                                   // session requests a stop through the token.
                                   stopped.wait(held, stop, [] { return false; });
                                   sawStop = stop.stop_requested();
                                   return TrackedCheckResult{.ending = CheckEnding::Stopped};
                               }),
                               m_post);
        ASSERT_EQ(session.open(), std::nullopt);
        const int64_t id = session.add(TrackedKeyword{.keyword = "tea", .sellers = {kShop}});
        ASSERT_TRUE(session.startChecks({id}, {}));
        while (!started)
            std::this_thread::yield();
    }
    // The session was destroyed at the block's end, and sawStop is read after that. So it holds
    // only if the runner got the stop request and returned before the destruction finished.
    EXPECT_TRUE(sawStop);
}

TEST_F(TrackerSessionTest, AKeywordAnotherRunHasUnderWayIsNotCheckedTwice)
{
    const int64_t id = track();
    // Another live process has its check under way.
    m_store->claimTrackedCheck(*m_store->tracked(id), kStart - kDay, kStart);
    // ran stays false when the session skips the claimed keyword instead of calling the runner.
    bool ran = false;
    TrackerSession session(setup([&](HistoryStore&, const TrackedKeyword&, int64_t, const CheckProgress&,
                                     const std::stop_token&) {
                               ran = true;
                               return TrackedCheckResult{};
                           }),
                           m_post);
    ASSERT_EQ(session.open(), std::nullopt);
    std::optional<CheckEnding> ended;
    bool runEnded = false;
    ASSERT_TRUE(session.startChecks(
        {id}, CheckRunEvents{.page = {},
                             .checkEnded = [&](int64_t, CheckEnding ending,
                                               const std::optional<std::string>&) { ended = ending; },
                             .runEnded = [&] { runEnded = true; }}));
    ASSERT_TRUE(m_posted.runUntil([&] { return runEnded; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(ended, CheckEnding::Running) << "told that another run has it";
}

TEST_F(TrackerSessionTest, AHistoryThatCannotBeOpenedSaysWhyAndKeepsNothingOpen)
{
    // No runner is needed here, because openHistory throws StoreError before any check could run.
    TrackerSetup broken = setup({});
    broken.openHistory = []() -> std::unique_ptr<HistoryStore> {
        throw StoreError("the file is not a history");
    };
    TrackerSession session(std::move(broken), m_post);
    // open turns the failure into its message instead of throwing; a good open returns nullopt.
    EXPECT_EQ(session.open(), "the file is not a history");
    EXPECT_FALSE(session.isOpen());
    // Without an open history, add throws StoreError.
    EXPECT_THROW(session.add(TrackedKeyword{.keyword = "tea", .sellers = {kShop}}), StoreError);
}

TEST_F(TrackerSessionTest, TheExportIsTheHistorysCsvWithItsByteOrderMark)
{
    // The fixture's store writes the history that the session's export then reads from the same
    // file.
    const int64_t id = track();
    check(id, kStart, 4, 0);
    TrackerSession session(setup({}), m_post);
    ASSERT_EQ(session.open(), std::nullopt);
    const std::string csv = session.exportCsv();
    ASSERT_GE(csv.size(), 3U);
    // The first three bytes are the UTF-8 byte order mark; keywords are quoted and lines end in
    // CRLF.
    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(csv.find("\"tea\""), std::string::npos);
    EXPECT_NE(csv.find("\r\n"), std::string::npos);
}

} // namespace
} // namespace torvash
