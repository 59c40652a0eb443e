// SPDX-License-Identifier: MIT
#include "run/SearchRun.h"

#include "fakes/FakeFrontEnd.h"
#include "text/TextOperations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <numeric>
#include <thread>

namespace torvash {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const Text kRoot = "http://shop.test";
const Text kFirst = "http://shop.test/search?q=tea&tab=coefp";
// The title expected on a page's row when the page lists none of the seller's listings.
const Text kNotFound = "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD";                 // 没有找到
// The prefix of a failed row's title, followed by the failure reason.
const std::string kFailed = "\xBC\xD3\xD4\xD8\xCA\xA7\xB0\xDC\xA3\xBA";    // 加载失败：
constexpr const char* kTimedOut = "\xB3\xAC\xCA\xB1";                      // 超时
constexpr const char* kCannotConnect = "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3"; // 无法连接
constexpr const char* kBlankPage = "\xBF\xD5\xB0\xD7\xD2\xB3\xC3\xE6";     // 空白页面
// The mark appended to a cell that was cut to its cap. It is two bytes long, as the cap test's
// byte counts show.
const std::string kCutMark = "\xA1\xAD";                                   // …
const std::string kNextPage = "\xCF\xC2\xD2\xBB\xD2\xB3";
const std::string kPreviousPage = "\xC9\xCF\xD2\xBB\xD2\xB3";
// The two retry delays for a failed page. The failing-page tests therefore wait 40 ms in all
// instead of the default one and three seconds.
constexpr RetryDelays kShortDelays = {10ms, 30ms};

// One listing block as the scan reads it: a div marked `EventCanSelect` holding an anchor with the
// title and link, then the seller in a span. The link defaults to "/item/" plus the title.
std::string listing(const std::string& title, const std::string& seller, const std::string& link = {})
{
    return "<div EventCanSelect><a title=\"" + title + "\" href=\"" +
           (link.empty() ? "/item/" + title : link) + "\">x</a><span>" + seller + "</span></div>";
}

// Follows the listings with a previous-page label that is not a link and a next-page anchor of
// class `next` pointing at `nextLink`.
std::string withPager(const std::string& listings, const std::string& nextLink)
{
    return listings + "<span>" + kPreviousPage + "</span><a href=\"" + nextLink + "\" class=\"next\">" +
           kNextPage + "</a>";
}

Text at(const std::string& path)
{
    return ConcatText(kRoot, Text(path));
}

// A page fetched with status 200 and no failure.
FetchResult served(const std::string& page)
{
    return FetchResult{Bytes(page), {FetchFailure::None, 200}};
}

FetchResult failed(FetchFailure failure, int32_t status = 0, const std::string& page = {})
{
    return FetchResult{Bytes(page), {failure, status}};
}

/** A site of scripted answers by address; every other address answers 404. Records each fetch. */
class ScriptedSite
{
public:
    /** The address gives these answers in turn, the last one for good. */
    void serve(const Text& address, std::vector<FetchResult> answers)
    {
        // Later fetches of the address take the answers in turn. The per-address turn counter is
        // kept separately in `m_turns`.
        m_answers[std::string(address.bytes())] = std::move(answers);
    }
    void serve(const Text& address, const std::string& page) { serve(address, {served(page)}); }

    PageFetcher fetcher()
    {
        // The returned fetcher captures `this`, so the site must outlive every run that uses it.
        // The stop token is ignored here, so a scripted fetch always returns at once.
        return [this](TextView address, std::stop_token) {
            std::function<void(int)> onFetch;
            // Addresses that were never served answer HTTP 404 with an empty body.
            FetchResult answer = failed(FetchFailure::HttpStatus, 404);
            int fetch = 0;
            {
                const std::scoped_lock guard(m_lock);
                m_fetched.emplace_back(address);
                m_times.push_back(Clock::now());
                fetch = static_cast<int>(m_fetched.size());
                const std::string key(address.bytes());
                const auto answers = m_answers.find(key);
                if (answers != m_answers.end()) {
                    // Clamped so the last answer repeats. Example: answers {503, served} give 503
                    // on the first fetch and the served page on the second and every later one.
                    const size_t turn = m_turns[key]++;
                    answer = answers->second[std::min(turn, answers->second.size() - 1)];
                }
                // The action is copied under the lock but called after it is released. The action
                // can then change the front end or request a stop without holding the site's lock.
                onFetch = m_onFetch;
            }
            if (onFetch)
                onFetch(fetch);
            return answer;
        };
    }

    /** Called with the fetch's number (1 for the first) as each fetch is under way. */
    void onFetch(std::function<void(int)> action)
    {
        const std::scoped_lock guard(m_lock);
        m_onFetch = std::move(action);
    }

