// SPDX-License-Identifier: MIT
// Search runs through the real fetching stack against the demo marketplace and against small shops whose
// pages and failures each test sets.
#include "DemoMarket.h"
#include "app/EndToEndSupport.h"
#include "fakes/FakeFrontEnd.h"
#include "fetch/FetchPage.h"
#include "run/SearchRun.h"
#include "support/TestServers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace torvash {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// 茶叶旗舰店, 小李的店
constexpr const char* kTeaFlagshipStore = "\xB2\xE8\xD2\xB6\xC6\xEC\xBD\xA2\xB5\xEA";
constexpr const char* kXiaoLisStore = "\xD0\xA1\xC0\xEE\xB5\xC4\xB5\xEA";

std::string entryOf(const PageAddressList& addresses, size_t index)
{
    return std::string(addresses.entryAt(static_cast<int32_t>(index)).bytes());
}

/** The demo seller's listings per page among the pages the keyword has, as the demo places them. */
std::map<int, int> listingsPerPage(const std::string& demoSeller, const std::string& keyword)
{
    std::map<int, int> listings;
    for (const demo::DemoSeller& seller : demo::demoSellers())
        if (seller.name == demoSeller)
            for (const int page : seller.pages)
                if (page <= demo::pageCountFor(keyword))
                    ++listings[page];
    return listings;
}

int markersIn(const std::string& text)
{
    int count = 0;
    for (size_t at = text.find("EventCanSelect"); at != std::string::npos;
         at = text.find("EventCanSelect", at + 1))
        ++count;
    return count;
}

/** The seller's `ordinal`-th listing on a served page: its markup from the listing's start up to the
 *  seller's name, and its place among the page's listings; empty when there is no such listing. */
struct ServedListing
{
    std::string markup;
    int position = 0;
};

ServedListing servedListing(const std::string& page, const std::string& seller, int ordinal)
{
    size_t name = std::string::npos;
    for (int i = 0; i < ordinal; ++i) {
        name = page.find("<span>" + seller + "</span>", name == std::string::npos ? 0 : name + 1);
        if (name == std::string::npos)
            return {};
    }
    const size_t start = page.rfind("EventCanSelect", name);
    if (start == std::string::npos)
        return {};
    return {page.substr(start, name - start),
            markersIn(page.substr(0, start + std::strlen("EventCanSelect")))};
}

/** The keyword as the first address carries it: every byte but A-Z a-z 0-9 - . _ ~ as %XX. */
std::string queryValue(const std::string& keyword)
{
    std::string encoded;
    for (const char c : keyword) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 || std::strchr("-._~", c) != nullptr) {
            encoded.push_back(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
            encoded += escape;
        }
    }
    return encoded;
}

/**
 * What a run for `keyword` (as sent, trimmed) and a demo seller must leave: the keyword's pages in
 * order up to its last; on each page that the demo gives the seller, one found row per listing carrying
 * that listing's own title and link, its place on the page and its rank over the run, the page cell on
 * the first only; one absent row on every other page; beside every row the address its page was
 * fetched from.
 */
