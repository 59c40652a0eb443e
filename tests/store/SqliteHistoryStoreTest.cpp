// SPDX-License-Identifier: MIT
#include "store/sqlite/SqliteHistoryStore.h"

#include "store/HistoryRecorder.h"
#include "support/TemporaryFolder.h"
#ifdef _WIN32
#include "console/windows/WindowsConsole.h"
#else
#include "text/iconv/IconvText.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <tuple>

namespace torvash {
namespace {

namespace fs = std::filesystem;

// Every check here searches for this keyword; its bytes are outside ASCII, so each trip through
// the store passes through the conversion in kText, and the first test finds it stored in the file
// as different, UTF-8 bytes.
const Text kTea = "\xB2\xE8\xD2\xB6";                          // 茶叶
const Text kShop = "\xB2\xE8\xD2\xB6\xC6\xEC\xBD\xA2\xB5\xEA"; // 茶叶旗舰店
const Text kRival = "rival";
// The title mixes a quote, a comma and a line break with non-ASCII bytes, so a quoting slip or a
// wrong conversion would show when the first test reads it back byte for byte.
const Text kTitle = "\xC2\xCC\xB2\xE8, \"500g\"\n\xD0\xC2\xB2\xE8"; // 绿茶, "500g" 新茶 with a line break
const Text kRefused = "\xB5\xD8\xD6\xB7\xCE\xDE\xD0\xA7";           // 地址无效

#ifdef _WIN32
// Code page 936, as the Windows programs convert.
const WindowsConsoleText kText;
#else
// The conversion handed to every store through settings(): the console's on Windows, the iconv one
// elsewhere.
const IconvUtf8Conversion kText;
#endif

// Reads the whole file in binary mode, so no line endings are translated and the refusal test can
// compare the bytes before and after a failed open.
std::string contentsOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/** A plain connection to the file, as another program has it. */
struct RawDatabase
{
    // Talks to sqlite3 directly, bypassing the store; a failed open is recorded as a test failure
    // without stopping the test.
    explicit RawDatabase(const fs::path& file)
    {
        EXPECT_EQ(sqlite3_open(file.string().c_str(), &database), SQLITE_OK);
    }
    ~RawDatabase() { sqlite3_close(database); }
    // Copying is deleted because two copies would each close the same handle in their destructors.
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    // Runs one statement and returns the first column of its first row as text, or an empty string
    // when there is no row or the value is NULL.
    std::string single(const char* sql) const
    {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(database, sql, -1, &statement, nullptr), SQLITE_OK) << sql;
        std::string value;
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr)
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return value;
    }
    // Returns sqlite3_exec's code so callers can assert SQLITE_OK for BEGIN EXCLUSIVE and COMMIT.
    int execute(const char* sql) const { return sqlite3_exec(database, sql, nullptr, nullptr, nullptr); }

    sqlite3* database = nullptr;
};

class HistoryFileTest : public ::testing::Test
{
protected:
    // Points the store at the test's own file with the given process id; processAlive is replaced
    // only when a check is passed, otherwise the store's default stays.
    SqliteStoreSettings settings(int64_t processId = 100, std::function<bool(int64_t)> alive = {}) const
    {
        SqliteStoreSettings made{.file = m_file, .text = kText, .processId = processId};
        if (alive)
            made.processAlive = std::move(alive);
        return made;
    }

