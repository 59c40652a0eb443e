// SPDX-License-Identifier: MIT
// The path as the WinINet layer hands it to HttpOpenRequestA. WinINet would pass bytes of 0x80 and above
// through the system's ANSI code page, so nothing but ASCII may reach it; what is encoded already
// must reach the server unchanged.
#include "fetch/Address.h"

#include <gtest/gtest.h>

#include <string>

namespace torvash {
namespace {

TEST(RequestPath, OnlyPrintableAsciiReachesWinInetAndEncodedTextPassesUnchanged)
{
    struct Case
    {
        const char* path;
        const char* target;
    };
    const Case cases[] = {
        {"/", "/"},
        {"/search?q=tea&tab=coefp", "/search?q=tea&tab=coefp"},
        {"/search?q=\xB2\xE8\xD2\xB6&tab=coefp", "/search?q=%B2%E8%D2%B6&tab=coefp"}, // 茶叶 in GBK
        {"/search?q=%B2%E8%D2%B6", "/search?q=%B2%E8%D2%B6"},
        {"/a b", "/a%20b"},
        {"/a\tb\x7F", "/a%09b%7F"},
        {"/a#b", "/a%23b"},
        {"/%zz%", "/%zz%"}, // not valid encoding, and still not this layer's to repair
        {"/~!$&'()*+,;=:@", "/~!$&'()*+,;=:@"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(requestTarget(c.path), std::string(c.target)) << c.path;
}

} // namespace
} // namespace torvash
