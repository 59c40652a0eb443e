// SPDX-License-Identifier: MIT
#include "scan/ResultPageScanner.h"

#include "support/LiteralResultPageScan.h"
#include "text/TextOperations.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace torvash {
namespace {

ScanResult scan(const std::string& page, const SellerTextSource& sellerText)
{
    ScanResult result;
    const Text pageText(page);
    result.present =
        ScanResultPage(pageText, sellerText, [&](const ListingHit& hit) { result.hits.push_back(hit); });
    return result;
}

ScanResult scan(const std::string& page, const char* sellerText)
{
    return scan(page, [sellerText] { return Text(sellerText); });
}

std::string listing(const std::string& title, const std::string& link, const std::string& seller)
{
    return "<div class=\"item\" data-x=\"EventCanSelect\"><a title=\"" + title + "\" href=\"" + link +
           "\">pic</a><span class=\"nick\">" + seller + "</span></div>\n";
}

ListingHit hit(int32_t ordinal, const char* title, const char* link, int32_t position = 1)
{
    return ListingHit{ordinal, Text(title), Text(link), position};
}

TEST(ScanResultPage, FindsEachListingOfTheSellerWithItsOwnTitleAndLink)
{
    const std::string page = "<html>" + listing("Red tea", "//item/1", "shopA") +
                             listing("Other", "//item/2", "shopB") +
                             listing("Green \xB2\xE8", "//item/3", "shopA") + "</html>";

    const ScanResult result = scan(page, "shopA");

    EXPECT_TRUE(result.present);
    EXPECT_EQ(result.hits,
              (std::vector{hit(1, "Red tea", "//item/1", 1), hit(2, "Green \xB2\xE8", "//item/3", 3)}));
}

TEST(ScanResultPage, MarkersAndSellerNameIgnoreCase)
{
    const std::string page = "<p EventCanSelect title=\"one\" href=\"/1\">SHOPA</p>"
                             "<p eventcanselect TITLE=\"two\" HREF=\"/2\">ShopA</p>";

    EXPECT_EQ(scan(page, "shopa").hits, (std::vector{hit(1, "one", "/1", 1), hit(2, "two", "/2", 2)}));
}

TEST(ScanResultPage, SellerAbsentUnlessSomeElementTextIsExactlyTheName)
{
    struct Case
    {
        const char* name;
        std::string page;
    };
    const Case cases[] = {
        {"empty page", ""},
        {"name inside an attribute only", "<a title=\"shopA\">x</a>"},
        {"name only as the start of longer texts", "<b>shopAB</b><b>shopA2</b>"},
        {"name not after a tag", "x shopA<"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanResult result = scan(c.page, "shopA");
        EXPECT_FALSE(result.present);
        EXPECT_TRUE(result.hits.empty());
    }
}

TEST(ScanResultPage, LongerNameCountsAsHitOnceTheSellerIsPresent)
{
    // The hit search looks for ">" and the name only, so "shopAB" first on the page is a hit too.
    const std::string page = "<b>shopAB</b>" + listing("t", "/l", "shopA");

    EXPECT_EQ(scan(page, "shopA").hits, (std::vector{hit(1, "", ""), hit(2, "t", "/l")}));
}

TEST(ScanResultPage, MissingMarkupGivesTheCutsTheMarkersLeadTo)
{
    struct Case
    {
        const char* name;
        std::string page;
        ListingHit expected;
    };
    const Case cases[] = {
        {"nothing but the element", ">shopA<", hit(1, "", "")},
        // The block starts at the second letter of the marker, so byte 5 starts "CanSelect".
        {"href before title", "EventCanSelect href=\"/l\" title=\"t\">shopA<",
         hit(1, "t", "CanSelect href=")},
        {"no title attribute", "EventCanSelect x href=\"/l\">shopA<", hit(1, "anSelect x href=", "/l")},
        {"no quote after the title", "EventCanSelect title=abc>shopA<", hit(1, "", "")},
        {"empty values", "EventCanSelect title=\"\" href=\"\">shopA<", hit(1, "", "")},
        {"no marker before the hit", "<a title=\"t\" href=\"/l\">shopA<", hit(1, "t", "/l")},
        {"last marker before the hit wins",
         "EventCanSelect title=\"old\" href=\"/old\" EventCanSelect title=\"new\" href=\"/new\">shopA<",
         hit(1, "new", "/new", 2)},
        {"title value holds two-byte text", "EventCanSelect title=\"\xBA\xEC\xB2\xE8\" href=\"/l\">shopA<",
         hit(1, "\xBA\xEC\xB2\xE8", "/l")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanResult result = scan(c.page, "shopA");
        EXPECT_TRUE(result.present);
        EXPECT_EQ(result.hits, std::vector{c.expected});
    }
}

TEST(ScanResultPage, PlaceOnThePageCountsTheListingMarkersUpToTheHitsOwn)
{
    const std::string other = listing("o", "//item/o", "shopB");
    const std::string own = listing("t", "//item/t", "shopA");
    struct Case
    {
        const char* name;
        std::string page;
        std::vector<ListingHit> expected;
    };
    const Case cases[] = {
        {"after other shops' listings", other + other + other + own, {hit(1, "t", "//item/t", 4)}},
        {"listings after the hit do not count", own + other + other, {hit(1, "t", "//item/t", 1)}},
        {"a marker outside any listing counts",
         "<script>k='eventcanselect'</script>" + other + own,
         {hit(1, "t", "//item/t", 3)}},
        {"hits in one block share its place",
         other + "<div EventCanSelect><a title=\"t\" href=\"/l\">x</a><b>shopA</b><i>shopA</i></div>",
         {hit(1, "t", "/l", 2), hit(2, "t", "/l", 2)}},
        {"a marker's first letter taken by a two-byte character does not count",
         "<p>\xBA"
         "EventCanSelect</p><p>\xBA\xBA"
         "EventCanSelect</p>" +
             own,
         {hit(1, "t", "//item/t", 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scan(c.page, "shopA").hits, c.expected);
    }
}

TEST(ScanResultPage, PlacesOfFiftyThousandListingsAmongAsManyOthers)
{
    // A page of about eleven megabytes. Counting the markers afresh from the page's start for every hit
    // would walk over 250 GB here, minutes of work where the one pass over the page takes under a second.
    constexpr int32_t kHits = 50000;
    std::string page;
    for (int32_t i = 0; i < kHits; ++i) {
        const std::string title = std::string("t").append(std::to_string(i));
        page += listing("o", "//item/o", "shopB") + listing(title, "//item", "shopA");
    }

    const ScanResult result = scan(page, "shopA");

    ASSERT_EQ(result.hits.size(), static_cast<size_t>(kHits));
    for (int32_t i = 0; i < kHits; ++i) {
        const ListingHit& found = result.hits[static_cast<size_t>(i)];
        ASSERT_EQ(found.ordinal, i + 1);
        ASSERT_EQ(found.position, 2 * (i + 1)) << "hit " << i;
        ASSERT_EQ(found.title, Text("t" + std::to_string(i)));
    }
    EXPECT_EQ(CountListings(Text(page)), 2 * kHits);
}

TEST(ScanResultPage, SpacesAroundTheSellerTextMoveEachNextSearchFurtherOn)
{
    // ">a" hits at 1 and 3. With "a" the next search starts at 2 and finds 3; with " a" it starts at 3
    // and still finds it; with "  a" it starts at 4 and misses it.
    const std::string page = ">a>a<";
    EXPECT_EQ(scan(page, "a").hits.size(), 2U);
    EXPECT_EQ(scan(page, " a").hits.size(), 2U);
    EXPECT_EQ(scan(page, "  a").hits.size(), 1U);
    EXPECT_EQ(scan(page, "a\xA1\xA1").hits.size(), 1U); // a full-width space is two bytes of advance
}

TEST(ScanResultPage, SellerTextOfSpacesTakesEveryTagEndAsHit)
{
    // The name is empty: "><" makes the seller present, then each ">" is a hit, the next search
    // starting one byte per space after it.
    const std::string page = "<a>x</a><b></b>";
    EXPECT_EQ(scan(page, " ").hits.size(), 4U);
    EXPECT_EQ(scan(page, "    ").hits.size(), 3U); // ">" at 3, 8 and 15; the one at 11 is skipped
    EXPECT_FALSE(scan("<a>x</a>", " ").present);
}

TEST(ScanResultPage, ReadsTheSellerTextAtEachPointAndAfterTheSinkHasRun)
{
    const std::string page = listing("one", "/1", "shopA") + listing("two", "/2", "shopA");
    int reads = 0;
    std::string seller = "shopA";
    std::vector<ListingHit> hits;
    const bool present = ScanResultPage(
        Text(page),
        [&] {
            ++reads;
            return Text(seller);
        },
        [&](const ListingHit& listingHit) {
            hits.push_back(listingHit);
            seller = "shopB"; // what the user types while the row is added is seen at the next read
        });

    EXPECT_TRUE(present);
    // Presence test, the first hit search, the advance, then the search for a further hit: "shopB"
    // is not on the page, so the scan ends after one hit.
    EXPECT_EQ(reads, 4);
    EXPECT_EQ(hits, std::vector{hit(1, "one", "/1")});
}

TEST(ScanResultPage, SellerTextChangedBeforeTheHitSearchYieldsEmptyHitAndRestartsNearTheTop)
{
    // Reads: presence, hit search, advance, further-hit test, hit search, advance, further-hit test...
    // The second hit search gets "gone", finds nothing, and delivers an empty hit; the next search then
    // starts at advance - 1.
    const std::string page = ">ab<>ab<";
    const std::vector<const char*> script = {"ab", "ab", "ab", "ab", "gone", "ab", "x"};
    size_t read = 0;
    const ScanResult result = scan(page, [&] { return Text(script[std::min(read++, script.size() - 1)]); });

    EXPECT_EQ(result.hits, (std::vector{hit(1, "", ""), hit(2, "", "")}));
    EXPECT_EQ(read, 7U);
}

TEST(ScanResultPage, EmptyAdvanceEndsTheScanAfterThatHit)
{
    // An empty seller text at the advance would find the same hit again forever.
    const std::vector<const char*> script = {"a", "a", ""};
    size_t read = 0;
    const ScanResult result =
        scan(">a<>a<", [&] { return Text(script[std::min(read++, script.size() - 1)]); });

    EXPECT_EQ(result.hits.size(), 1U);
    EXPECT_EQ(read, 3U);
}

TEST(CountListings, CountsTheMarkersInAnyLetterCaseWhereTheCharacterWalkReachesThem)
{
    struct Case
    {
        const char* name;
        std::string page;
        int32_t expected;
    };
    const Case cases[] = {
        {"empty page", "", 0},
        {"no marker", "<div class=\"item\">Event CanSelect EventCanSelec</div>", 0},
        {"one", "<div EventCanSelect>", 1},
        {"any letter case", "eventcanselect EVENTCANSELECT EvEnTcAnSeLeCt", 3},
        {"back to back, and at both ends", "EventCanSelectEventCanSelect x EventCanSelect", 3},
        {"inside attributes and scripts alike", "<a data-x=\"EventCanSelect\"><script>'EventCanSelect'", 2},
        {"after a lead byte, its first letter is the character's second byte",
         "\xBA"
         "EventCanSelect",
         0},
        {"after a whole two-byte character",
         "\xBA\xEC"
         "EventCanSelect",
         1},
        {"a page of the marketplace's listings",
         listing("a", "/1", "s") + listing("b", "/2", "s") + listing("c", "/3", "t"), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CountListings(Text(c.page)), c.expected);
    }
}

/** The markers on the page, each found by a search from just after the last. */
int32_t literalListingCount(const Text& page)
{
    int32_t count = 0;
    for (int32_t m = FindText(page, "EventCanSelect", 1, Case::Ignore); m != -1;
         m = FindText(page, "EventCanSelect", m + 1, Case::Ignore))
        ++count;
    return count;
}

std::string randomPage(std::mt19937& random)
{
    static const std::vector<std::string> pieces = {
        "EventCanSelect",
        "eventcanselect",
        "EVENTCANSELECT",
        "title=\"",
        "TITLE=\"",
        "href=\"",
        "\"",
        "\"",
        ">",
        "<",
        ">shop",
        ">SHOP",
        ">shop<",
        ">Shop<",
        "shop",
        "<div class=\"x\">",
        " ",
        "ab",
        "\xB5\xEA",
        "\xA1\xA1",
        "\xBA",
        "\xBA>",
        "\x80\"",
        "title=",
        "href=",
        "t\xE9tle=\"",
        "\xE9>shop<",
    };
    std::uniform_int_distribution<size_t> pieceCount(0, 60);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::string page;
    for (size_t i = pieceCount(random); i > 0; --i)
        page += pieces[pick(random)];
    return page;
}

TEST(ScanResultPage, SameHitsPlacesAndCountAsCuttingAndSearchingAfreshForEveryHit)
{
    const std::vector<const char*> sellers = {"shop", " shop", "shop  ", "SHOP", "\xA1\xA1shop", " ", "sh"};
    std::mt19937 random(20261211);
    for (int round = 0; round < 4000; ++round) {
        const Text page(randomPage(random));
        // Sometimes the seller text changes during the scan, following a fixed script.
        std::vector<const char*> script;
        const size_t scriptLength = round % 4 == 0 ? 1 + random() % 12 : 1;
        for (size_t i = 0; i < scriptLength; ++i)
            script.push_back(sellers[random() % sellers.size()]);
        auto source = [&script](size_t& read) {
            return [&script, &read] { return Text(script[std::min(read++, script.size() - 1)]); };
        };
        size_t fastReads = 0;
        size_t literalReads = 0;
        const ScanResult fast = scan(std::string(page.bytes()), source(fastReads));
        const ScanResult literal = LiteralResultPageScan(page, source(literalReads));

        SCOPED_TRACE("round " + std::to_string(round) + " page: " + std::string(page.bytes()));
        ASSERT_EQ(fast.present, literal.present);
        ASSERT_EQ(fast.hits, literal.hits);
        ASSERT_EQ(fastReads, literalReads);
        ASSERT_EQ(CountListings(page), literalListingCount(page));
    }
}

} // namespace
} // namespace torvash
