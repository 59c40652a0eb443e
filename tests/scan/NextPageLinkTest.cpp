// SPDX-License-Identifier: MIT
#include "scan/NextPageLink.h"

#include <gtest/gtest.h>

#include <string>

namespace torvash {
namespace {

// kNext and kPrevious are raw byte strings, not UTF-8 literals. The cases splice them between
// markup, and they expect a match only when kNext is the link's whole text, apart from white space
// and at most one trailing arrow.
const std::string kNext = "\xCF\xC2\xD2\xBB\xD2\xB3";     // 下一页
// kPrevious is put before kNext inside the same link in some cases, to show that any text ahead of
// kNext makes the link not count.
const std::string kPrevious = "\xC9\xCF\xD2\xBB\xD2\xB3"; // 上一页

/** A pager as marketplaces write it: previous, page numbers, next. */
std::string pager(const std::string& next)
{
    // The hrefs are written with &amp;, so the case that uses this pager expects the decoded
    // "/s?q=a&s=44". The previous link and the page-number links come first, so only the appended
    // next link can match.
    return "<ul class=\"items\"><li><a class=\"J_Ajax num icon-tag\" href=\"/s?q=a&amp;s=0\">" + kPrevious +
           "</a></li><li><a class=\"J_Ajax num\" href=\"/s?q=a&amp;s=0\">1</a></li>"
           "<li><a class=\"J_Ajax num\" href=\"/s?q=a&amp;s=88\">3</a></li>" +
           next + "</ul>";
}

// Builds the expected value for a link that was found. Cases with nothing to find use {}, a
// value-initialised NextPageLink. Cases whose href can't be used expect Kind::Unusable with an
// empty href.
NextPageLink link(const char* href)
{
    return {NextPageLink::Kind::Link, href};
}

// A single table-driven test. Each case still runs after an earlier one fails, because EXPECT_EQ
// does not end the loop.
TEST(FindNextPageLink, TakesTheHrefOfTheLastLinkWhoseTextIsTheNextPageText)
{
    struct Case
    {
        const char* name;
        std::string page;
        // Compared with EXPECT_EQ, so NextPageLink must provide ==.
        NextPageLink expected;
    };
    // The cases fall into groups. They cover decorations accepted around the text and picking
    // among several links or several href attributes. They also cover decoding references in the
    // href, and references that make the href Unusable. The rest put the text inside attributes,
    // escaped text, comments, script, style or title, where it must not be read as a link.
    const Case cases[] = {
        {"page numbers between previous and next",
         pager("<li><a class=\"J_Ajax num icon-tag\" href=\"/s?q=a&amp;s=44\">" + kNext + "</a></li>"),
         link("/s?q=a&s=44")},
        {"markup and white space around the text",
         "<a href='/n'>\n  <span class=\"icon\"></span> <b>" + kNext + "</b>\t</a>", link("/n")},
        {"raw >", "<a href=/n>" + kNext + "></a>", link("/n")},
        {"&gt;", "<a href=/n>" + kNext + " &gt;</a>", link("/n")},
        {"&raquo;", "<a href=/n>" + kNext + "&raquo;</a>", link("/n")},
        {"&#187;", "<a href=/n>" + kNext + "&#187;</a>", link("/n")},
        {"&rsaquo;", "<a href=/n>" + kNext + "<i>&rsaquo;</i></a>", link("/n")},
        {"&#8250; in hex", "<a href=/n>" + kNext + "&#x203A;</a>", link("/n")},
        {"full-width > in GBK", "<a href=/n>" + kNext + "\xA3\xBE</a>", link("/n")},
        {"&nbsp; and the ideographic space are white space", "<a href=/n>&nbsp;" + kNext + "\xA1\xA1&gt;</a>",
         link("/n")},
        {"the last of several", "<a href=/a>" + kNext + "</a><a href=/b>" + kNext + "</a>", link("/b")},
        {"a link left open ends at the next link", "<a href=/a>" + kNext + "<a href=/b>2</a>", link("/a")},
        {"a link left open to the end of the page", "<a href=/a>" + kNext, link("/a")},
        {"HREF in capitals, the first of two", "<A HREF=\"/a\" href=\"/b\">" + kNext + "</A>", link("/a")},
        {"data-href is another attribute", "<a data-href=\"/x\" href=\"/n\">" + kNext + "</a>", link("/n")},
        {"an empty href", "<a href=\"\">" + kNext + "</a>", link("")},
        {"decoded references", "<a href=\"/s?a=1&amp;b=&#50;&#x33;&lt;&quot;&apos;\">" + kNext + "</a>",
         link("/s?a=1&b=23<\"'")},
        {"a plain & stays", "<a href=\"/s?q=a&tab=x&s=44&amp\">" + kNext + "</a>",
         link("/s?q=a&tab=x&s=44&")},
        {"legacy &amp without ; before = stays", "<a href=\"/s?a&amp=1\">" + kNext + "</a>",
         link("/s?a&amp=1")},
        {"a reference outside ASCII",
         "<a href=\"/s?q=&#19979;\">" + kNext + "</a>",
         {NextPageLink::Kind::Unusable, {}}},
        {"&nbsp; in the href", "<a href=\"/s&nbsp;\">" + kNext + "</a>", {NextPageLink::Kind::Unusable, {}}},
        {"&#0; in the href", "<a href=\"/s&#0;\">" + kNext + "</a>", {NextPageLink::Kind::Unusable, {}}},
        // What a seller writes into a listing's title is in attribute values or escaped text, never a
        // link of the page.
        {"in a title attribute",
         "<a title=\"" + kPrevious + kNext + "<a href=/evil>" + kNext + "</a>\" href=/item>t</a>",
         {}},
        {"more text than the next-page text", "<a href=/item>" + kPrevious + kNext + "</a>", {}},
        {"the text after other text", "<a href=/item>x" + kNext + "</a>", {}},
        {"two arrows", "<a href=/n>" + kNext + "&gt;&gt;</a>", {}},
        {"escaped markup in text", "&lt;a href=/evil&gt;" + kNext + "&lt;/a&gt;", {}},
        {"a link without href", "<a class=next>" + kNext + "</a>", {}},
        {"next-page text outside any link", "<span>" + kNext + "</span>", {}},
        {"in a comment", "<!-- <a href=/c>" + kNext + "</a> -->", {}},
        {"in a script", "<script>var s = '<a href=/s>" + kNext + "</a>';</script>", {}},
        {"after a script the page is read again",
         "<script>'</scripted>'</SCRIPT ><a href=/n>" + kNext + "</a>", link("/n")},
        {"in a style", "<style>a{}<a href=/s>" + kNext + "</a></style>", {}},
        {"in the page's title", "<title><a href=/t>" + kNext + "</a></title>", {}},
        {"a > inside a quoted value does not end the tag",
         "<a title=\">" + kNext + "\" href=/n>" + kNext + "</a>", link("/n")},
        {"a tag left open", "<a href=\"/n\">" + kNext + "</a><a href=\"/x", link("/n")},
        {"empty page", "", {}},
    };
    // The loop takes each case by const reference, so the Case values in the table are not copied.
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case name to any failure message, since every case goes through
        // the same assertion line.
        SCOPED_TRACE(c.name);
        // The page string is passed wrapped in Text, and the result is compared against the case's
        // expected NextPageLink.
        EXPECT_EQ(findNextPageLink(Text(c.page)), c.expected);
    }
}

} // namespace
} // namespace torvash