void expectRowsOfDemoRun(const std::vector<ResultRow>& rows, const PageAddressList& addresses,
                         const std::string& root, const std::string& keyword, const std::string& demoSeller)
{
    ASSERT_EQ(addresses.count(), static_cast<int32_t>(rows.size()));
    const int lastPage = std::min(demo::pageCountFor(keyword), kResultPages);
    const std::map<int, int> listings = listingsPerPage(demoSeller, keyword);
    int listingsBefore = 0;
    size_t row = 0;
    for (int page = 1; page <= lastPage; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        ASSERT_LT(row, rows.size());
        const std::string address = entryOf(addresses, row);
        if (page == 1) {
            EXPECT_EQ(address, root + "/search?q=" + queryValue(keyword) + "&tab=coefp");
        } else {
            // The demo's next-page links carry the offset of the page's first listing.
            EXPECT_TRUE(address.starts_with(root + "/search?q=")) << address;
            EXPECT_TRUE(address.ends_with("&s=" + std::to_string((page - 1) * demo::kListingsPerPage)))
                << address;
        }
        const std::string served = demo::resultPage(keyword, page);

        const auto found = listings.find(page);
        if (found == listings.end()) {
            EXPECT_EQ(
                rows[row],
                (ResultRow{
                    Text(pageCell(page)), kNotFound, {}, RowStatus::Absent, {}, page, 0, 0, Text(address)}));
            ++row;
        }
        for (int ordinal = 1; found != listings.end() && ordinal <= found->second; ++ordinal, ++row) {
            SCOPED_TRACE("listing " + std::to_string(ordinal));
            ASSERT_LT(row, rows.size());
            const ResultRow& hit = rows[row];
            EXPECT_EQ(hit.page.bytes(), ordinal == 1 ? pageCell(page) : "");
            EXPECT_EQ(hit.status, RowStatus::Found);
            EXPECT_EQ(hit.pageNumber, page);
            const ServedListing listing = servedListing(served, demoSeller, ordinal);
            EXPECT_NE(listing.markup.find("title=\"" + std::string(hit.title.bytes()) + "\""),
                      std::string::npos)
                << hit.title.bytes();
            EXPECT_NE(listing.markup.find("href=\"" + std::string(hit.link.bytes()) + "\""),
                      std::string::npos)
                << hit.link.bytes();
            EXPECT_EQ(hit.position, listing.position);
            EXPECT_EQ(hit.rank, listingsBefore + listing.position);
            EXPECT_EQ(entryOf(addresses, row), address);
            EXPECT_EQ(hit.address.bytes(), address);
        }
        listingsBefore += markersIn(served);
    }
    EXPECT_EQ(row, rows.size()) << "rows beyond the keyword's last page";
}

class SearchRunEndToEndTest : public FetchingTest
{
protected:
    void SetUp() override
    {
        ASSERT_GT(m_market.bind(0), 0);
        m_market.start();
        m_root = m_market.root();
    }

    demo::DemoMarket m_market;
    std::string m_root;
};

TEST_F(SearchRunEndToEndTest, ListsTheSellersListingsOnTheirPagesAndOneAbsentRowOnEveryOtherPage)
{
    ASSERT_EQ(demo::pageCountFor(kTea), kResultPages);
    ASSERT_EQ(listingsPerPage(kTeaFlagshipStore, kTea), (std::map<int, int>{{1, 1}, {7, 3}, {37, 1}}));
    FakeFrontEnd frontEnd(kTea, kTeaFlagshipStore);

    SearchRun(setupFor(frontEnd, m_root));

    const std::vector<ResultRow> rows = frontEnd.rows();
    expectRowsOfDemoRun(rows, m_addresses, m_root, kTea, kTeaFlagshipStore);
    ASSERT_EQ(rows.size(), 102U);
    std::vector<std::string> cells;
    for (const ResultRow& row : rows)
        if (!row.page.empty())
            cells.emplace_back(row.page.bytes());
    ASSERT_EQ(cells.size(), 100U);
    EXPECT_EQ(cells[0], "001");
    EXPECT_EQ(cells[9], "010");
    EXPECT_EQ(cells[99], "100");
    // Page 1 and pages 2 to 6 take rows 0 to 5; page 7's three listings follow.
    EXPECT_EQ(rows[6].page.bytes(), "007");
    EXPECT_EQ(rows[7].page.bytes(), "");
    EXPECT_EQ(rows[8].page.bytes(), "");
    EXPECT_EQ(entryOf(m_addresses, 7), entryOf(m_addresses, 6));
    EXPECT_EQ(entryOf(m_addresses, 8), entryOf(m_addresses, 6));
    // Page 7's listings stand 4th, 17th and 30th among its 44.
    EXPECT_EQ(rows[6].position, 4);
    EXPECT_EQ(rows[8].rank, 6 * demo::kListingsPerPage + 30);
    const std::vector<std::string> operations = frontEnd.operations();
    ASSERT_GE(operations.size(), 2U);
    EXPECT_EQ(std::vector<std::string>(operations.end() - 2, operations.end()),
              (std::vector<std::string>{"SetRunning(false)", "RunEnded"}));
    EXPECT_FALSE(frontEnd.running());
    expectSummary(frontEnd.summary(), RunEnding::AllPages, kResultPages);
}