    /** A check of the shop and a rival: page 1 shows the shop 3rd and 5th of 10 listings, page 2 the
     *  rival 2nd, page 3 fails. */
    static int64_t keepThreePages(HistoryStore& store, UnixSeconds startedAt = 1000)
    {
        // Begins with tracked id 7 and origin Tracker, so this check matches the tracked filter
        // and scheduling queries.
        const int64_t id = store.beginCheck(
            CheckStart{kTea, "http://shop.test", {kShop, kRival}, CheckOrigin::Tracker, 7, startedAt});
        // One SellerListings per seller, in CheckStart's seller order: the shop has listings at
        // positions 3 and 5, the rival none on this page.
        const std::vector<SellerListings> first = {{{{1, kTitle, "/item/1", 3}, {2, "b", "/item/2", 5}}, 0},
                                                   {{}, 0}};
        // The two numbers after the URL are the page's listing count and the count before it: 10
        // and 0 here, then 8 and 10, then 0 and 18, so the rival's 2nd place on page 2 becomes
        // rank 10 + 2 = 12.
        store.keepPage(id, PageRecord{1, RowStatus::Found, {}, "http://shop.test/s?p=1", 10, 0, first});
        const std::vector<SellerListings> second = {{{}, 0}, {{{1, "r", "/item/r", 2}}, 0}};
        store.keepPage(id, PageRecord{2, RowStatus::Absent, {}, "http://shop.test/s?p=2", 8, 10, second});
        // The failed page carries the refusal as its reason; ending 60 seconds after the start
        // gives endedAt 1060.
        store.keepPage(id, PageRecord{3, RowStatus::Failed, kRefused, "http://shop.test/s?p=2", 0, 18, {}});
        store.endCheck(id, CheckEnding::PageFailed, 3, kRefused, startedAt + 60);
        return id;
    }

    TemporaryFolder m_folder;
    fs::path m_file = m_folder.path() / "history.sqlite";
};

