// SPDX-License-Identifier: MIT
#include "track/TrackedCheck.h"

#include "store/sqlite/SqliteHistoryStore.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace torvash {
namespace {

using namespace std::chrono_literals;

/** Texts are ASCII here. */
class AsciiConversion final : public Utf8Conversion
{
public:
    // Both directions copy the bytes unchanged, and gbkOfUtf8 never refuses. The store and the
    // check therefore see exactly the bytes the fake site serves.
    std::string utf8OfGbk(TextView gbk) const override { return std::string(gbk.bytes()); }
    std::optional<Text> gbkOfUtf8(std::string_view utf8) const override { return Text(utf8); }
};

// The text of the link that Site adds to each page that has a following page. With 5 pages the
// check makes exactly 5 fetches, so it follows this link.
const std::string kNextPage = "\xCF\xC2\xD2\xBB\xD2\xB3";

// One result entry: a div marked EventCanSelect, an item link titled `title` and the seller's name
// in a span.
std::string listing(const std::string& title, const std::string& seller)
{
    return "<div EventCanSelect><a title=\"" + title + "\" href=\"/item/" + title + "\">x</a><span>" +
           seller + "</span></div>";
}

/** Pages 1 to `pages` of a site, each linking to the next: the shop second on page 2, a rival first on
 *  every page. Counts the fetches; a fetch can be made to wait until stopped. */
class Site
{
public:
    explicit Site(int pages) : m_pages(pages) {}

    // The page number is read from "/p<n>" in the address, with page 1 when it is absent. Every
    // answer is HTTP 200 with no failure. The lambda captures this, so the Site must outlive the
    // fetcher.
    PageFetcher fetcher()
    {
        return [this](TextView address, const std::stop_token&) {
            ++m_fetches;
            const std::string text(address.bytes());
            const size_t at = text.find("/p");
            const int page = at == std::string::npos ? 1 : std::stoi(text.substr(at + 2));
            std::string body = listing("r" + std::to_string(page), "rival") + listing("o", "x");
            if (page == 2)
                body += listing("t2", "shop");
            if (page < m_pages)
                body += "<a href=\"/p" + std::to_string(page + 1) + "\">" + kNextPage + "</a>";
            return FetchResult{Bytes(body), {FetchFailure::None, 200}};
        };
    }

    std::atomic<int> m_fetches = 0;

private:
    int m_pages;
};

class TrackedCheckTest : public ::testing::Test
{
protected:
    // m_store is built from m_folder and m_text, which are declared before it and so are
    // constructed first. addTracked's id is written back so that claims and checks() match this
    // keyword.
    TrackedCheckTest()
        : m_store(
              SqliteStoreSettings{.file = m_folder.path() / "history.sqlite", .text = m_text, .processId = 1})
    {
        m_tracked.id = m_store.addTracked(m_tracked);
    }

    // The keyword has to be claimed before runTrackedCheck, which takes the claimed id. If the
    // claim fails, the test fails and the check runs with 0. The clock is fixed at 1000, the same
    // time the claim uses.
    TrackedCheckResult check(Site& site, std::chrono::milliseconds budget = kCheckBudget,
                             const std::stop_token& stop = {})
    {
        Pacer pacer(Pace{{1s, 3s}, {10s, 30s}},
                    [this](std::chrono::milliseconds length, const std::stop_token&) {
                        const std::scoped_lock guard(m_lock);
                        m_waits.push_back(length);
                        return true;
                    });
        TrackedCheckSetup setup{.store = m_store,
                                .addresses = m_addresses,
                                .fetchPage = site.fetcher(),
                                .pacer = pacer,
                                .budget = budget,
                                .clock = [] { return UnixSeconds{1000}; }};
        const std::optional<int64_t> claimed = m_store.claimTrackedCheck(m_tracked, INT64_MAX, 1000);
        EXPECT_TRUE(claimed);
        return runTrackedCheck(setup, m_tracked, claimed.value_or(0), stop);
    }