TEST_F(SearchRunEndToEndTest, RunEndsAtTheKeywordsLastPage)
{
    // 普洱, 龙井, 红茶, 绿茶, 花茶, 白茶, 黑茶, 黄茶: the demo gives about one keyword in seven fewer pages.
    const std::vector<std::string> candidates = {"\xC6\xD5\xB6\xFD", "\xC1\xFA\xBE\xAE", "\xBA\xEC\xB2\xE8",
                                                 "\xC2\xCC\xB2\xE8", "\xBB\xA8\xB2\xE8", "\xB0\xD7\xB2\xE8",
                                                 "\xBA\xDA\xB2\xE8", "\xBB\xC6\xB2\xE8"};
    const auto keyword = std::find_if(candidates.begin(), candidates.end(), [](const std::string& candidate) {
        return demo::pageCountFor(candidate) < kResultPages;
    });
    ASSERT_NE(keyword, candidates.end()) << "no candidate keyword has fewer than 100 pages";
    const int lastPage = demo::pageCountFor(*keyword);
    FakeFrontEnd frontEnd(Text(std::string_view(*keyword)), kTeaFlagshipStore);

    SearchRun(setupFor(frontEnd, m_root));

    const std::vector<ResultRow> rows = frontEnd.rows();
    expectRowsOfDemoRun(rows, m_addresses, m_root, *keyword, kTeaFlagshipStore);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().pageNumber, lastPage);
    expectSummary(frontEnd.summary(), RunEnding::ResultsEnd, lastPage);
    EXPECT_EQ(frontEnd.progress().size(), static_cast<size_t>(lastPage));
}

TEST_F(SearchRunEndToEndTest, SellerNameMatchesInAnyLetterCase)
{
    FakeFrontEnd frontEnd(kTea, "DEMO-SHOP");

    SearchRun(setupFor(frontEnd, m_root));

    const std::vector<ResultRow> rows = frontEnd.rows();
    expectRowsOfDemoRun(rows, m_addresses, m_root, kTea, "demo-shop");
    std::vector<std::string> pagesFound;
    for (const ResultRow& row : rows)
        if (row.status == RowStatus::Found)
            pagesFound.emplace_back(row.page.bytes());
    EXPECT_EQ(pagesFound, (std::vector<std::string>{"002", "010", "100"}));
}

struct TypedKeyword
{
    const char* name;
    const char* typed;
    const char* sent; // what the server must receive
};

void PrintTo(const TypedKeyword& keyword, std::ostream* out)
{
    *out << keyword.name;
}

class SearchRunKeywordEndToEndTest : public SearchRunEndToEndTest,
                                     public ::testing::WithParamInterface<TypedKeyword>
{};

TEST_P(SearchRunKeywordEndToEndTest, ReachesTheServerTrimmedWithItsInnerSpacesIntact)
{
    // The demo seller 小李的店 has two listings on page 1, whose titles hold the keyword the server got.
    FakeFrontEnd frontEnd(GetParam().typed, kXiaoLisStore);

    SearchRun(setupFor(frontEnd, m_root));

    const std::vector<ResultRow> rows = frontEnd.rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(rows[0].title.bytes().find(GetParam().sent), std::string_view::npos) << rows[0].title.bytes();
    expectRowsOfDemoRun(rows, m_addresses, m_root, GetParam().sent, kXiaoLisStore);
}