TEST_F(HistoryFileTest, KeepsACheckPageByPageWithEachSellersBestRankListingsAndCoverage)
{
    SqliteHistoryStore store(settings());
    const int64_t id = keepThreePages(store);

    // An empty filter returns every check; pagesLoaded counts the Found and Absent pages,
    // pagesFailed the Failed one.
    const std::vector<CheckRecord> checks = store.checks({});
    ASSERT_EQ(checks.size(), 1U);
    const CheckRecord& check = checks[0];
    EXPECT_EQ(check.id, id);
    EXPECT_EQ(check.trackedId, 7);
    EXPECT_EQ(check.keyword, kTea);
    EXPECT_EQ(check.origin, CheckOrigin::Tracker);
    EXPECT_EQ(check.startedAt, 1000);
    EXPECT_EQ(check.endedAt, 1060);
    EXPECT_EQ(check.ending, CheckEnding::PageFailed);
    EXPECT_EQ(check.reason, kRefused);
    EXPECT_EQ(check.lastPage, 3);
    EXPECT_EQ(check.pagesLoaded, 2);
    EXPECT_EQ(check.pagesFailed, 1);
    ASSERT_EQ(check.sellers.size(), 2U);
    EXPECT_EQ(check.sellers[0].seller, kShop);
    EXPECT_EQ(check.sellers[0].bestRank, 3);
    EXPECT_EQ(check.sellers[0].bestPage, 1);
    EXPECT_EQ(check.sellers[0].listings, 2);
    EXPECT_EQ(check.sellers[1].bestRank, 12); // ten listings before its page, then 2nd
    EXPECT_EQ(check.sellers[1].bestPage, 2);
    EXPECT_EQ(check.sellers[1].bestPosition, 2);

    const std::vector<ListingRecord> listings = store.listings({});
    ASSERT_EQ(listings.size(), 3U);
    EXPECT_EQ(listings[0].title, kTitle); // GBK, quotes, commas and line breaks come back as they went
    EXPECT_EQ(listings[0].rank, 3);
    EXPECT_EQ(listings[1].rank, 5);
    EXPECT_EQ(listings[2].sellerIndex, 1);
    EXPECT_EQ(listings[2].rank, 12);

    // A second connection opened after the store's writes, so the journal mode and contents are
    // read as the file really holds them.
    const RawDatabase raw(m_file);
    EXPECT_EQ(raw.single("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(raw.single("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.single("SELECT keyword FROM check_run"), "\xE8\x8C\xB6\xE5\x8F\xB6"); // UTF-8 in the file
}

TEST_F(HistoryFileTest, FiltersByKeywordSellerTrackedKeywordAndTime)
{
    SqliteHistoryStore store(settings());
    keepThreePages(store, 1000);
    // A second check, from the window with no tracked id, carrying only the rival and never given
    // a page or an ending.
    store.beginCheck(
        CheckStart{"green", "http://shop.test", {kRival}, CheckOrigin::Window, std::nullopt, 2000});
    struct Case
    {
        const char* name;
        CheckFilter filter;
        std::vector<UnixSeconds> starts;
    };
    // Expected starts are oldest first; "latest N" keeps the N most recent. A seller filter
    // matches any check that lists the seller, even one with no pages, and combined filters must
    // all hold.
    const Case cases[] = {
        {"all", {}, {1000, 2000}},
        {"keyword", {.keyword = kTea}, {1000}},
        {"seller in both", {.seller = kRival}, {1000, 2000}},
        {"seller in one", {.seller = kShop}, {1000}},
        {"tracked", {.trackedId = 7}, {1000}},
        {"since", {.since = 1500}, {2000}},
        {"keyword and since", {.keyword = kTea, .since = 1500}, {}},
        {"seller and since", {.seller = kRival, .since = 1500}, {2000}},
        {"keyword and seller", {.keyword = kTea, .seller = kRival}, {1000}},
        {"nothing", {.keyword = "none"}, {}},
        {"latest", {.latest = 1}, {2000}},
        {"latest of more than there are", {.latest = 5}, {1000, 2000}},
        {"latest of a seller", {.seller = kShop, .latest = 1}, {1000}},
    };
    for (const Case& c : cases) {
        std::vector<UnixSeconds> starts;
        for (const CheckRecord& check : store.checks(c.filter))
            starts.push_back(check.startedAt);
        EXPECT_EQ(starts, c.starts) << c.name;
    }
}

/** A tracked check that saw the shop at `shopRank` and the rival at `rivalRank` (0: not seen). */
void keepTrackedCheck(HistoryStore& store, int64_t trackedId, UnixSeconds at, int32_t shopRank,
                      int32_t rivalRank)
{
    const int64_t id = store.beginCheck(
        CheckStart{kTea, "http://shop.test", {kShop, kRival}, CheckOrigin::Tracker, trackedId, at});
    // One listing at the given position, or none for 0; with no listings before the page, position
    // equals rank.
    const auto hits = [](int32_t rank) {
        return rank > 0 ? SellerListings{{{1, "t", "/item", rank}}, 0} : SellerListings{{}, 0};
    };
    const std::vector<SellerListings> sellers = {hits(shopRank), hits(rivalRank)};
    // The page reports 44 listings and none before it.
    store.keepPage(id, PageRecord{1, RowStatus::Absent, {}, "http://shop.test/s?p=1", 44, 0, sellers});
    store.endCheck(id, CheckEnding::ResultsEnd, 1, {}, at + 60);
}

/** Each seller's best rank, in the sellers' byte order. */
std::vector<std::tuple<Text, int32_t, UnixSeconds>> bestsOf(HistoryStore& store, int64_t trackedId)
{
    std::vector<std::tuple<Text, int32_t, UnixSeconds>> bests;
    for (const SellerBest& best : store.bestRanks(trackedId))
        bests.emplace_back(best.seller, best.rank, best.at);
    // bestRanks' order is not relied on, so results are sorted by seller bytes; the comparison
    // treats bytes as unsigned, so "rival" sorts before the shop's high bytes.
    std::sort(bests.begin(), bests.end(),
              [](const auto& a, const auto& b) { return std::get<0>(a).bytes() < std::get<0>(b).bytes(); });
    return bests;
}

TEST_F(HistoryFileTest, TheBestRankOfEachSellerIsKeptAsChecksSeeItWithWhenItWasFirstReached)
{
    SqliteHistoryStore store(settings());
    // The id is 0 because addTracked assigns one; the keyword is due every 86400 seconds, with no
    // fixed minute.
    const TrackedKeyword tea{0, kTea, "http://shop.test", {kShop, kRival}, 86400, std::nullopt};
    const int64_t tracked = store.addTracked(tea);
    // An identical second keyword shows that bests are kept per tracked id, not per keyword text.
    const int64_t other = store.addTracked(tea);
    keepTrackedCheck(store, tracked, 1000, 9, 0);
    keepTrackedCheck(store, tracked, 2000, 3, 12);
    keepTrackedCheck(store, tracked, 3000, 3, 1); // the shop's 3rd again: first reached at 2000
    keepTrackedCheck(store, other, 4000, 1, 1);   // another keyword's
    keepTrackedCheck(store, 99, 5000, 1, 1);      // a keyword no longer tracked

    using Best = std::tuple<Text, int32_t, UnixSeconds>;
    // Worked: the shop goes 9, 3, 3, so its best is 3, first reached at 2000, and the tie at 3000
    // does not move the time; the rival goes unseen, 12, 1, so 1 at 3000.
    EXPECT_EQ(bestsOf(store, tracked), (std::vector<Best>{{kRival, 1, 3000}, {kShop, 3, 2000}}));
    EXPECT_EQ(bestsOf(store, other).size(), 2U);
    // Id 99 was never added, so its check yields no bests; removing a keyword drops its bests too.
    EXPECT_TRUE(store.bestRanks(99).empty());
    ASSERT_TRUE(store.removeTracked(other));
    EXPECT_TRUE(store.bestRanks(other).empty());
}

TEST_F(HistoryFileTest, AFileOfTheVersionBeforeHasItsBestRanksFoundAmongTheChecksItKept)
{
    int64_t tracked = 0;
    {
        SqliteStoreSettings second = settings();
        // Version 2 makes the store write the file in the previous layout, which user_version then
        // records.
        second.schemaVersion = 2;
        SqliteHistoryStore store(second);
        tracked = store.addTracked(
            TrackedKeyword{0, kTea, "http://shop.test", {kShop, kRival}, 86400, std::nullopt});
        keepTrackedCheck(store, tracked, 1000, 5, 0);
        keepTrackedCheck(store, tracked, 2000, 2, 7);
        keepTrackedCheck(store, tracked, 3000, 2, 9);
    }
    EXPECT_EQ(RawDatabase(m_file).single("PRAGMA user_version"), "2");

    // Reopening with default settings upgrades to 3 and derives bests from the kept checks: the
    // shop 5, 2, 2 gives 2 at 2000; the rival unseen, 7, 9 gives 7 at 2000. The check at 4000 then
    // improves only the shop.
    SqliteHistoryStore store(settings());
    EXPECT_EQ(RawDatabase(m_file).single("PRAGMA user_version"), "3");
    using Best = std::tuple<Text, int32_t, UnixSeconds>;
    EXPECT_EQ(bestsOf(store, tracked), (std::vector<Best>{{kRival, 7, 2000}, {kShop, 2, 2000}}));
    keepTrackedCheck(store, tracked, 4000, 1, 0);
    EXPECT_EQ(bestsOf(store, tracked), (std::vector<Best>{{kRival, 7, 2000}, {kShop, 1, 4000}}));
    EXPECT_EQ(RawDatabase(m_file).single("PRAGMA integrity_check"), "ok");
}

TEST_F(HistoryFileTest, AFileOfTheVersionBeforeIsBroughtUpWithItsChecksKept)
{
    {
        SqliteStoreSettings first = settings();
        // A version 1 file; after the upgrade its check, sellers and listings remain, and a
        // keyword's atMinute of 540 is stored and read back.
        first.schemaVersion = 1;
        SqliteHistoryStore store(first);
        keepThreePages(store);
    }
    EXPECT_EQ(RawDatabase(m_file).single("PRAGMA user_version"), "1");

    SqliteHistoryStore store(settings());
    EXPECT_EQ(RawDatabase(m_file).single("PRAGMA user_version"), std::to_string(kHistorySchemaVersion));
    const std::vector<CheckRecord> checks = store.checks({});
    ASSERT_EQ(checks.size(), 1U);
    EXPECT_EQ(checks[0].sellers.size(), 2U);
    EXPECT_EQ(store.listings({}).size(), 3U);
    const int64_t tracked =
        store.addTracked(TrackedKeyword{0, kTea, "http://shop.test", {kShop}, 86400, 540});
    EXPECT_EQ(store.tracked(tracked)->atMinute, 540);
    EXPECT_EQ(RawDatabase(m_file).single("PRAGMA integrity_check"), "ok");
}

TEST_F(HistoryFileTest, AFileItCannotUseIsRefusedWithItsReasonAndLeftAsItIs)
{
    {
        SqliteHistoryStore store(settings());
        // Forty checks fill the file with many rows before its bytes are saved for the cases
        // below.
        for (int i = 0; i < 40; ++i)
            keepThreePages(store, 1000 + i);
    }
    const std::string history = contentsOf(m_file);
    struct Case
    {
        const char* name;
        std::string contents;
        const char* reason;
    };
    // user_version is four bytes big-endian from offset 60, so byte 63 is its low byte; one more
    // than the current version poses as a newer program's file while the version stays below 255.
    std::string newer = history;
    // The user_version field of the file's header, big-endian at offset 60.
    newer[63] = static_cast<char>(kHistorySchemaVersion + 1);
    const Case cases[] = {
        {"not SQLite", std::string(5000, 'x'), "not a history file"},
        {"newer", newer, "newer Torvash"},
        {"truncated", history.substr(0, 8192), "damaged"},
    };
    // Each case overwrites the file, then opens and reads; the error must name both the reason and
    // the file's path, and the bytes must be unchanged afterwards.
    for (const Case& c : cases) {
        {
            std::ofstream out(m_file, std::ios::binary | std::ios::trunc);
            out << c.contents;
        }
        std::string reason;
        try {
            SqliteHistoryStore store(settings());
            // Reading as well as constructing lets a failure that surfaces only on first use count
            // too.
            store.checks({});
        } catch (const StoreError& error) {
            reason = error.what();
        }
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
        EXPECT_NE(reason.find(m_file.string()), std::string::npos) << c.name << ": " << reason;
        EXPECT_EQ(contentsOf(m_file), c.contents) << c.name;
    }
}

TEST_F(HistoryFileTest, AChecksPagesOutliveItsProcessWhichIsMarkedInterruptedWhenFoundGone)
{
    int64_t id = 0;
    {
        // Process 111 begins a check and keeps one page but never ends it, as if killed.
        SqliteHistoryStore store(settings(111));
        id = store.beginCheck(CheckStart{kTea, "http://shop.test", {kShop}, CheckOrigin::Tracker, 7, 1000});
        const std::vector<SellerListings> found = {{{{1, "t", "/item/t", 4}}, 0}};
        store.keepPage(id, PageRecord{1, RowStatus::Found, {}, "http://shop.test/s", 9, 0, found});
        // Killed here: the check is never ended.
    }
    {
        // Process 222 sees 111 alive, so the check stays Running and still counts as the keyword's
        // last scheduled start.
        SqliteHistoryStore stillRunning(settings(222, [](int64_t process) { return process == 111; }));
        EXPECT_EQ(stillRunning.checks({})[0].ending, CheckEnding::Running);
        EXPECT_EQ(stillRunning.lastScheduledStart(7), 1000);
    }
    // Now 111 is reported gone, so opening marks the check Interrupted, keeps its page, and no
    // longer counts its start for scheduling.
    SqliteHistoryStore store(settings(222, [](int64_t) { return false; }));
    const CheckRecord check = store.checks({})[0];
    EXPECT_EQ(check.ending, CheckEnding::Interrupted);
    EXPECT_EQ(check.pagesLoaded, 1);
    EXPECT_EQ(check.sellers[0].bestRank, 4);
    EXPECT_EQ(store.lastScheduledStart(7), std::nullopt) << "an interrupted check leaves its keyword due";
}

TEST_F(HistoryFileTest, TwoProcessesNeverClaimOneKeywordsCheckAtOnce)
{
    // Every process counts as alive, so process 1's unfinished claim blocks process 2.
    const auto alive = [](int64_t) { return true; };
    SqliteHistoryStore first(settings(1, alive));
    SqliteHistoryStore second(settings(2, alive));
    TrackedKeyword tracked{0, kTea, "http://shop.test", {kShop, kRival}, 86400, std::nullopt};
    tracked.id = first.addTracked(tracked);

    // The second argument bounds which earlier checks count: a check of the keyword started at or
    // after it refuses the claim, so 1000 is refused and 1001 granted once the check started at
    // 1000 has ended.
    const std::optional<int64_t> claimed = first.claimTrackedCheck(tracked, INT64_MIN, 1000);
    ASSERT_TRUE(claimed);
    EXPECT_FALSE(second.claimTrackedCheck(tracked, INT64_MIN, 1001)) << "under way in a live process";
    first.endCheck(*claimed, CheckEnding::AllPages, 100, {}, 1100);
    EXPECT_FALSE(second.claimTrackedCheck(tracked, 1000, 1200)) << "checked since it was found due";
    EXPECT_TRUE(second.claimTrackedCheck(tracked, 1001, 1200));
    // The claimed check carries both of the keyword's sellers.
    EXPECT_EQ(second.checks({.trackedId = tracked.id}).back().sellers.size(), 2U);

    // A second removal returns false; the checks stay but no longer match the removed id.
    EXPECT_TRUE(first.removeTracked(tracked.id));
    EXPECT_FALSE(first.removeTracked(tracked.id));
    EXPECT_EQ(first.checks({}).size(), 2U) << "a removed keyword's checks stay";
    EXPECT_TRUE(first.checks({.trackedId = tracked.id}).empty());
}

TEST_F(HistoryFileTest, AWriteLockedLongerThanTheWaitFailsAsLockedAndTheRecorderKeepsTheRunGoing)
{
    SqliteStoreSettings quick = settings();
    // A 50 ms wait makes writes blocked by the other connection's lock fail quickly rather than
    // stall the test.
    quick.busyMilliseconds = 50;
    SqliteHistoryStore store(quick);
    const int64_t kept = keepThreePages(store);

    const RawDatabase other(m_file);
    // The raw connection's exclusive transaction blocks every write from the store until COMMIT.
    ASSERT_EQ(other.execute("BEGIN EXCLUSIVE"), SQLITE_OK);
    HistoryRecorder recorder(store, CheckOrigin::CommandLine, "http://shop.test",
                             [] { return UnixSeconds{5}; });
    const std::vector<Text> sellers = {kShop};
    // The recorder's calls do not throw while writes fail; it keeps the first failure, whose
    // message must mention the lock.
    recorder.runStarted(kTea, sellers);
    recorder.pageDone(PageRecord{1, RowStatus::Absent, {}, "http://shop.test/s", 3, 0, {}});
    recorder.runEnded(RunSummary{RunEnding::AllPages, 1, {}});
    ASSERT_TRUE(recorder.failure());
    EXPECT_NE(recorder.failure()->find("locked"), std::string::npos) << *recorder.failure();
    ASSERT_EQ(other.execute("COMMIT"), SQLITE_OK);

    // After the lock is released, only the earlier check is in the file, and the file is intact.
    const std::vector<CheckRecord> checks = store.checks({});
    ASSERT_EQ(checks.size(), 1U);
    EXPECT_EQ(checks[0].id, kept);
    EXPECT_EQ(RawDatabase(m_file).single("PRAGMA integrity_check"), "ok");
}

TEST_F(HistoryFileTest, TrackedKeywordsAndSettingsAreKeptAndEditedWhole)
{
    SqliteHistoryStore store(settings());
    // Due every 43200 seconds at minute 540 of the day.
    TrackedKeyword tracked{0, kTea, "http://shop.test", {kShop, kRival}, 43200, 540};
    tracked.id = store.addTracked(tracked);
    tracked.sellers = {kRival};
    tracked.atMinute.reset();
    // The update replaces the keyword whole: the sellers shrink to the rival and atMinute is
    // cleared; an id that was never added returns false.
    EXPECT_TRUE(store.updateTracked(tracked));
    const std::optional<TrackedKeyword> read = store.tracked(tracked.id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sellers, std::vector<Text>{kRival});
    EXPECT_EQ(read->atMinute, std::nullopt);
    EXPECT_EQ(read->everySeconds, 43200);
    EXPECT_FALSE(
        store.updateTracked(TrackedKeyword{999, kTea, "http://shop.test", {kShop}, 60, std::nullopt}));

    // A setting is absent until set, and a later set overwrites the earlier value.
    EXPECT_EQ(store.setting("pace"), std::nullopt);
    store.setSetting("pace", "1-2,3-4");
    store.setSetting("pace", "0-0,0-0");
    EXPECT_EQ(store.setting("pace"), "0-0,0-0");
}

} // namespace
} // namespace torvash
