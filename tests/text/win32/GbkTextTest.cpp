// SPDX-License-Identifier: MIT
// Under Wine the system's ANSI code page is 1252, so every Chinese case here also shows that the
// conversions use code page 936 themselves.
#include "text/win32/GbkText.h"

#include "support/GbkTexts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace torvash {
namespace {

TEST(GbkText, CharactersWithAGbkFormConvertBothWays)
{
    struct Case
    {
        const wchar_t* wide;
        const char* gbk;
    };
    const Case cases[] = {
        {L"", ""},
        {L"plain ASCII 0-9 ~", "plain ASCII 0-9 ~"},
        {L"\u8336\u53F6", kTea},                             // 茶叶
        {L"\u6CA1\u6709\u627E\u5230", kNotFound},            // 没有找到
        {L"\u65FA\u65FA\u540D", "\xCD\xFA\xCD\xFA\xC3\xFB"}, // 旺旺名
        {L"\u4FE1\u606F\uFF1A", "\xD0\xC5\xCF\xA2\xA3\xBA"}, // 信息：, a full-width colon
        {L"a\u00E9z", "a\xA8\xA6z"},                         // é, from the pinyin row
        {L"\u9F98", "\xFD\x93"},                             // 龘, beyond GB2312
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gbk);
        EXPECT_EQ(decodeGbk(c.gbk), std::wstring(c.wide));
        EXPECT_EQ(encodeGbk(c.wide), std::optional<Text>(Text(c.gbk)));
        EXPECT_EQ(encodeGbkLossy(c.wide), Text(c.gbk));
    }
}

/** "x", then question marks only, then "y". A character beyond the basic plane may give one for each
 *  of its two UTF-16 units. */
bool onlyQuestionMarksBetween(const Text& text)
{
    const std::string_view bytes = text.bytes();
    return bytes.size() >= 3 && bytes.front() == 'x' && bytes.back() == 'y' &&
           bytes.substr(1, bytes.size() - 2).find_first_not_of('?') == std::string_view::npos;
}

TEST(GbkText, ACharacterWithoutAGbkFormGivesNothingOrQuestionMarksAndNoLookAlike)
{
    struct Case
    {
        const char* what;
        std::wstring wide;
    };
    const Case cases[] = {
        {"a Hangul syllable", L"x\uD55Cy"},
        {"a character beyond the basic plane", L"x\U0001F600y"},
        {"a lone surrogate", std::wstring(L"x") + wchar_t(0xD800) + L"y"},
        // Best fit would make "A" of it.
        {"a capital A with a ring, which GBK lacks", L"x\u00C5y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encodeGbk(c.wide), std::nullopt);
        const Text lossy = encodeGbkLossy(c.wide);
        EXPECT_TRUE(onlyQuestionMarksBetween(lossy)) << lossy.bytes();
    }
}

TEST(GbkText, ANulInTheStringGivesNothingOrEndsTheLossyText)
{
    const std::wstring withNul(L"ab\0cd", 5);

    EXPECT_EQ(encodeGbk(withNul), std::nullopt);
    EXPECT_EQ(encodeGbkLossy(withNul), Text("ab"));
}

TEST(GbkText, BytesThatAreNoGbkLeaveTheCharactersAroundThemAlone)
{
    for (const char* bytes : {"A\xFFZ", "A\x80Z\x81"}) {
        SCOPED_TRACE(bytes);
        const std::wstring decoded = decodeGbk(bytes);
        ASSERT_GE(decoded.size(), 2U);
        EXPECT_EQ(decoded.front(), L'A');
        EXPECT_NE(decoded.find(L'Z'), std::wstring::npos);
    }
}

} // namespace
} // namespace torvash