    std::vector<Text> fetched() const
    {
        const std::scoped_lock guard(m_lock);
        return m_fetched;
    }
    std::vector<Clock::time_point> fetchTimes() const
    {
        const std::scoped_lock guard(m_lock);
        return m_times;
    }

private:
    // Mutable so the const getters can lock it. Fetches may come from a runner's thread while the
    // test reads `fetched()`.
    mutable std::mutex m_lock;
    std::map<std::string, std::vector<FetchResult>> m_answers;
    std::map<std::string, size_t> m_turns;
    std::vector<Text> m_fetched;
    std::vector<Clock::time_point> m_times;
    std::function<void(int)> m_onFetch;
};

struct RunResult
{
    std::vector<ResultRow> rows;
    std::vector<Text> addresses;
    RunSummary summary;
};

/**
 * One run with short retry delays, over an address list that still holds an entry of an earlier run.
 * Whatever the run does, it hands over one summary, and each row comes while the list holds the rows
 * before it only, its own address following it.
 */
RunResult run(FakeFrontEnd& frontEnd, ScriptedSite& site, const std::stop_token& stop = {},
              const Text& root = kRoot)
{
    // The list starts with a leftover entry. The checks below, that the list's length equals the
    // row count and that addresses match rows, then show that the run clears what an earlier run
    // left.
    PageAddressList addresses;
    addresses.append("http://shop.test/from-the-last-run");
    frontEnd.watchAddresses(addresses);
    SearchRun(SearchRunSetup{frontEnd, addresses, site.fetcher(), root, kShortDelays}, stop);

    // A run that gave no summary yields an empty one, and the count check below then fails.
    RunResult result{frontEnd.rows(), {}, frontEnd.summary().value_or(RunSummary{})};
    for (int32_t i = 0; i < addresses.count(); ++i)
        result.addresses.push_back(addresses.entryAt(i));
    EXPECT_EQ(frontEnd.summaries().size(), 1U);
    // The expected list sizes at each row are 0, 1, 2 and so on. This is what the fake recorded
    // through `watchAddresses`.
    std::vector<int32_t> inStep(result.rows.size());
    std::iota(inStep.begin(), inStep.end(), 0);
    EXPECT_EQ(frontEnd.addressesAtRows(), inStep);
    EXPECT_EQ(result.addresses.size(), result.rows.size());
    for (size_t row = 0; row < std::min(result.rows.size(), result.addresses.size()); ++row)
        EXPECT_EQ(result.addresses[row], result.rows[row].address) << "row " << row;
    return result;
}

// Drops seller reads from the operation log, since their number grows with the listings scanned
// and would make every expected sequence depend on page contents.
std::vector<std::string> withoutSellerReads(const std::vector<std::string>& operations)
{
    std::vector<std::string> kept;
    std::copy_if(operations.begin(), operations.end(), std::back_inserter(kept),
                 [](const std::string& operation) { return operation != "FieldText(seller)"; });
    return kept;
}

void expectSummary(const RunSummary& summary, RunEnding ending, int32_t lastPage, const Text& reason = {})
{
    EXPECT_EQ(summary.ending, ending);
    EXPECT_EQ(summary.lastPage, lastPage);
    EXPECT_EQ(summary.reason, reason);
}

// A keyword or seller that is empty after trimming must show its message and end the run as
// `InputRefused` at page 0. This must happen with no row, no address and no fetch. The keyword is
// checked first, so an empty keyword is refused before the seller is ever read.
TEST(SearchRun, EmptyFieldGetsItsMessageAndTheRunEndsRefusedBeforeAnyPage)
{
    struct Case
    {
        const char* name;
        Text keyword;
        Text seller;
        Text message;
        std::vector<std::string> operations;
    };
    // Each case's `message` is the refusal text the front end must show. `operations` is the exact
    // call sequence expected.
    const Case cases[] = {
        {"empty keyword",
         "",
         "shop",
         "\xC7\xEB\xCA\xE4\xC8\xEB\xB2\xE9\xD1\xAF\xB5\xC4\xB9\xD8\xBC\xFC\xB4\xCA",
         {"ClearResultRows", "SetRunning(true)", "FieldText(keyword)", "ShowMessage", "SetRunning(false)",
          "RunEnded"}},
        {"empty seller",
         "tea",
         "",
         "\xC7\xEB\xCA\xE4\xC8\xEB\xB2\xE9\xD1\xAF\xB5\xC4\xCD\xFA\xCD\xFA\xC3\xFB",
         {"ClearResultRows", "SetRunning(true)", "FieldText(keyword)", "FieldText(seller)", "ShowMessage",
          "SetRunning(false)", "RunEnded"}},
        {"keyword of spaces, the ideographic one among them",
         " \xA1\xA1  ",
         "shop",
         "\xC7\xEB\xCA\xE4\xC8\xEB\xB2\xE9\xD1\xAF\xB5\xC4\xB9\xD8\xBC\xFC\xB4\xCA",
         {"ClearResultRows", "SetRunning(true)", "FieldText(keyword)", "ShowMessage", "SetRunning(false)",
          "RunEnded"}},
        {"seller of spaces",
         "tea",
         "   ",
         "\xC7\xEB\xCA\xE4\xC8\xEB\xB2\xE9\xD1\xAF\xB5\xC4\xCD\xFA\xCD\xFA\xC3\xFB",
         {"ClearResultRows", "SetRunning(true)", "FieldText(keyword)", "FieldText(seller)", "ShowMessage",
          "SetRunning(false)", "RunEnded"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFrontEnd frontEnd(c.keyword, c.seller);
        ScriptedSite site;

        const RunResult result = run(frontEnd, site);

        EXPECT_EQ(frontEnd.messages(), std::vector{c.message});
        EXPECT_EQ(frontEnd.operations(), c.operations);
        expectSummary(result.summary, RunEnding::InputRefused, 0);
        EXPECT_TRUE(result.rows.empty());
        EXPECT_TRUE(result.addresses.empty());
        EXPECT_TRUE(site.fetched().empty());
        // The run turned the busy state on and then back off, as the `SetRunning` pair in each
        // sequence shows.
        EXPECT_FALSE(frontEnd.running());
    }
}

// The keyword is trimmed, including the ideographic space at its end, and then percent-encoded
// into the `q` value. Spaces become %20 and bytes of 0x80 and above are encoded. Reserved marks
// such as & = + # ? / % are encoded too, so "%41" becomes "%2541" and cannot pass for an encoded
// letter. Only `~ . _ -` are kept as they stand.
TEST(SearchRun, FirstAddressHoldsTheTrimmedKeywordPercentEncodedAsAQueryValue)
{
    struct Case
    {
        const char* name;
        Text keyword;
        Text address;
    };
    const Case cases[] = {
        {"spaces around, inner spaces, GBK, & and =", "  red tea \xBA\xEC&a=b \xA1\xA1",
         "http://shop.test/search?q=red%20tea%20%BA%EC%26a%3Db&tab=coefp"},
        {"% + # ? / and the unreserved marks", "%41+x#y?z/~._-",
         "http://shop.test/search?q=%2541%2Bx%23y%3Fz%2F~._-&tab=coefp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFrontEnd frontEnd(c.keyword, "shop");
        ScriptedSite site;

        run(frontEnd, site);

        ASSERT_FALSE(site.fetched().empty());
        EXPECT_EQ(site.fetched().front(), c.address);
        EXPECT_TRUE(frontEnd.messages().empty());
    }
}

// The keyword is read twice, once for the empty check and once to build the first address. Each
// page's progress comes before its rows. Page 2 lists only another seller, yet it still yields its
// one row.
TEST(SearchRun, CallsTheFrontEndInOrderWithProgressBeforeEachPage)
{
    ScriptedSite site;
    site.serve(kFirst, withPager(listing("t1", "shop") + listing("t2", "shop"), "/p2"));
    site.serve(at("/p2"), listing("other", "elsewhere"));
    FakeFrontEnd frontEnd("tea", "shop");

    run(frontEnd, site);

    EXPECT_EQ(
        withoutSellerReads(frontEnd.operations()),
        (std::vector<std::string>{"ClearResultRows", "SetRunning(true)", "FieldText(keyword)",
                                  "FieldText(keyword)", "ShowProgress(1)", "AddResultRow", "AddResultRow",
                                  "ShowProgress(2)", "AddResultRow", "SetRunning(false)", "RunEnded"}));
    EXPECT_EQ(frontEnd.progress(), (std::vector<int32_t>{1, 2}));
    EXPECT_FALSE(frontEnd.running());
}

// Row fields in order are: page label, title, link, status, reason, page number, position on the
// page, rank over the run, and page address. Rank is the listings before the page plus the
// position. For example, t3 is second on page 3 after 4 + 3 listings, so its rank is 9. Seller
// names match regardless of letter case ("SHOP").
TEST(SearchRun, RowsCarryTheirStatusPlaceOnThePageAndRankOverTheRunUntilTheResultsEnd)
{
    // Page 1: four listings, the seller's second and fourth. Page 2: three listings, none of the
    // seller's. Page 3: the seller's listing second of two, and no next-page link.
    ScriptedSite site;
    site.serve(kFirst, withPager(listing("o1", "x") + listing("t1", "shop") + listing("o2", "x") +
                                     listing("t2", "SHOP"),
                                 "/p2"));
    site.serve(at("/p2"), withPager(listing("o3", "x") + listing("o4", "x") + listing("o5", "x"), "/p3"));
    site.serve(at("/p3"), listing("o6", "x") + listing("t3", "shop"));
    // The root is served with a seller's listing that must never show up, since the run starts
    // from the search address and never fetches the root.
    site.serve(kRoot, withPager(listing("t4", "shop"), "/p3"));
    FakeFrontEnd frontEnd("tea", "shop");

    const RunResult result = run(frontEnd, site);

    // The page label appears only on a page's first row, which is why t2's is empty.
    const std::vector<ResultRow> expected = {
        {"001", "t1", "/item/t1", RowStatus::Found, {}, 1, 2, 2, kFirst},
        {"", "t2", "/item/t2", RowStatus::Found, {}, 1, 4, 4, kFirst},
        {"002", kNotFound, {}, RowStatus::Absent, {}, 2, 0, 0, at("/p2")},
        {"003", "t3", "/item/t3", RowStatus::Found, {}, 3, 2, 9, at("/p3")},
    };
    EXPECT_EQ(result.rows, expected);
    expectSummary(result.summary, RunEnding::ResultsEnd, 3);
    EXPECT_EQ(site.fetched(), (std::vector<Text>{kFirst, at("/p2"), at("/p3")})); // not the root
    EXPECT_EQ(frontEnd.progress(), (std::vector<int32_t>{1, 2, 3}));
}

// Only the first 1,000 hits on a page become rows. One `Unlisted` row carries the remaining count
// of 3. The next page's ranks still count all 1,003, so "last" at position 2 has rank 1,005.
TEST(SearchRun, APageListsAThousandOfTheSellersListingsCountsTheRestAndHandsItsRowsOverInOneStep)
{
    // Page 1, under a 100 KB address (a long keyword): 1,003 of the seller's listings; page 2: one more,
    // ranked after all of page 1's.
    std::string listings;
    for (int i = 1; i <= 1003; ++i)
        listings += listing("t" + std::to_string(i), "shop");
    const std::string keyword(100000, 'a');
    const Text longFirst = at("/search?q=" + keyword + "&tab=coefp");
    ScriptedSite site;
    site.serve(longFirst, withPager(listings, "/p2"));
    site.serve(at("/p2"), listing("o", "x") + listing("last", "shop"));
    FakeFrontEnd frontEnd(Text(keyword), "shop");

    const RunResult result = run(frontEnd, site);

    // Rows are 1,000 listings plus one `Unlisted` row from page 1, plus one from page 2.
    ASSERT_EQ(result.rows.size(), 1000U + 1U + 1U);
    const std::vector<ResultRow> page1(result.rows.begin(), result.rows.end() - 1);
    EXPECT_EQ(page1[999].title, Text("t1000"));
    EXPECT_EQ(page1[999].rank, 1000);
    const Text unlisted("\xB1\xBE\xD2\xB3\xC1\xED\xD3\xD0 3 "
                        "\xB8\xF6\xB8\xC3\xC2\xF4\xBC\xD2\xB5\xC4\xC9\xCC\xC6\xB7\xCE\xB4\xC1\xD0\xB3\xF6");
    EXPECT_EQ(page1[1000], (ResultRow{.title = unlisted,
                                      .status = RowStatus::Unlisted,
                                      .pageNumber = 1,
                                      .address = longFirst,
                                      .unlisted = 3}));
    EXPECT_EQ(result.rows.back().rank, 1003 + 2);
    // The page's rows hold its 100 KB address once, not 1,001 times.
    for (const ResultRow& row : page1)
        ASSERT_EQ(row.address.bytes().data(), page1[0].address.bytes().data());
    // All of a page's rows reach the front end in one call, whatever their number.
    EXPECT_EQ(frontEnd.rowSteps(), 2) << "one step per page";
    expectSummary(result.summary, RunEnding::ResultsEnd, 2);
}

// A page without any listing block is `Empty` rather than failed. The run still follows a link
// whose text is the next-page label even without class `next`, as page 2's link shows. Page 3 has
// no link, so the results end there.
TEST(SearchRun, PageWithoutAnyListingIsAnEmptyPageAndTheRunFollowsItsLink)
{
    // Page 1 lists others; page 2 is a verification page with a link on; page 3 a login page without.
    ScriptedSite site;
    site.serve(kFirst, withPager(listing("o1", "x"), "/p2"));
    site.serve(at("/p2"), "<html><p>verify</p><a href=\"/p3\">" + kNextPage + "</a></html>");
    site.serve(at("/p3"), "<html><form>login</form></html>");
    FakeFrontEnd frontEnd("tea", "shop");

    const RunResult result = run(frontEnd, site);

    const Text emptyTitle = "\xD2\xB3\xC3\xE6\xC3\xBB\xD3\xD0\xC9\xCC\xC6\xB7"; // 页面没有商品
    const std::vector<ResultRow> expected = {
        {"001", kNotFound, {}, RowStatus::Absent, {}, 1, 0, 0, kFirst},
        {"002", emptyTitle, {}, RowStatus::Empty, {}, 2, 0, 0, at("/p2")},
        {"003", emptyTitle, {}, RowStatus::Empty, {}, 3, 0, 0, at("/p3")},
    };
    EXPECT_EQ(result.rows, expected);
    expectSummary(result.summary, RunEnding::ResultsEnd, 3);
}

/** A first page whose next-page link is `link`, on the site at `root`, and where the run goes from it. */
struct NextLinkCase
{
    // `name` labels the case, and `root` is both the site and where the first address is built.
    const char* name;
    Text root;
    std::string page;  // page 1
    std::string next;  // the address fetched for page 2; empty where none is
    std::string error; // the failed row's reason; empty where none is
};

// Lets googletest print a case by its name rather than as raw bytes of the struct.
void PrintTo(const NextLinkCase& nextLink, std::ostream* out)
{
    *out << nextLink.name;
}

class SearchRunNextLinkTest : public ::testing::TestWithParam<NextLinkCase>
{};

// Three outcomes are checked. A followed link fetches page 2. A refused link ends the run with a
// failed page-2 row. A link to nothing further ends the results at page 1.
TEST_P(SearchRunNextLinkTest, FollowsTheLinkOnlyOnTheSiteRootAndRefusesItOtherwise)
{
    const NextLinkCase& c = GetParam();
    const Text first = ConcatText(c.root, "/search?q=tea&tab=coefp");
    ScriptedSite site;
    site.serve(first, c.page);
    if (!c.next.empty())
        site.serve(Text(c.next), listing("t2", "shop"));
    FakeFrontEnd frontEnd("tea", "shop");

    const RunResult result = run(frontEnd, site, {}, c.root);

    std::vector<Text> fetched{first};
    if (!c.next.empty())
        fetched.emplace_back(c.next);
    EXPECT_EQ(site.fetched(), fetched);
    if (!c.next.empty()) {
        ASSERT_EQ(result.rows.size(), 2U);
        EXPECT_EQ(result.rows[1].title, Text("t2"));
        expectSummary(result.summary, RunEnding::ResultsEnd, 2);
    } else if (!c.error.empty()) {
        ASSERT_EQ(result.rows.size(), 2U);
        // The failed row takes page number 2 but keeps page 1's address, since no address exists
        // for a page whose link was refused.
        EXPECT_EQ(result.rows[1],
                  (ResultRow{
                      "002", Text(kFailed + c.error), {}, RowStatus::Failed, Text(c.error), 2, 0, 0, first}));
        expectSummary(result.summary, RunEnding::PageFailed, 2, Text(c.error));
    } else {
        EXPECT_EQ(result.rows.size(), 1U);
        expectSummary(result.summary, RunEnding::ResultsEnd, 1);
    }
}

const Text kPortRoot = "http://shop.test:1912";
const Text kSecureRoot = "https://market.example.com";
// The reason given when a resolved link leaves the site or cannot be read.
constexpr const char* kInvalid = "\xB5\xD8\xD6\xB7\xCE\xDE\xD0\xA7"; // 地址无效
// The reason given when a link is over the length cap.
constexpr const char* kTooLong = "\xB5\xD8\xD6\xB7\xB9\xFD\xB3\xA4"; // 地址过长

// A first page with one other seller's listing and a next-page anchor whose href is the given raw
// attribute text.
NextLinkCase linkCase(const char* name, const Text& root, const std::string& href, const std::string& next,
                      const std::string& error = {})
{
    return {name, root, withPager(listing("o1", "x"), href), next, error};
}

// HTML character references in the href (`&amp;`, `&#10;`) are decoded before resolving. A path of
// 8,192 bytes is followed, while one of 8,193 is refused as too long. A "#" link resolves back to
// page 1 and so ends the results.
INSTANTIATE_TEST_SUITE_P(
    Links, SearchRunNextLinkTest,
    ::testing::Values(
        linkCase("DigitBeforeThePathStaysOnThePort", kPortRoot, "1/p2", "http://shop.test:1912/1/p2"),
        linkCase("ColonAndPortIsAPath", kPortRoot, ":19121/p2", "http://shop.test:1912/:19121/p2"),
        linkCase("DigitColonAndPortIsAPath", kPortRoot, "1:19121/p2", "http://shop.test:1912/1:19121/p2"),
        linkCase("DotAndHostIsAPath", kSecureRoot, ".evil.example.com/p2",
                 "https://market.example.com/.evil.example.com/p2"),
        linkCase("QueryOnlyKeepsThePath", kPortRoot, "?q=tea&amp;s=44",
                 "http://shop.test:1912/search?q=tea&s=44"),
        linkCase("RootRelativeWithAmpersandReferences", kPortRoot, "/search?q=tea&amp;tab=coefp&amp;s=44",
                 "http://shop.test:1912/search?q=tea&tab=coefp&s=44"),
        linkCase("SameSiteAbsoluteInCapitalsFragmentDropped", kPortRoot, "HTTP://Shop.Test:1912/p2#top",
                 "http://shop.test:1912/p2"),
        linkCase("SchemeRelativeSameSite", kPortRoot, "//shop.test:01912/p2", "http://shop.test:1912/p2"),
        linkCase("DefaultPortWrittenOut", kSecureRoot, "https://market.example.com:443/p2",
                 "https://market.example.com/p2"),
        linkCase("DotSegments", kPortRoot, "a/../b/./p2", "http://shop.test:1912/b/p2"),
        linkCase("LineBreaksInside", kPortRoot, "  /p&#10;2 ", "http://shop.test:1912/p2"),
        linkCase("OtherPort", kPortRoot, "//shop.test:19121/p2", "", kInvalid),
        linkCase("OtherHost", kPortRoot, "http://evil.test:1912/p2", "", kInvalid),
        linkCase("OtherScheme", kSecureRoot, "http://market.example.com/p2", "", kInvalid),
        linkCase("BackslashesAreSlashes", kPortRoot, "/\\evil.test/p2", "", kInvalid),
        linkCase("UserNameBeforeTheHost", kPortRoot, "//shop.test:1912@evil.test/p2", "", kInvalid),
        linkCase("Script", kPortRoot, "javascript:next()", "", kInvalid),
        linkCase("ReferenceOutsideAscii", kPortRoot, "/search?q=&#19979;", "", kInvalid),
        linkCase("OverEightKibibytes", kPortRoot, "/" + std::string(8 * 1024, 'p'), "", kTooLong),
        linkCase("EightKibibytes", kPortRoot, "/" + std::string(8 * 1024 - 1, 'p'),
                 "http://shop.test:1912/" + std::string(8 * 1024 - 1, 'p')),
        linkCase("ItselfEndsTheResults", kPortRoot, "#", ""),
        NextLinkCase{"TitlesOfOtherSellersDoNotSteer", kPortRoot,
                     listing(kPreviousPage + kNextPage, "x") + listing(kNextPage, "x") +
                         "<a href=\"/p1\" class=\"prev\">" + kPreviousPage +
                         "</a><a href=\"/p1\" class=\"num\">1</a>"
                         "<a href=\"/p2\" class=\"next\">" +
                         kNextPage + " &gt;</a>",
                     "http://shop.test:1912/p2", ""},
        NextLinkCase{"NumbersBetweenPreviousAndNext", kPortRoot,
                     listing("o1", "x") + "<a href=\"/s?a=1&amp;s=0\" class=\"prev\">" + kPreviousPage +
                         "</a><a href=\"/s?a=1&amp;s=0\" class=\"num\">1</a><a href=\"/s?a=1&amp;s=88\" "
                         "class=\"num\">3</a><a href=\"/s?a=1&amp;s=44\" class=\"next\">" +
                         kNextPage + "</a>",
                     "http://shop.test:1912/s?a=1&s=44", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// `fetches` is how often page 2 must be fetched, and `rankOnPage3` is t3's expected rank if the
// run goes on.
struct FailingPage
{
    const char* name;
    std::vector<FetchResult> answers; // page 2's, in turn
    size_t fetches;                   // of page 2
    ResultRow row;                    // page 2's first row; address and page number filled in
    int32_t rankOnPage3;              // 0: the run ends at page 2
};

void PrintTo(const FailingPage& failingPage, std::ostream* out)
{
    *out << failingPage.name;
}

// Page 2 as served: two listings, the seller's second.
const FetchResult kServedPage2 = served(withPager(listing("o2", "x") + listing("t2", "shop"), "/p3"));
// t2 is second on page 2 after page 1's one listing, so its rank is 1 + 2 = 3. Page number and
// address are filled in by the test.
const ResultRow kFoundOnPage2{"002", "t2", "/item/t2", RowStatus::Found, {}, 0, 2, 3, {}};
// What the failed answers hold: five listings and a next-page link, none of which may count.
const std::string kOthersOnly = listing("f1", "x") + listing("f2", "x") + listing("f3", "x") +
                                listing("f4", "x") + listing("f5", "x") + withPager("", "/p3");

// A failed page-2 row: its title is the failure prefix plus the reason, and the reason field holds
// the reason alone.
ResultRow failedRow(const char* reason)
{
    return ResultRow{"002", Text(kFailed + reason), {}, RowStatus::Failed, reason, 0, 0, 0, {}};
}

class SearchRunFailingPageTest : public ::testing::TestWithParam<FailingPage>
{};

// Page 1 has one listing, so t3's rank on page 3 is 1 + page 2's listings + 1. That is 4 after a
// served page 2 of two listings. The failed answers' five listings never count toward it.
TEST_P(SearchRunFailingPageTest, IsTriedAgainUnlessTimedOutAndEndsTheRunOnlyWhenItStaysFailed)
{
    // Page 1 holds one listing, page 3 the seller's only.
    const FailingPage& c = GetParam();
    ScriptedSite site;
    site.serve(kFirst, withPager(listing("o1", "x"), "/p2"));
    site.serve(at("/p2"), c.answers);
    site.serve(at("/p3"), listing("t3", "shop"));
    FakeFrontEnd frontEnd("tea", "shop");

    const RunResult result = run(frontEnd, site);

    const std::vector<Text> fetched = site.fetched();
    // A page is tried at most three times: once, then once after each of the two retry delays.
    EXPECT_EQ(static_cast<size_t>(std::count(fetched.begin(), fetched.end(), at("/p2"))), c.fetches);
    ASSERT_GE(result.rows.size(), 2U);
    EXPECT_EQ(result.rows[0].status, RowStatus::Absent);
    ResultRow row = c.row;
    row.pageNumber = 2;
    row.address = at("/p2");
    EXPECT_EQ(result.rows[1], row);
    if (c.rankOnPage3 == 0) {
        EXPECT_EQ(result.rows.size(), 2U);
        expectSummary(result.summary, RunEnding::PageFailed, 2, c.row.reason);
        EXPECT_EQ(std::count(fetched.begin(), fetched.end(), at("/p3")), 0);
        // A page that stays failed ends the run with `RunEnded` last. It also leaves the busy
        // state off, unlike a stop.
        EXPECT_EQ(withoutSellerReads(frontEnd.operations()).back(), "RunEnded");
        EXPECT_FALSE(frontEnd.running());
    } else {
        ASSERT_EQ(result.rows.size(), 3U);
        EXPECT_EQ(result.rows[2],
                  (ResultRow{"003", "t3", "/item/t3", RowStatus::Found, {}, 3, 1, c.rankOnPage3, at("/p3")}));
        expectSummary(result.summary, RunEnding::ResultsEnd, 3);
    }
}

// An empty 200 body counts as a failure and is retried like the others. A time-out ends the run at
// once, even on a later try. The 500 page showing the seller counts as found: err is third after
// one listing, so rank 4, and t3's rank is 1 + 3 + 1 = 5.
INSTANTIATE_TEST_SUITE_P(
    Answers, SearchRunFailingPageTest,
    ::testing::Values(
        FailingPage{"Http503ThenServed",
                    {failed(FetchFailure::HttpStatus, 503, kOthersOnly), kServedPage2},
                    2,
                    kFoundOnPage2,
                    4},
        FailingPage{"RefusedTwiceThenServed",
                    {failed(FetchFailure::CannotConnect), failed(FetchFailure::CannotConnect), kServedPage2},
                    3,
                    kFoundOnPage2,
                    4},
        FailingPage{"EmptyBodyThenServed", {served(""), kServedPage2}, 2, kFoundOnPage2, 4},
        FailingPage{"Http503EachTime",
                    {failed(FetchFailure::HttpStatus, 503, kOthersOnly)},
                    3,
                    failedRow("HTTP 503"),
                    0},
        FailingPage{
            "RefusedEachTime", {failed(FetchFailure::CannotConnect)}, 3, failedRow(kCannotConnect), 0},
        FailingPage{"EmptyBodyEachTime", {served("")}, 3, failedRow(kBlankPage), 0},
        // An https page that moved to plain http: "加载失败：不安全的跳转", tried again like other failures.
        FailingPage{"InsecureRedirectEachTime",
                    {failed(FetchFailure::InsecureRedirect)},
                    3,
                    failedRow("\xB2\xBB\xB0\xB2\xC8\xAB\xB5\xC4\xCC\xF8\xD7\xAA"),
                    0},
        FailingPage{"TimedOutIsNotTriedAgain",
                    {failed(FetchFailure::TimedOut), kServedPage2},
                    1,
                    failedRow(kTimedOut),
                    0},
        FailingPage{"TimedOutOnTheSecondTry",
                    {failed(FetchFailure::CannotConnect), failed(FetchFailure::TimedOut), kServedPage2},
                    2,
                    failedRow(kTimedOut),
                    0},
        // A page that shows the seller is listed whatever its status, is not fetched again, and its
        // listings count toward the ranks after it.
        FailingPage{
            "Http500WithTheSeller",
            {failed(FetchFailure::HttpStatus, 500,
                    withPager(listing("e1", "x") + listing("e2", "x") + listing("err", "shop"), "/p3")),
             kServedPage2},
            1,
            ResultRow{"002", "err", "/item/err", RowStatus::Found, {}, 0, 3, 4, {}},
            5}),
    [](const auto& info) { return std::string(info.param.name); });

// Page 1 never succeeds, so there are three fetches. The gaps must be at least 10 ms and then 30
// ms, the given delays taken in order.
TEST(SearchRun, WaitsEachRetryDelayInTurnBeforeFetchingAFailedPageAgain)
{
    ScriptedSite site;
    site.serve(kFirst, {failed(FetchFailure::HttpStatus, 503)});
    FakeFrontEnd frontEnd("tea", "shop");

    run(frontEnd, site);

    const std::vector<Clock::time_point> times = site.fetchTimes();
    ASSERT_EQ(times.size(), 3U);
    EXPECT_GE(times[1] - times[0], kShortDelays[0]);
    EXPECT_GE(times[2] - times[1], kShortDelays[1]);
    // Waiting out the usual delays instead of the given ones would take their four seconds at least; the
    // given 40 ms stay far below that on any machine, however busy.
    EXPECT_LT(times[2] - times[0], kRetryDelays[0] + kRetryDelays[1]);
}

// A setup built without delays keeps the default pair.
TEST(SearchRun, WaitsOneSecondAndThenThreeSecondsUnlessToldOtherwise)
{
    FakeFrontEnd frontEnd("tea", "shop");
    PageAddressList addresses;
    const SearchRunSetup setup{frontEnd, addresses, {}, kRoot};

    EXPECT_EQ(setup.retryDelays[0], std::chrono::milliseconds(1000));
    EXPECT_EQ(setup.retryDelays[1], std::chrono::milliseconds(3000));
}

// The title cap is 1,024 bytes and the link cap 2,048. A cut cell keeps 1,022 or 2,046 bytes plus
// the two-byte mark. With two-byte characters, "a" plus 510 characters comes to 1,021 bytes,
// because the 511th would straddle the cut and is left out, giving 1,023 bytes with the mark.
TEST(SearchRun, CapsLongCellsOnACharacterBoundaryAndMarksThemAsCut)
{
    const auto repeated = [](const std::string& piece, size_t times) {
        std::string text;
        for (size_t i = 0; i < times; ++i)
            text += piece;
        return text;
    };
    const std::string hanzi = "\xBA\xEC"; // 红
    struct Case
    {
        const char* name;
        std::string title;
        std::string link;
        std::string cappedTitle;
        std::string cappedLink;
    };
    const Case cases[] = {
        {"both at their caps", std::string(1024, 't'), std::string(2048, 'l'), std::string(1024, 't'),
         std::string(2048, 'l')},
        {"one byte over", std::string(1025, 't'), std::string(2049, 'l'), std::string(1022, 't') + kCutMark,
         std::string(2046, 'l') + kCutMark},
        {"two-byte characters in step with the cut", repeated(hanzi, 600), "/l",
         repeated(hanzi, 511) + kCutMark, "/l"},
        // One byte ahead, the character that would straddle the cut is left out whole.
        {"two-byte characters out of step", "a" + repeated(hanzi, 600), "/" + repeated(hanzi, 1100),
         "a" + repeated(hanzi, 510) + kCutMark, "/" + repeated(hanzi, 1022) + kCutMark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSite site;
        site.serve(kFirst, listing(c.title, "shop", c.link));
        FakeFrontEnd frontEnd("tea", "shop");

        const RunResult result = run(frontEnd, site);

        ASSERT_EQ(result.rows.size(), 1U);
        EXPECT_EQ(result.rows[0].status, RowStatus::Found);
        EXPECT_EQ(result.rows[0].title.bytes(), c.cappedTitle);
        EXPECT_EQ(result.rows[0].link.bytes(), c.cappedLink);
    }
}

// Every page has one listing for each of two sellers and a link onward. The run must end after
// page 100, even though page 100 links on. The seller is read afresh for each page, so changing it
// while page 3 is fetched makes page 3 onward match shopB. b100's rank is 99 × 2 + 2 = 200.
TEST(SearchRun, EndsAfterPageAHundredAndReadsTheSellerAtEachReadingPointOfTheScan)
{
    ScriptedSite site;
    site.serve(kFirst, withPager(listing("a1", "shopA") + listing("b1", "shopB"), "/p2"));
    for (int page = 2; page <= 101; ++page)
        site.serve(at("/p" + std::to_string(page)),
                   withPager(listing("a" + std::to_string(page), "shopA") +
                                 listing("b" + std::to_string(page), "shopB"),
                             "/p" + std::to_string(page + 1)));
    FakeFrontEnd frontEnd("tea", "shopA");
    // The user types another name while page 3 is being fetched: page 3 on finds that seller.
    site.onFetch([&](int fetch) {
        if (fetch == 3)
            frontEnd.setSeller("shopB");
    });

    const RunResult result = run(frontEnd, site);

    ASSERT_EQ(result.rows.size(), 100U);
    EXPECT_EQ(result.rows[0].title, Text("a1"));
    EXPECT_EQ(result.rows[1].title, Text("a2"));
    EXPECT_EQ(result.rows[2].title, Text("b3"));
    EXPECT_EQ(result.rows[99].title, Text("b100"));
    EXPECT_EQ(result.rows[99].rank, 99 * 2 + 2);
    expectSummary(result.summary, RunEnding::AllPages, 100);
    EXPECT_EQ(site.fetched().size(), 100U); // page 100's next-page link is not followed
    std::vector<int32_t> pages(100);
    std::iota(pages.begin(), pages.end(), 1);
    EXPECT_EQ(frontEnd.progress(), pages);
    const std::vector<std::string> operations = frontEnd.operations();
    // The keyword is read only twice, for the check and the address, and not once per page.
    EXPECT_EQ(std::count(operations.begin(), operations.end(), "FieldText(keyword)"), 2);
    // One for the check; then per page one for the presence test and three for its one hit.
    EXPECT_EQ(frontEnd.sellerReads(), 1 + 100 * 4);
}

// The stop is asked for while page 3 is being fetched. Page 3's rows are dropped even though its
// fetch returned, and the run ends `Stopped` at page 2. A stop sends no `SetRunning(false)`, so
// the front end still shows the run as busy.
TEST(SearchRun, StopBetweenPagesEndsTheRunWithoutItsLaterRowsAndLeavesTheButtonAlone)
{
    ScriptedSite site;
    site.serve(kFirst, withPager(listing("t1", "shop"), "/p2"));
    site.serve(at("/p2"), withPager(listing("t2", "shop"), "/p3"));
    site.serve(at("/p3"), withPager(listing("t3", "shop"), "/p4"));
    std::stop_source stop;
    site.onFetch([&](int fetch) {
        if (fetch == 3)
            stop.request_stop();
    });
    FakeFrontEnd frontEnd("tea", "shop");

    const RunResult result = run(frontEnd, site, stop.get_token());

    ASSERT_EQ(result.rows.size(), 2U);
    EXPECT_EQ(result.rows[1].title, Text("t2"));
    expectSummary(result.summary, RunEnding::Stopped, 2);
    EXPECT_EQ(site.fetched().size(), 3U);
    const std::vector<std::string> operations = withoutSellerReads(frontEnd.operations());
    EXPECT_EQ(std::vector<std::string>(operations.end() - 2, operations.end()),
              (std::vector<std::string>{"ShowProgress(3)", "RunEnded"}));
    EXPECT_TRUE(frontEnd.running());
}

/** Far longer than a stop takes to end a run on the busiest machine, and short enough for a test that
 *  runs into it to end: a stop that does not reach what the run waits on shows as a wait this long. */
constexpr auto kHold = 60s;
/** Far above what ending a run takes once its wait is over, far below kHold. */
constexpr auto kStopBound = kHold / 6;

/** A fetcher that holds every fetch until the fetch is stopped, or for kHold at most. */
class HeldFetches
{
public:
    PageFetcher fetcher()
    {
        // Each fetch counts itself and wakes `waitForFirstFetch`, then holds until its own stop or
        // `kHold`. The wait releases the lock while it waits, so the test can read the count
        // meanwhile.
        return [this](TextView, std::stop_token stop) {
            std::unique_lock guard(m_lock);
            ++m_started;
            m_changed.notify_all();
            std::condition_variable_any wake;
            wake.wait_for(guard, stop, kHold, [] { return false; });
            return failed(FetchFailure::Stopped);
        };
    }
    /** Whether a fetch started before kHold passed. */
    bool waitForFirstFetch()
    {
        std::unique_lock guard(m_lock);
        // Returns as soon as any fetch has begun, or gives false after `kHold`.
        return m_changed.wait_for(guard, kHold, [this] { return m_started > 0; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_started = 0;
};

// A second start while a run is under way must be refused. `stopAndWait` must then reach the held
// fetch through its stop token and return well under `kStopBound`. The run ends `Stopped` at page
// 0, with no row and no `SetRunning(false)`.
TEST(SearchRunner, StartsNothingWhileARunIsUnderWayAndStopsItAtOnce)
{
    FakeFrontEnd frontEnd("tea", "shop");
    PageAddressList addresses;
    HeldFetches fetches;
    SearchRunner runner(SearchRunSetup{frontEnd, addresses, fetches.fetcher(), kRoot, kShortDelays});

    ASSERT_TRUE(runner.StartSearchRun());
    ASSERT_TRUE(fetches.waitForFirstFetch());
    EXPECT_FALSE(runner.StartSearchRun());
    EXPECT_TRUE(runner.running());

    const auto started = Clock::now();
    runner.stopAndWait();
    EXPECT_LT(Clock::now() - started, kStopBound);
    EXPECT_FALSE(runner.running());
    // After the keyword read for the address and the first page's progress: no row, no button.
    const std::vector<std::string> operations = frontEnd.operations();
    ASSERT_GE(operations.size(), 3U);
    EXPECT_EQ(std::vector<std::string>(operations.end() - 3, operations.end()),
              (std::vector<std::string>{"FieldText(keyword)", "ShowProgress(1)", "RunEnded"}));
    EXPECT_TRUE(frontEnd.rows().empty());
    ASSERT_TRUE(frontEnd.summary());
    expectSummary(*frontEnd.summary(), RunEnding::Stopped, 0);
}

TEST(SearchRunner, StopEndsTheWaitBeforeAFailedPageIsFetchedAgain)
{
    FakeFrontEnd frontEnd("tea", "shop");
    PageAddressList addresses;
    ScriptedSite site;
    site.serve(kFirst, {failed(FetchFailure::CannotConnect)});
    // Delays no test could wait out: the run ends only because the stop ends the wait.
    SearchRunner runner(SearchRunSetup{frontEnd, addresses, site.fetcher(), kRoot, {kHold, kHold}});

    ASSERT_TRUE(runner.StartSearchRun());
    const auto deadline = Clock::now() + kHold;
    while (site.fetched().empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(site.fetched().size(), 1U);
    std::this_thread::sleep_for(50ms); // well into the wait
    const auto started = Clock::now();
    runner.stopAndWait();

    EXPECT_LT(Clock::now() - started, kStopBound);
    EXPECT_EQ(site.fetched().size(), 1U);
    EXPECT_TRUE(frontEnd.rows().empty());
    ASSERT_TRUE(frontEnd.summary());
    expectSummary(*frontEnd.summary(), RunEnding::Stopped, 0);
}

TEST(SearchRunner, StartsAgainOnceTheLastRunHasEnded)
{
    // An empty keyword is refused at once, so each run ends by itself. `stopAndWait` then only
    // waits for a run already over.
    FakeFrontEnd frontEnd("", "shop"); // each run ends at once with its message
    PageAddressList addresses;
    ScriptedSite site;
    SearchRunner runner(SearchRunSetup{frontEnd, addresses, site.fetcher(), kRoot});

    ASSERT_TRUE(runner.StartSearchRun());
    runner.stopAndWait();
    ASSERT_TRUE(runner.StartSearchRun());
    runner.stopAndWait();
    EXPECT_EQ(frontEnd.messages().size(), 2U);
    EXPECT_EQ(frontEnd.summaries().size(), 2U);
}

} // namespace
} // namespace torvash

namespace torvash {
namespace {

/** What a run tells its recorder, copied as it comes. */
class RecordingRecorder final : public RunRecorder
{
public:
    // An owned copy of one page record. The recorder keeps it after `pageDone` returns, so each
    // text is copied rather than held by reference.
    struct Page
    {
        int32_t number;
        RowStatus status;
        Text reason;
        Text address;
        int32_t listings;
        int32_t listingsBefore;
        // One entry per seller, in the order `runStarted` gave them: the run's seller first, then
        // the competitors.
        std::vector<std::vector<std::pair<int32_t, Text>>> sellers; // each seller's (position, title)
    };

    void runStarted(TextView keyword, std::span<const Text> sellers) override
    {
        started.emplace_back(keyword);
        started.insert(started.end(), sellers.begin(), sellers.end());
    }
    void pageDone(const PageRecord& page) override
    {
        Page copy{page.number,         page.status, Text(page.reason), Text(page.address), page.listings,
                  page.listingsBefore, {}};
        for (const SellerListings& seller : page.sellers) {
            auto& hits = copy.sellers.emplace_back();
            for (const ListingHit& hit : seller.hits)
                hits.emplace_back(hit.position, hit.title);
        }
        pages.push_back(std::move(copy));
    }
    void runEnded(const RunSummary& summary) override { ended.push_back(summary); }

    std::vector<Text> started; // the keyword, then the sellers
    std::vector<Page> pages;
    std::vector<RunSummary> ended;
};

// A run with a recorder and competitors must give the same rows as a run without them. It must
// also use one fetch per page for all sellers together: pages 1 and 2 once each, and page 3 three
// times. Keyword and seller are trimmed before the recorder hears them.
TEST(SearchRunRecorder, HearsEachPageWithEveryRunSellersListingsAndTheRowsStayAsTheyWereWithoutIt)
{
    // Page 1: the shop second and a rival fourth; page 2: the rival only; page 3 fails for good.
    ScriptedSite site;
    site.serve(kFirst, withPager(listing("o1", "x") + listing("t1", "shop") + listing("o2", "x") +
                                     listing("r1", "rival"),
                                 "/p2"));
    site.serve(at("/p2"), withPager(listing("r2", "rival") + listing("o3", "x"), "/p3"));
    site.serve(at("/p3"), {failed(FetchFailure::CannotConnect)});

    FakeFrontEnd plain(" tea ", " shop ");
    const RunResult withoutRecorder = run(plain, site);

    FakeFrontEnd frontEnd(" tea ", " shop ");
    PageAddressList addresses;
    RecordingRecorder recorder;
    SearchRunSetup setup{frontEnd, addresses, site.fetcher(), kRoot, kShortDelays};
    setup.competitors = {"rival", "nobody"};
    setup.recorder = &recorder;
    // The site is shared with the earlier run, so only the fetches after this point are counted.
    const size_t fetchesBefore = site.fetched().size();
    SearchRun(setup);

    EXPECT_EQ(frontEnd.rows(), withoutRecorder.rows);
    EXPECT_EQ(site.fetched().size() - fetchesBefore, 5U)
        << "one fetch a page for all sellers, page 3 tried thrice";
    EXPECT_EQ(recorder.started, (std::vector<Text>{"tea", "shop", "rival", "nobody"}));
    ASSERT_EQ(recorder.pages.size(), 3U);
    using Hits = std::vector<std::pair<int32_t, Text>>;
    EXPECT_EQ(recorder.pages[0].number, 1);
    EXPECT_EQ(recorder.pages[0].status, RowStatus::Found);
    EXPECT_EQ(recorder.pages[0].address, kFirst);
    EXPECT_EQ(recorder.pages[0].listings, 4);
    EXPECT_EQ(recorder.pages[0].listingsBefore, 0);
    // Seller hits follow the order shop, rival, nobody. Each hit is a position on the page with
    // its title, and nobody gets an empty list.
    EXPECT_EQ(recorder.pages[0].sellers, (std::vector<Hits>{{{2, "t1"}}, {{4, "r1"}}, {}}));
    EXPECT_EQ(recorder.pages[1].status, RowStatus::Absent);
    EXPECT_EQ(recorder.pages[1].listingsBefore, 4);
    EXPECT_EQ(recorder.pages[1].sellers, (std::vector<Hits>{{}, {{1, "r2"}}, {}}));
    EXPECT_EQ(recorder.pages[2].number, 3);
    EXPECT_EQ(recorder.pages[2].status, RowStatus::Failed);
    EXPECT_EQ(recorder.pages[2].reason, Text(kCannotConnect));
    // A failed page reports no seller lists at all, not empty ones.
    EXPECT_TRUE(recorder.pages[2].sellers.empty());
    ASSERT_EQ(recorder.ended.size(), 1U);
    expectSummary(recorder.ended[0], RunEnding::PageFailed, 3, kCannotConnect);
}

// A refused field must leave the recorder without even a start or an end. `beforePage` runs before
// pages 2 and 3 only, not page 1. When it returns false after a stop, the run ends `Stopped` at
// page 2, before page 3's progress is shown.
TEST(SearchRunRecorder, ARefusedFieldKeepsNothingAndAWaitBeforeAPageThatIsStoppedEndsTheRun)
{
    ScriptedSite site;
    site.serve(kFirst, withPager(listing("t1", "shop"), "/p2"));
    site.serve(at("/p2"), withPager(listing("t2", "shop"), "/p3"));
    site.serve(at("/p3"), listing("t3", "shop"));

    {
        FakeFrontEnd frontEnd("tea", "  ");
        PageAddressList addresses;
        RecordingRecorder recorder;
        SearchRunSetup setup{frontEnd, addresses, site.fetcher(), kRoot, kShortDelays};
        setup.recorder = &recorder;
        SearchRun(setup);
        EXPECT_TRUE(recorder.started.empty());
        EXPECT_TRUE(recorder.pages.empty());
        EXPECT_TRUE(recorder.ended.empty());
    }

    FakeFrontEnd frontEnd("tea", "shop");
    PageAddressList addresses;
    RecordingRecorder recorder;
    std::vector<int32_t> waitedBefore;
    std::stop_source stop;
    SearchRunSetup setup{frontEnd, addresses, site.fetcher(), kRoot, kShortDelays};
    setup.recorder = &recorder;
    setup.beforePage = [&](int32_t page, const std::stop_token&) {
        waitedBefore.push_back(page);
        if (page == 3)
            stop.request_stop(); // as a stop during the wait: the wait says so
        // Returning false stands for a wait that a stop broke off, and the run takes it as the
        // stop.
        return page != 3;
    };
    SearchRun(setup, stop.get_token());
    EXPECT_EQ(waitedBefore, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(recorder.pages.size(), 2U);
    ASSERT_EQ(recorder.ended.size(), 1U);
    expectSummary(recorder.ended[0], RunEnding::Stopped, 2);
    EXPECT_EQ(frontEnd.progress(), (std::vector<int32_t>{1, 2}));
}

} // namespace
} // namespace torvash
