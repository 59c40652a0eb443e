// SPDX-License-Identifier: MIT
// Whole search runs through the real fetching stack against pages no marketplace should send: the run
// must end in bounded time and memory and list what the pages hold.
#include "app/EndToEndSupport.h"
#include "fakes/FakeFrontEnd.h"
#include "run/SearchRun.h"
#include "support/ProcessFigures.h"
#include "support/RealisticPage.h"
#include "support/TestServers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace torvash {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kKeyword = "tea";
constexpr const char* kFrontPage = "<html><body>front page</body></html>";

using HostileRunTest = FetchingTest;

/** Serves `page` for every search address and counts the requests for the root. */
class OnePageSite
{
public:
    explicit OnePageSite(std::string page) : m_page(std::move(page))
    {
        m_server.routes().Get("/search", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(m_page, "text/html; charset=GBK");
        });
        m_server.routes().Get("/", [this](const httplib::Request&, httplib::Response& response) {
            ++m_rootRequests;
            response.set_content(kFrontPage, "text/html");
        });
        m_server.start();
    }

    [[nodiscard]] std::string root() const { return m_server.address(""); }
    [[nodiscard]] int rootRequests() const { return m_rootRequests; }

private:
    const std::string m_page;
    std::atomic<int> m_rootRequests = 0;
    HttpTestServer m_server; // last, so that it stops before what its handlers use goes
};