// 红 茶
INSTANTIATE_TEST_SUITE_P(
    Keywords, SearchRunKeywordEndToEndTest,
    ::testing::Values(TypedKeyword{"InnerSpace", "\xBA\xEC \xB2\xE8", "\xBA\xEC \xB2\xE8"},
                      TypedKeyword{"SpacesAroundAndInside", "  \xBA\xEC \xB2\xE8 ", "\xBA\xEC \xB2\xE8"}),
    [](const auto& info) { return std::string(info.param.name); });

// 上一页, 下一页
constexpr const char* kPreviousPage = "\xC9\xCF\xD2\xBB\xD2\xB3";
constexpr const char* kNextPage = "\xCF\xC2\xD2\xBB\xD2\xB3";

/** A result page holding one listing per seller name, titled "listing ID-n" and linked to
 *  "//item.test/ID-n", with a next-page link unless `next` is empty. */
std::string shopPage(const std::vector<std::string>& sellers, const std::string& id, const std::string& next)
{
    std::string html = "<html><body><div class=\"items\">\n";
    for (size_t i = 0; i < sellers.size(); ++i) {
        const std::string item = id + "-" + std::to_string(i + 1);
        html += "<div class=\"item EventCanSelect\"><a title=\"listing " + item + "\" href=\"//item.test/" +
                item + "\">x</a><span>" + sellers[i] + "</span></div>\n";
    }
    html += "</div><div class=\"pager\"><span>" + std::string(kPreviousPage) + "</span>";
    if (!next.empty())
        html += "<a href=\"" + next + "\" class=\"next\">" + kNextPage + "</a>";
    return html + "</div></body></html>\n";
}

/**
 * Result pages on a loopback server, one listing per name in `sellersPerPage`: page 1 answers the
 * first search address, page n "/pn", and each links to the next but the last. `answer` may answer a
 * request for a page itself, told which request of that page it is (1 for the first), and says whether
 * it did. Counts the requests of each page and of the root.
 */
class PagedShop
{
public:
    using Answer = std::function<bool(int page, int request, httplib::Response& response)>;

    explicit PagedShop(std::vector<std::vector<std::string>> sellersPerPage, Answer answer = {})
        : m_sellersPerPage(std::move(sellersPerPage))
        , m_answer(std::move(answer))
    {
        m_server.routes().Get(
            "/search", [this](const httplib::Request&, httplib::Response& response) { serve(1, response); });
        m_server.routes().Get(R"(/p(\d+))",
                              [this](const httplib::Request& request, httplib::Response& response) {
                                  serve(std::stoi(request.matches[1].str()), response);
                              });
        m_server.routes().Get("/", [this](const httplib::Request&, httplib::Response& response) {
            ++m_rootRequests;
            response.set_content(demo::frontPage(), "text/html; charset=GBK");
        });
        m_server.start();
    }

    [[nodiscard]] std::string root() const { return m_server.address(""); }
    [[nodiscard]] std::string pageAddress(int page) const
    {
        return page == 1 ? root() + "/search?q=tea&tab=coefp" : root() + "/p" + std::to_string(page);
    }
    [[nodiscard]] int requestsOf(int page) const
    {
        const std::scoped_lock guard(m_lock);
        const auto requests = m_requests.find(page);
        return requests == m_requests.end() ? 0 : requests->second;
    }
    [[nodiscard]] int rootRequests() const { return m_rootRequests; }

private:
    void serve(int page, httplib::Response& response)
    {
        int request = 0;
        {
            const std::scoped_lock guard(m_lock);
            request = ++m_requests[page];
        }
        if (m_answer && m_answer(page, request, response))
            return;
        const auto pages = static_cast<int>(m_sellersPerPage.size());
        if (page > pages) {
            response.status = 404;
            return;
        }
        response.set_content(shopPage(m_sellersPerPage[static_cast<size_t>(page - 1)], std::to_string(page),
                                      page < pages ? "/p" + std::to_string(page + 1) : ""),
                             "text/html; charset=GBK");
    }

    const std::vector<std::vector<std::string>> m_sellersPerPage;
    const Answer m_answer;
    mutable std::mutex m_lock;
    std::map<int, int> m_requests;
    std::atomic<int> m_rootRequests = 0;
    HttpTestServer m_server; // last, so that it stops before what its handlers use goes
};

