// SPDX-License-Identifier: MIT
// What keeping the history costs: a 100-page search kept beside the same search with --no-history, the
// history of one keyword read from a store of 10,000 checks and of 100,000, and the bytes a check takes.
#include "Measuring.h"
#include "store/sqlite/SqliteHistoryStore.h"
#include "support/TemporaryFolder.h"
#include "text/iconv/IconvText.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace torvash::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 7;
/** The busy shop of the demo marketplace's 铁观音 has a listing on every other page. */
constexpr int kListingsOfTheSearch = 50;
constexpr double kKeptLimit = 1.05;
constexpr double kHistorySecondsLimit = 0.050;
/** The keyword whose history is read: checked daily for a year, in both stores alike. */
constexpr int kChecksOfTheKeyword = 365;
constexpr int kOtherKeywords = 500;
/** Pages kept a filled check: fewer than a search's hundred, so that a store of 100,000 fills in
 *  seconds; the pages' table is keyed by check and is not read by a history. */
constexpr int kPagesPerCheck = 5;

const IconvUtf8Conversion kText;
const Text kTea("\xB2\xE8\xD2\xB6");                           // 茶叶
const Text kShop("\xB2\xE8\xD2\xB6\xC6\xEC\xBD\xA2\xB5\xEA");  // 茶叶旗舰店
const Text kRival("\xBA\xEC\xB2\xE8\xD7\xA8\xC2\xF4\xB5\xEA"); // 红茶专卖店
// 2026新茶 明前特级 茶叶礼盒装 500g, as long as a marketplace title
const Text kTitle("2026\xD0\xC2\xB2\xE8 \xC3\xF7\xC7\xB0\xCC\xD8\xBC\xB6 \xB2\xE8\xD2\xB6\xC0\xF1\xBA\xD0"
                  "\xD7\xB0 500g");

size_t countOf(const std::string& text, std::string_view part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

/** Adds `count` checks as a tracked run keeps them: two sellers, each found once, on the pages kept. */
void fill(const fs::path& file, int first, int count)
{
    SqliteHistoryStore store(SqliteStoreSettings{.file = file, .text = kText});
    const UnixSeconds start = 1'780'000'000;
    const std::string root = "http://127.0.0.1:8765/search?q=x&tab=coefp&s=";
    for (int i = first; i < first + count; ++i) {
        // Among the first 10,000, every 27th is the keyword's: both stores have all its checks.
        const bool ours = i % 27 == 0 && i / 27 < kChecksOfTheKeyword;
        const Text keyword = ours ? kTea : Text("keyword " + std::to_string(i % kOtherKeywords));
        const UnixSeconds at = start + int64_t{i} * 600;
        const int64_t check = store.beginCheck(CheckStart{
            keyword, Text("http://127.0.0.1:8765"), {kShop, kRival}, CheckOrigin::Tracker, std::nullopt, at});
        for (int page = 1; page <= kPagesPerCheck; ++page) {
            std::vector<SellerListings> sellers(2);
            if (page == 2)
                sellers[0].hits.push_back(
                    ListingHit{1, kTitle, Text("//item.demo.test/item.htm?id=612345678901"), 7});
            if (page == 4)
                sellers[1].hits.push_back(
                    ListingHit{1, kTitle, Text("//item.demo.test/item.htm?id=698765432109"), 30});
            const Text address(root + std::to_string((page - 1) * 44));
            store.keepPage(check, PageRecord{.number = page,
                                             .status = page == 2 ? RowStatus::Found : RowStatus::Absent,
                                             .address = address,
                                             .listings = 44,
                                             .listingsBefore = (page - 1) * 44,
                                             .sellers = sellers});
        }
        store.endCheck(check, CheckEnding::ResultsEnd, kPagesPerCheck, Text(), at + 120);
    }
}

/**
 * Makes `file`'s checks ten times as many: nine copies of each, their ids and times shifted past the
 * others', the keyword's own renamed so that it keeps its checks. SQL in one transaction: the checks
 * were made through the store, and a hundred thousand of them through it take minutes.
 */
void copyNineTimes(const fs::path& file, int64_t checks)
{
    sqlite3* database = nullptr;
    if (sqlite3_open(file.c_str(), &database) != SQLITE_OK)
        fail("cannot open " + file.string());
    std::string sql = "BEGIN;";
    const auto append = [&sql](std::initializer_list<std::string_view> parts) {
        for (const std::string_view part : parts)
            sql += part;
    };
    const std::string last = std::to_string(checks);
    for (int64_t copy = 1; copy <= 9; ++copy) {
        const std::string shift = std::to_string(copy * checks);
        append(
            {"INSERT INTO check_run SELECT id + ", shift,
             (", tracked_id, CASE WHEN keyword = '\u8336\u53f6' THEN 'keyword copy' ELSE keyword END, site, "
              "origin, started_at + "),
             shift, " * 600, ended_at + ", shift,
             (" * 600, ending, last_page, reason, pages_loaded, pages_failed, owner_process "
              "FROM check_run WHERE id <= "),
             last, ";"});
        append({"INSERT INTO check_seller SELECT check_id + ", shift,
                (", seller_index, seller, best_rank, best_page, best_position, listings FROM check_seller "
                 "WHERE check_id <= "),
                last, ";"});
        append({"INSERT INTO result_page SELECT check_id + ", shift,
                ", number, status, reason, address, listings FROM result_page WHERE check_id <= ", last,
                ";"});
        append({"INSERT INTO listing SELECT check_id + ", shift,
                ", seller_index, page, ordinal, position, rank, title, link FROM listing WHERE check_id <= ",
                last, ";"});
    }
    sql += "COMMIT;";
    char* error = nullptr;
    if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string what = error != nullptr ? error : "unknown";
        sqlite3_free(error);
        sqlite3_close(database);
        fail("cannot copy the checks: " + what);
    }
    sqlite3_close(database);
}