TEST_F(HostileRunTest, FirstPageThatNeverEndsIsCutAtTheCapTriedAgainAndEndsTheRun)
{
    RawResponder server([](int socket, const std::string& head, const std::atomic<bool>& stopping) {
        if (!head.starts_with("GET /search")) {
            RawResponder::sendAll(
                socket, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(std::strlen(kFrontPage)) +
                            "\r\nConnection: close\r\n\r\n" + kFrontPage);
            return;
        }
        RawResponder::sendAll(socket, "HTTP/1.1 200 OK\r\n\r\n");
        const std::string chunk(256 * 1024, 'z');
        while (!stopping && ::send(socket, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
        }
    });
    const std::string root = server.address("");
    FakeFrontEnd frontEnd(kKeyword, "seller");
    const auto started = Clock::now();

    SearchRun(setupFor(frontEnd, root));

    EXPECT_LT(Clock::now() - started, 120s);
    const std::string reason = kTooLargeReason;
    EXPECT_EQ(frontEnd.rows(), (std::vector<ResultRow>{{"001",
                                                        Text(kFailedPrefix + reason),
                                                        {},
                                                        RowStatus::Failed,
                                                        Text(reason),
                                                        1,
                                                        0,
                                                        0,
                                                        Text(root + "/search?q=tea&tab=coefp")}}));
    expectSummary(frontEnd.summary(), RunEnding::PageFailed, 1, reason);
    const std::vector<std::string> heads = server.requestHeads();
    EXPECT_EQ(heads.size(), 3U);
    EXPECT_TRUE(std::all_of(heads.begin(), heads.end(), [](const std::string& head) {
        return head.starts_with("GET /search?q=tea&tab=coefp ");
    }));
}

TEST_F(HostileRunTest, PageOfEightMebibytesWithFiftyThousandListingsListsAThousandInPlaceAndCountsTheRest)
{
    constexpr int32_t kHits = 50000;
    constexpr int32_t kListed = 1000;
    OnePageSite site(makeRealisticPage(size_t{8} << 20, kHits));
    FakeFrontEnd frontEnd(kKeyword, kRealisticPageSeller);
    const auto started = Clock::now();

    SearchRun(setupFor(frontEnd, site.root()));

    EXPECT_LT(Clock::now() - started, 60s);
    const std::vector<ResultRow> rows = frontEnd.rows();
    ASSERT_EQ(rows.size(), static_cast<size_t>(kListed + 1));
    ASSERT_EQ(m_addresses.count(), kListed + 1);
    const std::string address = site.root() + "/search?q=tea&tab=coefp";
    for (size_t row = 0; row < kListed; ++row) {
        // Only the page's first row carries its number; each listing's title and link are its own, and
        // the seller's listings are the only ones the page marks as listings.
        ASSERT_EQ(rows[row].page.bytes(), row == 0 ? "001" : "") << "row " << row;
        ASSERT_EQ(rows[row].status, RowStatus::Found) << "row " << row;
        ASSERT_TRUE(rows[row].link.bytes().starts_with("//item.example.com/item.htm?id=")) << "row " << row;
        ASSERT_EQ(rows[row].position, static_cast<int32_t>(row + 1));
        ASSERT_EQ(rows[row].rank, static_cast<int32_t>(row + 1));
        ASSERT_EQ(m_addresses.entryAt(static_cast<int32_t>(row)).bytes(), address);
    }
    EXPECT_NE(rows[0].link, rows[kListed - 1].link);
    EXPECT_EQ(rows[kListed].status, RowStatus::Unlisted);
    EXPECT_EQ(rows[kListed].unlisted, kHits - kListed);
    // The page has no pager: the results end with it.
    expectSummary(frontEnd.summary(), RunEnding::ResultsEnd, 1);
    EXPECT_EQ(site.rootRequests(), 0);
}

/** `count` bytes of GBK text one byte out of step with its characters: "a" and then 红红红... */
std::string oddGbkText(size_t count)
{
    std::string text = "a";
    while (text.size() + 2 <= count)
        text += "\xBA\xEC";
    return text;
}

TEST_F(HostileRunTest, TitleAndLinkOfAMebibyteEachAreCutToTheirCellsOnACharacterBoundary)
{
    const std::string title = oddGbkText(size_t{1} << 20);
    const std::string link = "//item.test/" + std::string((size_t{1} << 20) - 12, 'l');
    OnePageSite site("<div EventCanSelect><a title=\"" + title + "\" href=\"" + link + "\">x</a><span>" +
                     kRealisticPageSeller + "</span></div>");
    FakeFrontEnd frontEnd(kKeyword, kRealisticPageSeller);

    SearchRun(setupFor(frontEnd, site.root()));

    const std::vector<ResultRow> rows = frontEnd.rows();
    ASSERT_EQ(rows.size(), 1U);
    // 1,024 bytes hold "a", 510 whole characters and the two-byte "…"; a 511th would cut into the mark.
    EXPECT_EQ(rows[0].title.bytes(), title.substr(0, 1021) + "\xA1\xAD");
    EXPECT_EQ(rows[0].link.bytes(), link.substr(0, 2046) + "\xA1\xAD");
    expectSummary(frontEnd.summary(), RunEnding::ResultsEnd, 1);
}

/** Makes the process's peak resident size its present one; false where the system does not allow it. */
bool resetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

TEST_F(HostileRunTest, ListingsSharingATitleOfAMebibyteStayWithinBoundedMemory)
{
    // One listing block with a title of a mebibyte, and 1,500 of the seller's names in it: every hit
    // reads the same title. Held whole, the rows' titles alone would take 1,500 MiB; cut to their cells
    // they take 1.5 MiB, and the page itself, its text and the title being read each take about 1 MiB.
    // The bound, 64 MiB, is some ten times the 6 MiB the whole run was seen to add, server included, and
    // a twentieth of what whole titles would take.
    constexpr int kHits = 1500;
    constexpr long kBoundKibibytes = 64 * 1024;
    std::string page =
        "<div EventCanSelect><a title=\"" + oddGbkText(size_t{1} << 20) + "\" href=\"/item\">x</a>";
    for (int hit = 0; hit < kHits; ++hit)
        page += std::string("<b>") + kRealisticPageSeller + "</b>";
    OnePageSite site(page + "</div>");
    page = std::string();
    FakeFrontEnd frontEnd(kKeyword, kRealisticPageSeller);
    if (!resetPeakResident())
        GTEST_SKIP() << "the peak resident size cannot be reset here";
    const long before = process::statusKibibytes("VmHWM");
    ASSERT_GT(before, 0);

    SearchRun(setupFor(frontEnd, site.root()));

    const long growth = process::statusKibibytes("VmHWM") - before;
    const std::vector<ResultRow> rows = frontEnd.rows();
    ASSERT_EQ(rows.size(), kListedHitsCap + 1);
    for (size_t row = 0; row < kListedHitsCap; ++row) {
        ASSERT_EQ(rows[row].title.length(), kTitleCellCap - 1); // "a", 510 characters and "…"
        ASSERT_EQ(rows[row].position, 1);
    }
    EXPECT_EQ(rows.back().unlisted, kHits - static_cast<int>(kListedHitsCap));
    EXPECT_LT(growth, kBoundKibibytes) << "peak resident growth in KiB";
}

} // namespace
} // namespace torvash