ResultRow absentRow(const PagedShop& shop, int page)
{
    return {Text(pageCell(page)),        kNotFound, {}, RowStatus::Absent, {}, page, 0, 0,
            Text(shop.pageAddress(page))};
}

ResultRow emptyRow(const PagedShop& shop, int page)
{
    return {Text(pageCell(page)),        Text(kEmptyPageTitle), {}, RowStatus::Empty, {}, page, 0, 0,
            Text(shop.pageAddress(page))};
}

ResultRow foundRow(const PagedShop& shop, int page, const std::string& item, int32_t position, int32_t rank,
                   bool firstOnPage = true)
{
    return {Text(firstOnPage ? pageCell(page) : ""),
            Text("listing " + item),
            Text("//item.test/" + item),
            RowStatus::Found,
            {},
            page,
            position,
            rank,
            Text(shop.pageAddress(page))};
}

using PagedRunTest = FetchingTest;

TEST_F(PagedRunTest, RanksCountEveryListingOfTheEarlierPagesAndTheRunEndsWhereTheResultsEnd)
{
    const std::string s = kTeaFlagshipStore;
    std::vector<std::string> fortyFour(44, "x");
    fortyFour.back() = s;
    // Pages of 3, 0, 5, 44, 1, 2 and 10 listings; page 7 has no next-page link. Page 2, without any
    // listing, is a page of its own kind, and the run follows its link.
    PagedShop shop({{"x", "x", s},
                    {},
                    {s, "x", "x", "x", s},
                    fortyFour,
                    {"x"},
                    {"x", "x"},
                    {"x", "x", "x", "x", "x", "x", "x", "x", "x", s}});
    FakeFrontEnd frontEnd("tea", kTeaFlagshipStore);

    SearchRun(setupFor(frontEnd, shop.root()));

    const std::vector<ResultRow> expected = {
        foundRow(shop, 1, "1-3", 3, 3),
        emptyRow(shop, 2),
        foundRow(shop, 3, "3-1", 1, 4),
        foundRow(shop, 3, "3-5", 5, 8, false),
        foundRow(shop, 4, "4-44", 44, 52),
        absentRow(shop, 5),
        absentRow(shop, 6),
        foundRow(shop, 7, "7-10", 10, 65),
    };
    EXPECT_EQ(frontEnd.rows(), expected);
    ASSERT_EQ(m_addresses.count(), static_cast<int32_t>(expected.size()));
    for (size_t row = 0; row < expected.size(); ++row)
        EXPECT_EQ(entryOf(m_addresses, row), std::string(expected[row].address.bytes()));
    expectSummary(frontEnd.summary(), RunEnding::ResultsEnd, 7);
    EXPECT_EQ(frontEnd.progress(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
    for (int page = 1; page <= 8; ++page)
        EXPECT_EQ(shop.requestsOf(page), page <= 7 ? 1 : 0) << "page " << page;
    EXPECT_EQ(shop.rootRequests(), 0);
}

/** A loopback port bound but not listening: a connection to it is refused. */
class RefusingPort
{
public:
    RefusingPort()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot bind a refusing port");
        m_port = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(m_socket); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    [[nodiscard]] std::string address(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    int m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    int m_port = 0;
};

enum class Misbehaviour
{
    TimeOut,              // answers once the fetch has given up at the page's one-second time-out
    Refuse,               // the connection is refused
    Http503,              // five listings of others, and a next-page link
    Http500WithTheSeller, // four listings, the seller's last, and a next-page link
    EmptyBody,            // 200 and nothing
};

struct MiddlePageFailure
{
    const char* name;
    Misbehaviour misbehaviour;
    int failingAnswers;   // page 3's first answers that misbehave; the later ones are as served
    int fetches;          // of page 3
    const char* reason;   // of page 3's failed row; null when page 3 ends up listed
    bool fromErrorAnswer; // page 3 is listed from the 500 answer
};

void PrintTo(const MiddlePageFailure& failure, std::ostream* out)
{
    *out << failure.name;
}

class MiddlePageFailureTest : public FetchingTest, public ::testing::WithParamInterface<MiddlePageFailure>
{};

TEST_P(MiddlePageFailureTest, IsTriedAgainUnlessTimedOutAndEndsTheRunWhenItStaysFailed)
{
    const MiddlePageFailure& c = GetParam();
    const std::string s = kTeaFlagshipStore;
    std::atomic<int> page3FetchesEnded = 0;
    PagedShop shop(
        {{"x", "x", "x"}, {"x", "x", "x"}, {"x", s, "x"}, {"x", "x", "x"}, {s, "x", "x"}},
        [&c, &s, &page3FetchesEnded](int page, int request, httplib::Response& response) {
            if (page != 3 || request > c.failingAnswers)
                return false;
            switch (c.misbehaviour) {
            case Misbehaviour::TimeOut:
                // Too late however slowly the machine goes: the fetch that asked has ended.
                waitFor([&] { return page3FetchesEnded >= request; }, kPatience);
                return false;
            case Misbehaviour::Refuse:
                return false;
            case Misbehaviour::Http503:
                response.status = 503;
                response.set_content(shopPage({"a", "b", "c", "d", "e"}, "busy", "/p4"), "text/html");
                return true;
            case Misbehaviour::Http500WithTheSeller:
                response.status = 500;
                response.set_content(shopPage({"a", "b", "c", s}, "error", "/p4"), "text/html");
                return true;
            case Misbehaviour::EmptyBody:
                response.set_content("", "text/html");
                return true;
            }
            return false;
        });
    RefusingPort refusing;
    FakeFrontEnd frontEnd("tea", kTeaFlagshipStore);
    SearchRunSetup setup = setupFor(frontEnd, shop.root(), 1);
    int fetchesOfPage3 = 0;
    setup.fetchPage = [&, fetch = setup.fetchPage](TextView address, std::stop_token stop) {
        if (!address.bytes().ends_with("/p3"))
            return fetch(address, std::move(stop));
        ++fetchesOfPage3;
        const bool refused = c.misbehaviour == Misbehaviour::Refuse && fetchesOfPage3 <= c.failingAnswers;
        const FetchResult result =
            fetch(refused ? Text(refusing.address("/p3")) : Text(address), std::move(stop));
        ++page3FetchesEnded;
        return result;
    };

    SearchRun(setup);

    EXPECT_EQ(fetchesOfPage3, c.fetches);
    std::vector<ResultRow> expected = {absentRow(shop, 1), absentRow(shop, 2)};
    if (c.reason != nullptr) {
        expected.push_back({"003",
                            Text(std::string(kFailedPrefix) + c.reason),
                            {},
                            RowStatus::Failed,
                            c.reason,
                            3,
                            0,
                            0,
                            Text(shop.pageAddress(3))});
        expectSummary(frontEnd.summary(), RunEnding::PageFailed, 3, c.reason);
        EXPECT_EQ(shop.requestsOf(4), 0);
    } else {
        // The 500 answer holds one listing more than page 3 as served, which counts toward page 5's rank.
        expected.push_back(c.fromErrorAnswer ? foundRow(shop, 3, "error-4", 4, 10)
                                             : foundRow(shop, 3, "3-2", 2, 8));
        expected.push_back(absentRow(shop, 4));
        expected.push_back(foundRow(shop, 5, "5-1", 1, c.fromErrorAnswer ? 14 : 13));
        expectSummary(frontEnd.summary(), RunEnding::ResultsEnd, 5);
    }
    EXPECT_EQ(frontEnd.rows(), expected);
    EXPECT_EQ(m_addresses.count(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(shop.rootRequests(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, MiddlePageFailureTest,
    ::testing::Values(
        MiddlePageFailure{"TimeOutIsNotTriedAgain", Misbehaviour::TimeOut, 1, 1, kTimedOutReason, false},
        MiddlePageFailure{"RefusedOnce", Misbehaviour::Refuse, 1, 2, nullptr, false},
        MiddlePageFailure{"RefusedEachTime", Misbehaviour::Refuse, 3, 3, kCannotConnectReason, false},
        MiddlePageFailure{"Http503Twice", Misbehaviour::Http503, 2, 3, nullptr, false},
        MiddlePageFailure{"Http503EachTime", Misbehaviour::Http503, 3, 3, "HTTP 503", false},
        MiddlePageFailure{"Http500WithTheSeller", Misbehaviour::Http500WithTheSeller, 3, 1, nullptr, true},
        MiddlePageFailure{"EmptyBodyOnce", Misbehaviour::EmptyBody, 1, 2, nullptr, false},
        MiddlePageFailure{"EmptyBodyEachTime", Misbehaviour::EmptyBody, 3, 3, kBlankPageReason, false}),
    [](const auto& info) { return std::string(info.param.name); });

/** Far above what ending a run takes on the busiest machine, far below the default time-out of the page
 *  that a run which was not stopped would wait out. */
constexpr auto kPromptly = 10s;
static_assert(kPromptly < std::chrono::seconds(kDefaultFetchTimeoutSeconds) / 4);

class SearchRunnerEndToEndTest : public FetchingTest
{
protected:
    /** Destroys the runner, which must end its run at once; from then on the run touches nothing. */
    static void expectDestructionStopsTheRun(std::unique_ptr<SearchRunner>& runner,
                                             const FakeFrontEnd& frontEnd)
    {
        const Clock::time_point started = Clock::now();
        runner.reset();
        EXPECT_LT(Clock::now() - started, kPromptly);

        const std::vector<std::string> atStop = frontEnd.operations();
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(frontEnd.operations(), atStop);
        const std::optional<RunSummary> summary = frontEnd.summary();
        ASSERT_TRUE(summary.has_value());
        EXPECT_EQ(summary->ending, RunEnding::Stopped);
        // A stop may come anywhere in a page: the last page handled lies between the last one listed and
        // the last one shown as under way.
        const std::vector<ResultRow> rows = frontEnd.rows();
        const std::vector<int32_t> progress = frontEnd.progress();
        EXPECT_GE(summary->lastPage, rows.empty() ? 0 : rows.back().pageNumber);
        EXPECT_LE(summary->lastPage, progress.empty() ? 0 : progress.back());
    }
};

TEST_F(SearchRunnerEndToEndTest, StartsOneRunAtATimeAndAnotherOnceTheFirstHasStopped)
{
    RawResponder silent(neverAnswer);
    FakeFrontEnd frontEnd(kTea, kTeaFlagshipStore);
    SearchRunner runner(setupFor(frontEnd, silent.address("")));

    ASSERT_TRUE(runner.StartSearchRun());
    ASSERT_TRUE(waitFor([&] { return silent.requestHeads().size() == 1; }, kPatience));
    const std::vector<std::string> beforeSecondClick = frontEnd.operations();
    EXPECT_FALSE(runner.StartSearchRun());
    EXPECT_TRUE(runner.running());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(frontEnd.operations(), beforeSecondClick);
    EXPECT_EQ(silent.requestHeads().size(), 1U);

    runner.stopAndWait();
    EXPECT_FALSE(runner.running());
    EXPECT_TRUE(runner.StartSearchRun());
    EXPECT_TRUE(waitFor([&] { return silent.requestHeads().size() == 2; }, kPatience));
}

TEST_F(SearchRunnerEndToEndTest, DestructionStopsARunWaitingOnAPageThatNeverComes)
{
    RawResponder silent(neverAnswer);
    FakeFrontEnd frontEnd(kTea, kTeaFlagshipStore);
    auto runner = std::make_unique<SearchRunner>(setupFor(frontEnd, silent.address("")));
    ASSERT_TRUE(runner->StartSearchRun());
    ASSERT_TRUE(waitFor([&] { return silent.requestHeads().size() == 1; }, kPatience));

    expectDestructionStopsTheRun(runner, frontEnd);
    EXPECT_TRUE(frontEnd.rows().empty());
    EXPECT_EQ(m_addresses.count(), 0);
}

TEST_F(SearchRunnerEndToEndTest, DestructionStopsARunInTheMiddleOfItsPages)
{
    demo::DemoMarket market;
    ASSERT_GT(market.bind(0), 0);
    market.start();
    FakeFrontEnd frontEnd(kTea, kTeaFlagshipStore);
    SearchRunSetup setup = setupFor(frontEnd, market.root());
    // Past page 20 the run waits for the stop: it is still in its pages when the stop comes, however the
    // threads are scheduled, and the stop may come anywhere from page 10 on.
    setup.fetchPage = [fetch = setup.fetchPage, fetches = 0](TextView address, std::stop_token stop) mutable {
        if (++fetches > 20) {
            std::mutex lock;
            std::condition_variable_any stopped;
            std::unique_lock guard(lock);
            stopped.wait_for(guard, stop, kPatience, [] { return false; });
        }
        return fetch(address, std::move(stop));
    };
    auto runner = std::make_unique<SearchRunner>(setup);
    ASSERT_TRUE(runner->StartSearchRun());
    ASSERT_TRUE(waitFor([&] { return m_addresses.count() >= 10; }, kPatience));

    expectDestructionStopsTheRun(runner, frontEnd);
    EXPECT_LT(m_addresses.count(), kResultPages);
    const std::vector<std::string> operations = frontEnd.operations();
    EXPECT_EQ(operations.back(), "RunEnded");
    EXPECT_EQ(std::count(operations.begin(), operations.end(), "SetRunning(false)"), 0);
}

TEST_F(SearchRunnerEndToEndTest, AddressListCanBeReadWhileARunAppends)
{
    demo::DemoMarket market;
    ASSERT_GT(market.bind(0), 0);
    market.start();
    const std::string root = market.root();
    FakeFrontEnd frontEnd(kTea, kTeaFlagshipStore);
    std::atomic<bool> runEnded = false;
    std::atomic<int> shrank = 0;
    std::atomic<int> foreignEntries = 0;
    std::atomic<int> partialCounts = 0;
    SearchRunSetup setup = setupFor(frontEnd, root);
    // From its second page on, the run waits until the reader has seen the list part-filled, so that the
    // two overlap however the threads are scheduled.
    setup.fetchPage = [&, fetch = setup.fetchPage](TextView address, std::stop_token stop) {
        if (m_addresses.count() > 0)
            waitFor([&] { return partialCounts > 0; }, kPatience);
        return fetch(address, std::move(stop));
    };
    SearchRunner runner(setup);

    std::thread reader([&] {
        int32_t seen = 0;
        while (!runEnded) {
            const int32_t count = m_addresses.count();
            if (count < seen)
                ++shrank;
            if (count > 0) {
                if (!m_addresses.entryAt(count - 1).bytes().starts_with(root))
                    ++foreignEntries;
                if (!m_addresses.entryAt(count / 2).bytes().starts_with(root))
                    ++foreignEntries;
                if (count < kResultPages)
                    ++partialCounts;
            }
            seen = count;
        }
    });
    const bool started = runner.StartSearchRun();
    const bool ended = started && waitFor([&] { return !runner.running(); }, 2 * kPatience);
    runEnded = true;
    reader.join();

    ASSERT_TRUE(started);
    ASSERT_TRUE(ended);
    EXPECT_EQ(shrank, 0);
    EXPECT_EQ(foreignEntries, 0);
    EXPECT_GT(partialCounts, 0) << "the reader never saw the list while the run was filling it";
    EXPECT_EQ(m_addresses.count(), static_cast<int32_t>(frontEnd.rows().size()));
    EXPECT_GE(m_addresses.count(), kResultPages);
}

} // namespace
} // namespace torvash