    AsciiConversion m_text;
    TemporaryFolder m_folder;
    SqliteHistoryStore m_store;
    PageAddressList m_addresses;
    // Sellers are listed as shop, rival, absent, and the sellers of each kept record follow that
    // order. The id 0 is replaced by the one addTracked gives.
    TrackedKeyword m_tracked{0, "tea", "http://shop.test", {"shop", "rival", "absent"}, 86400, std::nullopt};
    std::mutex m_lock;
    std::vector<std::chrono::milliseconds> m_waits;
};

TEST_F(TrackedCheckTest, FetchesEachPageOnceForEverySellerWaitingThePaceBetweenPagesAndKeepsIt)
{
    Site site(5);
    const TrackedCheckResult result = check(site);

    // Page 5 has no next link, so the results end there and the check does not stop on its pace or
    // its budget.
    EXPECT_EQ(result.ending, CheckEnding::ResultsEnd);
    EXPECT_FALSE(result.notKept);
    // One fetch per page, even with three sellers to find.
    EXPECT_EQ(site.m_fetches, 5);
    // Each wait falls in the 1-3 s range meant for between pages.
    ASSERT_EQ(m_waits.size(), 4U) << "a wait before each page after the first";
    for (const auto wait : m_waits) {
        EXPECT_GE(wait, 1s);
        EXPECT_LE(wait, 3s);
    }
    const std::vector<CheckRecord> checks = m_store.checks({.trackedId = m_tracked.id});
    ASSERT_EQ(checks.size(), 1U);
    EXPECT_EQ(checks[0].ending, CheckEnding::ResultsEnd);
    EXPECT_EQ(checks[0].pagesLoaded, 5);
    ASSERT_EQ(checks[0].sellers.size(), 3U);
    EXPECT_EQ(checks[0].sellers[0].bestRank, 5); // page 1's two listings, then 3rd on page 2
    // The rival's listing comes first on every page, so it ranks 1 with one listing per page over
    // five pages. "absent" never appears and has no rank.
    EXPECT_EQ(checks[0].sellers[1].bestRank, 1);
    EXPECT_EQ(checks[0].sellers[1].listings, 5);
    EXPECT_EQ(checks[0].sellers[2].bestRank, std::nullopt);
}

TEST_F(TrackedCheckTest, AStopOrASpentBudgetEndsTheCheckAfterThePageInFlightWithItsPagesKept)
{
    struct Case
    {
        const char* name;
        bool stopFromOutside;
        CheckEnding ending;
        const char* reason;
    };
    const Case cases[] = {
        {"stopped", true, CheckEnding::Stopped, ""},
        {"over budget", false, CheckEnding::OverBudget, "\xB3\xAC\xB9\xFD\xCA\xB1\xCF\xDE"}, // 超过时限
    };
    // Page 3 waits an hour on the page's own stop token. That token must therefore fire both when
    // the caller stops and when the 200ms budget runs out, or this loop would hang.
    for (const Case& c : cases) {
        Site site(100);
        std::stop_source stop;
        // Page 3 hangs until the check is stopped, by the caller or by its budget.
        std::jthread stopper;
        PageFetcher inner = site.fetcher();
        std::atomic<int> fetched = 0;
        TrackedKeyword tracked = m_tracked;
        // With zero pace, only the hung page takes time.
        Pacer pacer(Pace{{0ms, 0ms}, {0ms, 0ms}}, [](auto, const std::stop_token&) { return true; });
        TrackedCheckSetup setup{.store = m_store,
                                .addresses = m_addresses,
                                .fetchPage =
                                    [&](TextView address, const std::stop_token& pageStop) {
                                        if (++fetched == 3) {
                                            if (c.stopFromOutside)
                                                stopper = std::jthread([&stop] {
                                                    std::this_thread::sleep_for(50ms);
                                                    stop.request_stop();
                                                });
                                            waitOnClock(1h, pageStop);
                                        }
                                        // The hung page is still returned after the wait. Since
                                        // pagesLoaded is 2, a page that finishes after the stop is
                                        // not counted.
                                        return inner(address, pageStop);
                                    },
                                .pacer = pacer,
                                .budget = c.stopFromOutside ? kCheckBudget : 200ms,
                                .clock = [] { return UnixSeconds{2000}; }};
        // Claimed at 2000, the same time the clock gives.
        const std::optional<int64_t> claimed = m_store.claimTrackedCheck(tracked, INT64_MAX, 2000);
        ASSERT_TRUE(claimed) << c.name;
        const auto started = std::chrono::steady_clock::now();
        const TrackedCheckResult result = runTrackedCheck(setup, tracked, *claimed, stop.get_token());
        // Well under the hour's wait and under kCheckBudget, so the stop cut the wait short.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << c.name;
        EXPECT_EQ(result.ending, c.ending) << c.name;
        // back() takes this iteration's record, because the store keeps the records of earlier
        // iterations.
        const CheckRecord kept = m_store.checks({.trackedId = tracked.id}).back();
        EXPECT_EQ(kept.ending, c.ending) << c.name;
        EXPECT_EQ(kept.reason, Text(c.reason)) << c.name;
        EXPECT_EQ(kept.pagesLoaded, 2) << c.name;
        // Rank 5 comes from page 2, so pages loaded before the stop keep their findings.
        EXPECT_EQ(kept.sellers[0].bestRank, 5) << c.name;
    }
}

} // namespace
} // namespace torvash
