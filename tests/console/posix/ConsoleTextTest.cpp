// SPDX-License-Identifier: MIT
#include "console/posix/LinuxConsoleText.h"
#include "console/qt/QtConsoleText.h"
#include "text/iconv/IconvText.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

/*
 * The command line converts through glibc wherever glibc gives an answer, and through Qt for the rest;
 * the window converts through Qt alone. They must agree, so glibc's answers are held to Qt's over every
 * character GBK has, and the conversions as a whole to Qt's over the bytes where glibc has none.
 */
namespace torvash {
namespace {

const QtConsoleText& qtText()
{
    static const QtConsoleText text;
    return text;
}

TEST(IconvText, WhereGlibcReadsGbkItReadsItAsQtDoesForEveryOneAndTwoByteSequence)
{
    int answered = 0;
    for (int first = 0; first < 256; ++first) {
        for (int second = -1; second < 256; ++second) {
            if (first == 0 || second == 0)
                continue; // a text ends at its first NUL
            std::string gbk = "A" + std::string(1, static_cast<char>(first));
            if (second >= 0)
                gbk += static_cast<char>(second);
            gbk += "A";
            const std::optional<std::string> glibc = utf8OfWellFormedGbk(gbk);
            if (!glibc)
                continue;
            ++answered;
            ASSERT_EQ(*glibc, qtText().utf8OfGbk(Text(gbk))) << "bytes " << first << " " << second;
        }
    }
    // Every ASCII byte after each other one, and GBK's 21,886 characters.
    EXPECT_GT(answered, 50'000);
}

TEST(IconvText, WhereGlibcWritesACharacterInGbkItWritesQtsBytes)
{
    int answered = 0;
    for (char32_t c = 1; c < 0x110000; ++c) {
        if (c >= 0xD800 && c < 0xE000)
            continue;
        const std::string utf8 = QString::fromUcs4(&c, 1).toStdString();
        const std::optional<std::string> glibc = gbkOfUtf8Exactly(utf8);
        if (!glibc)
            continue;
        ++answered;
        const std::optional<Text> qt = qtText().gbkOfUtf8(utf8);
        ASSERT_TRUE(qt.has_value()) << "U+" << std::hex << static_cast<uint32_t>(c);
        ASSERT_EQ(*glibc, qt->bytes()) << "U+" << std::hex << static_cast<uint32_t>(c);
    }
    EXPECT_GT(answered, 21'000);
}

// Bytes and characters glibc's table has no answer for, where code page 936 has one or none.
const std::vector<std::string> kGbkGlibcRefuses = {
    "\xA1\x41",     // a user-defined cell
    "\xFE\x50",     // a cell code page 936 fills with a private-use character
    "\xFF",         // no character
    "\xB2\xE8\xD2", // a lead byte at the end
    "\xB2\x30",     // a lead byte before an ASCII digit
};
const std::vector<std::string> kUtf8GlibcRefuses = {
    "\xF3\xA0\x80\x81", // a tag character, which glibc drops without a word
    "\xEE\x93\x87",     // a private-use character of the user-defined area
    "\xFF\xFE",         // no UTF-8
    "\xF0\x9F\x98\x80", // an emoji: no GBK form anywhere
};

TEST(LinuxConsoleText, WhereGlibcHasNoAnswerQtsComesFromTheModule)
{
    const LinuxConsoleText text(TORVASH_QT_TEXT_MODULE);
    for (const std::string& gbk : kGbkGlibcRefuses) {
        ASSERT_FALSE(utf8OfWellFormedGbk(gbk).has_value());
        EXPECT_EQ(text.utf8OfGbk(Text(gbk)), qtText().utf8OfGbk(Text(gbk)));
    }
    for (const std::string& utf8 : kUtf8GlibcRefuses) {
        ASSERT_FALSE(gbkOfUtf8Exactly(utf8).has_value());
        EXPECT_EQ(text.gbkOfUtf8(utf8), qtText().gbkOfUtf8(utf8));
    }
}

TEST(LinuxConsoleText, WithoutTheModuleEachRefusedByteIsAReplacement)
{
    const LinuxConsoleText text("/nonexistent/libtorvash-qttext.so");
    const struct
    {
        std::string gbk;
        std::string utf8;
    } cases[] = {
        {"\xA1\x41"
         "A\xB2\xE8",
         "\xEF\xBF\xBD"
         "AA茶"},
        {"\x80", "\xE2\x82\xAC"}, // the euro sign: glibc has it too
        {"\xA1\x41\xFF", "\xEF\xBF\xBD"
                         "A\xEF\xBF\xBD"},
        {"\xB2\xE8\xD2", "茶\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text.utf8OfGbk(Text(c.gbk)), c.utf8) << c.gbk;
    EXPECT_EQ(text.gbkOfUtf8("茶叶"), Text("\xB2\xE8\xD2\xB6"));
    EXPECT_EQ(text.gbkOfUtf8("\xEE\x93\x87"), std::nullopt); // a private-use character
}

} // namespace
} // namespace torvash