int compare()
{
    const TemporaryFolder data;
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    bool met = true;

    // (a) A search kept, beside the same search keeping nothing.
    const ServerProcess market({TORVASH_DEMO_MARKET, "--port", "0"});
    const fs::path searches = data.path() / "searches.sqlite";
    const std::vector<std::string> search = {TORVASH_EXECUTABLE, "--keyword", "铁观音",          "--seller",
                                             "铁观音茶行",       "--site",    market.firstLine()};
    std::vector<std::string> asJson = search;
    asJson.insert(asJson.end(), {"--json", "--no-history"});
    const std::string rows = outputOf(asJson);
    const auto found = countOf(rows, "\"status\":\"found\"");
    if (found != size_t{kListingsOfTheSearch})
        fail("the search finds " + std::to_string(found) + " listings, not " +
             std::to_string(kListingsOfTheSearch));
    std::vector<std::string> unkept = search;
    unkept.emplace_back("--no-history");
    std::vector<std::string> kept = search;
    kept.insert(kept.end(), {"--store", searches.string()});
    const auto [reference, own] = bestInTurns(unkept, kept, kRounds);
    std::printf("100 pages of the demo marketplace, %d listings found: --no-history %.3f s, kept %.3f s\n",
                kListingsOfTheSearch, reference.seconds, own.seconds);
    met &= reportRatio("100-page search kept, time over --no-history's", own.seconds / reference.seconds,
                       kKeptLimit);

    // (c) Its bytes per check, the write-ahead log folded in by the last close.
    const auto searchChecks = static_cast<double>(kRounds);
    std::printf("store size per 100-page search with %d listings: %.0f bytes (%d checks, %ju bytes)\n",
                kListingsOfTheSearch, static_cast<double>(fs::file_size(searches)) / searchChecks, kRounds,
                static_cast<uintmax_t>(fs::file_size(searches)));

    // (b) A keyword's history in a store of 10,000 checks and in one of 100,000.
    const fs::path small = data.path() / "small.sqlite";
    const fs::path large = data.path() / "large.sqlite";
    const auto fillStarted = std::chrono::steady_clock::now();
    fill(small, 0, 10'000);
    fs::copy_file(small, large);
    copyNineTimes(large, 10'000);
    std::printf("filled stores of 10,000 checks (%d pages, 2 sellers each, through the store) and of 100,000 "
                "(those copied nine times) in %.1f s\n",
                kPagesPerCheck,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - fillStarted).count());
    std::printf("store size per check of %d pages: %.0f bytes at 10,000, %.0f bytes at 100,000\n",
                kPagesPerCheck, static_cast<double>(fs::file_size(small)) / 10'000,
                static_cast<double>(fs::file_size(large)) / 100'000);

    const auto historyOf = [](const fs::path& store) {
        return std::vector<std::string>{TORVASH_EXECUTABLE, "history",     "--keyword", "茶叶",
                                        "--store",          store.string()};
    };
    for (const fs::path& store : {small, large}) {
        const std::string lines = outputOf(historyOf(store));
        const auto rows = std::count(lines.begin(), lines.end(), '\n');
        if (rows != 1 + 2 * kChecksOfTheKeyword)
            fail("the history of " + store.filename().string() + " has " + std::to_string(rows) +
                 " lines, not a header and two per check");
    }
    const std::vector<Measured> times = bestInTurns({historyOf(small), historyOf(large)}, kRounds);
    std::printf("history --keyword (%d checks of it): %.1f ms in 10,000 checks, %.1f ms in 100,000\n",
                kChecksOfTheKeyword, times[0].seconds * 1000, times[1].seconds * 1000);
    std::printf("history --keyword, growth from 10,000 to 100,000 checks: %.2fx\n",
                times[1].seconds / times[0].seconds);
    met &= reportRatio("history --keyword in 100,000 checks, time over 50 ms",
                       times[1].seconds / kHistorySecondsLimit, 1.0);
    return met ? 0 : 1;
}

} // namespace
} // namespace torvash::bench

int main()
{
    return torvash::bench::guarded(torvash::bench::compare);
}
