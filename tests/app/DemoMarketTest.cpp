// SPDX-License-Identifier: MIT
// The demo marketplace's calendar and its failing page, which the tracker's pictures are made with.
#include "DemoMarket.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace torvash::demo {
namespace {

// Checks the demo marketplace's day calendar and its page failure switch. pagesOf scans every
// result page of one keyword for a seller's name and records the page once per occurrence. The
// first test requires day 0 to match the default pages. On days 1 to 10, each seller keeps its
// listing count, stays within two pages of a usual page, and moves at least once. The second test
// drives a running DemoMarket over HTTP.
constexpr std::string_view kTea = "\xB2\xE8\xD2\xB6"; // 茶叶

/** The pages a seller stands on, once each listing: its name as many times as it is on a page. */
std::multiset<int> pagesOf(const DemoSeller& seller, int day)
{
    std::multiset<int> pages;
    for (int page = 1; page <= pageCountFor(kTea); ++page) {
        const std::string html = resultPage(kTea, page, day);
        // Each search restarts one byte past the last hit, and the multiset keeps duplicates, so a
        // page with two listings counts twice.
        for (size_t at = html.find(seller.name); at != std::string::npos; at = html.find(seller.name, at + 1))
            pages.insert(page);
    }
    return pages;
}

TEST(DemoMarket, DayZeroIsTheDemoAsItWasAndOnOtherDaysEachSellerMovesAPageOrTwoWithAllItsListings)
{
    EXPECT_EQ(resultPage(kTea, 7, 0), resultPage(kTea, 7));
    for (const DemoSeller& seller : demoSellers()) {
        SCOPED_TRACE(seller.name);
        EXPECT_EQ(pagesOf(seller, 0), std::multiset<int>(seller.pages.begin(), seller.pages.end()));
        bool moved = false;
        for (int day = 1; day <= 10; ++day) {
            const std::multiset<int> pages = pagesOf(seller, day);
            // A count mismatch stops this seller, since comparing its pages would then mean
            // nothing.
            ASSERT_EQ(pages.size(), seller.pages.size()) << "day " << day;
            for (const int page : pages) {
                EXPECT_TRUE(std::any_of(seller.pages.begin(), seller.pages.end(),
                                        [page](int usual) { return std::abs(usual - page) <= 2; }))
                    << "day " << day << ": page " << page;
            }
            moved = moved || pages != std::multiset<int>(seller.pages.begin(), seller.pages.end());
        }
        EXPECT_TRUE(moved) << "the same pages on ten days";
    }
}

TEST(DemoMarket, AFailedPageAnswers503ForEveryKeywordUntilItIsCleared)
{
    DemoMarket market;
    // Port 0 lets the system choose a free port; a positive result means the market is bound.
    ASSERT_GT(market.bind(0), 0);
    market.start();
    httplib::Client client(market.root());
    const auto status = [&client](int page) {
        // Page N begins at offset (N - 1) * kListingsPerPage, so page 2 asks for
        // s=kListingsPerPage; no answer reports -1.
        const auto answer = client.Get("/search?q=x&s=" + std::to_string((page - 1) * kListingsPerPage));
        return answer ? answer->status : -1;
    };
    EXPECT_EQ(status(2), 200);
    market.failPage(2);
    EXPECT_EQ(status(2), 503);
    EXPECT_EQ(status(3), 200);
    // Failing page 0 clears the earlier failure, so page 2 answers 200 again.
    market.failPage(0);
    EXPECT_EQ(status(2), 200);
    market.stop();
}

} // namespace
} // namespace torvash::demo
