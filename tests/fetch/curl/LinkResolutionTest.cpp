// SPDX-License-Identifier: MIT
// A next-page link resolved by Torvash beside libcurl's URL API, which resolves a relative address
// against a base by RFC 3986 as well: where they part, the table says how and why Torvash's answer is
// the one a browser gives.
#include "fetch/LinkResolution.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace torvash {
namespace {

constexpr const char* kBase = "http://shop.test:1912/a/b/search?q=tea&tab=coefp";

/** What libcurl makes of the reference on the base's page; empty when it refuses it. */
std::string curlResolved(const char* base, const char* reference)
{
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base, 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, reference, 0) != CURLUE_OK)
        return {};
    char* out = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &out, 0) != CURLUE_OK)
        return {};
    std::string resolved(out);
    curl_free(out);
    return resolved;
}

struct ResolutionCase
{
    const char* reference;
    const char* ours;       // empty: no address a request may go to
    const char* curl;       // nullptr: the same as ours
    const char* difference; // why a browser's answer is ours, where libcurl's is another
};

TEST(ResolveLink, ResolvesAsLibcurlDoesSaveWhereABrowserReadsTheLinkOtherwise)
{
    const ResolutionCase cases[] = {
        // RFC 3986 section 5.4's shapes, on a page three segments deep.
        {"g", "http://shop.test:1912/a/b/g", nullptr, nullptr},
        {"./g", "http://shop.test:1912/a/b/g", nullptr, nullptr},
        {"g/", "http://shop.test:1912/a/b/g/", nullptr, nullptr},
        {"/g", "http://shop.test:1912/g", nullptr, nullptr},
        {"?y", "http://shop.test:1912/a/b/search?y", nullptr, nullptr},
        {"g?y/./x", "http://shop.test:1912/a/b/g?y/./x", nullptr, nullptr},
        {";x", "http://shop.test:1912/a/b/;x", nullptr, nullptr},
        {".", "http://shop.test:1912/a/b/", nullptr, nullptr},
        {"./g/.", "http://shop.test:1912/a/b/g/", nullptr, nullptr},
        {"..", "http://shop.test:1912/a/", nullptr, nullptr},
        {"../g", "http://shop.test:1912/a/g", nullptr, nullptr},
        {"../../../../g", "http://shop.test:1912/g", nullptr, nullptr},
        {"/./g", "http://shop.test:1912/g", nullptr, nullptr},
        {"g..", "http://shop.test:1912/a/b/g..", nullptr, nullptr},
        {"..g", "http://shop.test:1912/a/b/..g", nullptr, nullptr},
        {"a/../b/./c", "http://shop.test:1912/a/b/b/c", nullptr, nullptr},
        // The links that steered the old cut link elsewhere stay on the page's site.
        {"1/p2", "http://shop.test:1912/a/b/1/p2", nullptr, nullptr},
        {":19121/p2", "http://shop.test:1912/a/b/:19121/p2", nullptr, nullptr},
        {".evil.example.com/p2", "http://shop.test:1912/a/b/.evil.example.com/p2", nullptr, nullptr},
        {"//shop.test:01912/p", "http://shop.test:1912/p", nullptr, nullptr},
        {"//other.test/p", "http://other.test/p", nullptr, nullptr},
        {"https://shop.test/p", "https://shop.test/p", nullptr, nullptr},
        {"http:///shop.test/p", "http://shop.test/p", nullptr, nullptr},
        // Where they part.
        {"1:19121/p2", "http://shop.test:1912/a/b/1:19121/p2", "",
         "a scheme begins with a letter; a browser reads the rest as a path, libcurl refuses it"},
        {"http:p2", "http://shop.test:1912/a/b/p2", "",
         "the base's own scheme without an authority is a relative reference to a browser (RFC 3986's "
         "non-strict reading); libcurl refuses it"},
        {"HTTP://SHOP.TEST:1912/p", "http://shop.test:1912/p", "http://SHOP.TEST:1912/p",
         "a host name's letter case means nothing; a browser lower-cases it, libcurl keeps it"},
        {"g#s", "http://shop.test:1912/a/b/g", "http://shop.test:1912/a/b/g#s",
         "a fragment never goes out in a request"},
        {"http://shop.test:80/p", "http://shop.test/p", "http://shop.test:80/p",
         "a browser leaves out the scheme's own port; libcurl keeps it as written"},
        {"/p%2e%2e/%2e%2e/x", "http://shop.test:1912/x", "http://shop.test:1912/p%2e%2e/%2e%2e/x",
         "a browser reads %2e as \".\" in dot segments; libcurl leaves the segment alone"},
        {" /g\n ", "http://shop.test:1912/g", "",
         "a browser trims spaces and controls at the ends and drops line breaks; libcurl refuses them"},
        {"/\\other.test/p", "http://other.test/p", "http://shop.test:1912/\\other.test/p",
         "a browser reads \"\\\" as \"/\" in an http address; libcurl keeps it in the path"},
        {"//user@shop.test:1912/p", "", "http://user@shop.test:1912/p",
         "a user name before the host is refused: it would send credentials the page made up"},
        {"//sh%6fp.test/p", "", "http://shop.test/p",
         "a host of other bytes than letters, digits, \".\", \"-\" and \"_\" is refused, a percent-encoded "
         "one too, which a browser and libcurl decode: no next-page link needs one"},
    };
    for (const ResolutionCase& c : cases) {
        SCOPED_TRACE(c.reference);
        const std::optional<ResolvedLink> ours = resolveLink(kBase, c.reference);
        EXPECT_EQ(ours ? std::string(addressOf(*ours).bytes()) : std::string(), c.ours);
        EXPECT_EQ(curlResolved(kBase, c.reference), c.curl ? c.curl : c.ours)
            << (c.difference ? c.difference : "");
    }
}

} // namespace
} // namespace torvash
