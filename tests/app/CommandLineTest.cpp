// SPDX-License-Identifier: MIT
// The torvash program itself, run as a child process against servers on loopback.
#include "DemoMarket.h"
#include "app/EndToEndSupport.h"
#include "support/ChildProcess.h"
#include "support/TestServers.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace torvash {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/** The lines of a text, without their line ends. */
std::vector<std::string> linesOf(const std::string& text)
{
    // Splits on '\n' only, so a trailing line end adds no empty last element while an inner blank
    // line does, and a '\r' stays part of its line; empty text gives no lines.
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// The executable comes first, ahead of the arguments in their given order, as one command for
// ChildProcess.
std::vector<std::string> commandOf(const std::string& executable, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {executable};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

/** The program as a child process, its data folder and home in `folder`, so that its cookie file never
 *  lands in the user's home. */
class TorvashProcess : public ChildProcess
{
public:
    // The child is handed XDG_DATA_HOME and HOME under `folder`, then `moreEnvironment`. Tests
    // that pass /bin/sh or /usr/bin/prlimit as `executable` put the torvash path and its options
    // into `arguments` themselves.
    TorvashProcess(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                   const std::string& executable = TORVASH_EXECUTABLE,
                   const std::vector<std::string>& moreEnvironment = {})
        : ChildProcess(commandOf(executable, arguments),
                       ChildSettings{.environment = environmentIn(folder, moreEnvironment)})
    {}

    /** Whether the process has `file` mapped, as a module it loaded. */
    [[nodiscard]] bool hasMapped(const std::string& file) const
    {
        // Linux only: each line of /proc/<pid>/maps ends with the mapped file's path, so looking
        // for "/name\n" matches a whole final path component. "libtorvash-window.so" thus does not
        // match a file named "libtorvash-window.so.1".
        const std::string maps = readWholeFile("/proc/" + std::to_string(pid()) + "/maps");
        return maps.find("/" + file + "\n") != std::string::npos;
    }

private:
    static std::vector<std::string> environmentIn(const std::filesystem::path& folder,
                                                  const std::vector<std::string>& more)
    {
        std::vector<std::string> environment = {"XDG_DATA_HOME=" + (folder / "data").string(),
                                                "HOME=" + (folder / "home").string()};
        environment.insert(environment.end(), more.begin(), more.end());
        return environment;
    }
};

// `exitCode` stays -1 when the process did not end in time; `out` and `err` hold what it wrote so
// far.
struct Outcome
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

class CommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 lets the system choose a free port; a positive result is taken as the bound port,
        // and the failed assertion ends the test before the market starts.
        ASSERT_GT(m_market.bind(0), 0);
        m_market.start();
    }

    Outcome run(const std::vector<std::string>& arguments)
    {
        // Every run shares the fixture's folder, so a later run in the same test finds the cookie
        // file an earlier one left.
        TorvashProcess process(arguments, m_folder.path());
        // A whole run of a hundred pages, and the waits before pages that are fetched again: seconds, not
        // minutes, on the busiest machine.
        const std::optional<int> exitCode = process.waitForExit(2 * kPatience);
        // A run that outlasts the wait is a failure, but the output so far is still returned with
        // exit code -1 so the other checks can show it.
        if (!exitCode)
            ADD_FAILURE() << "torvash still runs after " << (2 * kPatience).count() << " s";
        return Outcome{exitCode.value_or(-1), process.out(), process.err()};
    }

    TemporaryFolder m_folder;
    demo::DemoMarket m_market;
};

// A missing or non-string field reads as an empty string, which is how the rows without a page
// cell are told apart below.
std::string stringField(const QJsonObject& row, const char* name)
{
    return row.value(name).toString().toStdString();
}

TEST_F(CommandLineTest, JsonPrintsOneUtf8ObjectPerRowWithPagesOneToAHundredInOrder)
{
    const Outcome outcome =
        run({"--keyword", "茶叶", "--seller", "茶叶旗舰店", "--site", m_market.root(), "--json"});

    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.err, "") << "progress goes to a terminal only";
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(QByteArray::fromStdString(outcome.out));
    EXPECT_FALSE(utf8.hasError()) << "standard output is not UTF-8";
    EXPECT_TRUE(outcome.out.ends_with('\n'));
    const std::vector<std::string> lines = linesOf(outcome.out);
    // One page cell per page plus two continuation rows: the 102 lines must all be JSON, and the
    // empty-page rows are left out when the pages are collected.
    ASSERT_EQ(lines.size(), 102U) << "one row per page and two more listings on page 7";

    std::vector<QJsonObject> rows;
    std::vector<std::string> pages;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        ASSERT_TRUE(document.isObject());
        const QJsonObject row = document.object();
        std::vector<std::string> keys;
        // QJsonObject::keys() comes back in sorted order, so the expected lists below are written
        // alphabetically.
        for (const QString& key : row.keys()) {
            keys.push_back(key.toStdString());
            // Only "position" and "rank" may be numbers; every other field must be a string.
            EXPECT_EQ(row.value(key).isDouble(), key == "position" || key == "rank") << keys.back();
        }
        const bool found = stringField(row, "status") == "found";
        // Only rows whose status is "found" carry position and rank.
        const std::vector<std::string> expectedKeys =
            found ? std::vector<std::string>{"address", "link", "page", "position", "rank", "status", "title"}
                  : std::vector<std::string>{"address", "link", "page", "status", "title"};
        EXPECT_EQ(keys, expectedKeys);
        // Continuation rows for further listings on the same page have an empty "page", so `pages`
        // gets exactly one entry per page.
        if (!stringField(row, "page").empty())
            pages.push_back(stringField(row, "page"));
        rows.push_back(row);
    }
    std::vector<std::string> expectedPages;
    for (int page = 1; page <= 100; ++page)
        expectedPages.push_back(pageCell(page));
    EXPECT_EQ(pages, expectedPages);

    EXPECT_EQ(stringField(rows[0], "page"), "001");
    EXPECT_NE(stringField(rows[0], "title").find("茶叶"), std::string::npos);
    EXPECT_TRUE(stringField(rows[0], "link").starts_with("//item.demo.test/item.htm?id="));
    EXPECT_EQ(stringField(rows[0], "address"), m_market.root() + "/search?q=%B2%E8%D2%B6&tab=coefp"); // 茶叶
    EXPECT_EQ(stringField(rows[0], "status"), "found");
    // On page 1 no pages come before, so rank equals position.
    EXPECT_EQ(rows[0].value("position").toInt(), 4);
    EXPECT_EQ(rows[0].value("rank").toInt(), 4);
    EXPECT_EQ(stringField(rows[1], "page"), "002");
    EXPECT_EQ(stringField(rows[1], "title"), "没有找到");
    EXPECT_EQ(stringField(rows[1], "status"), "absent");
    EXPECT_EQ(stringField(rows[1], "link"), "");
    // Page 7's listings stand after six pages of 44.
    const auto onPage7 = std::find_if(
        rows.begin(), rows.end(), [](const QJsonObject& row) { return stringField(row, "page") == "007"; });
    ASSERT_NE(onPage7, rows.end());
    // For example, a listing at position 3 on page 7 must have rank 6 * 44 + 3 = 267.
    EXPECT_EQ(onPage7->value("rank").toInt(), 6 * 44 + onPage7->value("position").toInt());
    // The cookie file lies under the XDG_DATA_HOME that TorvashProcess set, in a "torvash" folder,
    // so this also proves the program used that variable.
    EXPECT_NE(readWholeFile(m_folder.path() / "data" / "torvash" / "cookies.txt").find("cna"),
              std::string::npos)
        << "the demo's lasting cookie is kept in the data folder";
}

// `rows` counts the table lines between the header and the blank line; `summary` is the line right
// after the blank one and `ending` the last line of output.
struct TableCase
{
    const char* name;
    const char* seller;
    size_t rows;
    const char* summary;
    const char* ending;
};

// gtest prints a parameter through PrintTo in failure messages; only the case name is printed.
void PrintTo(const TableCase& table, std::ostream* out)
{
    *out << table.name;
}

class CommandLineTableTest : public CommandLineTest, public ::testing::WithParamInterface<TableCase>
{};

TEST_P(CommandLineTableTest, PrintsAHeaderTheRowsAndASummaryNamingThePages)
{
    const Outcome outcome =
        run({"--keyword", "茶叶", "--seller", GetParam().seller, "--site", m_market.root()});

    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.err, "");
    const std::vector<std::string> lines = linesOf(outcome.out);
    const size_t rows = GetParam().rows;
    // At least the header, the rows, the blank line and the summary must be there before any of
    // them is indexed.
    ASSERT_GE(lines.size(), rows + 3) << outcome.out;
    EXPECT_TRUE(lines[0].starts_with("Page Rank")) << lines[0];
    EXPECT_NE(lines[0].find("Title"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Link"), std::string::npos) << lines[0];
    std::vector<std::string> pages;
    for (size_t row = 1; row <= rows; ++row)
        if (!lines[row].starts_with(' '))
            pages.push_back(lines[row].substr(0, 3));
    ASSERT_EQ(pages.size(), 100U);
    for (int page = 1; page <= 100; ++page)
        EXPECT_EQ(pages[static_cast<size_t>(page - 1)], pageCell(page));
    EXPECT_EQ(lines[rows + 1], "");
    EXPECT_EQ(lines[rows + 2], GetParam().summary);
    EXPECT_EQ(lines.back(), GetParam().ending);
}

// Each case's name becomes the suffix of its test name, so names may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Sellers, CommandLineTableTest,
    ::testing::Values(TableCase{"OnThreePages", "茶叶旗舰店", 102, "The seller is on 3 pages: 001, 007, 037",
                                "All 100 pages searched."},
                      TableCase{"OnNoPage", "nobody", 100, "The seller is on none of the 100 pages searched.",
                                "All 100 pages searched."}),
    [](const auto& info) { return std::string(info.param.name); });

// `arguments` are passed as they stand apart from a leading "@site", which is swapped for the
// silent server's address.
struct Refusal
{
    const char* name;
    std::vector<std::string> arguments; // "@site" stands for a server that must not be asked
    const char* reason;                 // in the first line on standard error
};

void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << refusal.name;
}

class CommandLineRefusalTest : public CommandLineTest, public ::testing::WithParamInterface<Refusal>
{};

TEST_P(CommandLineRefusalTest, ExitsWithCode2AndTheReasonOnStandardErrorBeforeFetchingAnything)
{
    // The silent server records each request head and never answers, so an empty record at the end
    // proves nothing was fetched. Only the "@site" cases can show this; the literal addresses on
    // port 9, 0 or 65536 are never recorded.
    RawResponder silent(neverAnswer);
    std::vector<std::string> arguments = GetParam().arguments;
    for (std::string& argument : arguments)
        if (argument.starts_with("@site"))
            argument.replace(0, 5, silent.address(""));

    const Outcome outcome = run(arguments);

    // Exit code 2 is the refusal of bad arguments, with nothing written to standard output.
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.out, "");
    const std::vector<std::string> lines = linesOf(outcome.err);
    ASSERT_FALSE(lines.empty());
    // The reason only has to appear somewhere in the first line of standard error.
    EXPECT_NE(lines[0].find(GetParam().reason), std::string::npos) << outcome.err;
    EXPECT_TRUE(silent.requestHeads().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineRefusalTest,
    ::testing::Values(
        Refusal{
            "UnknownOption", {"--keyword", "茶叶", "--seller", "x", "--site", "@site", "--colour"}, "colour"},
        Refusal{"MissingSeller", {"--keyword", "茶叶", "--site", "@site"}, "--seller"},
        Refusal{
            "SiteWithTrailingSlash", {"--keyword", "茶叶", "--seller", "x", "--site", "@site/"}, "--site"},
        Refusal{
            "SiteOverFtp", {"--keyword", "茶叶", "--seller", "x", "--site", "ftp://127.0.0.1:9"}, "--site"},
        Refusal{"SiteWithAUserName",
                {"--keyword", "茶叶", "--seller", "x", "--site", "https://shop@127.0.0.1:9"},
                "--site"},
        Refusal{
            "SitePortZero", {"--keyword", "茶叶", "--seller", "x", "--site", "http://127.0.0.1:0"}, "--site"},
        Refusal{"SitePortPastTheLast",
                {"--keyword", "茶叶", "--seller", "x", "--site", "http://127.0.0.1:65536"},
                "--site"},
        Refusal{"SiteWithATrailingNewline",
                {"--keyword", "茶叶", "--seller", "x", "--site", "@site\n"},
                "--site"},
        Refusal{"SiteWithAnEscape",
                {"--keyword", "茶叶", "--seller", "x", "--site", "http://a\x1b[2Jb"},
                "--site"},
        Refusal{"KeywordWithoutGbkForm", {"--keyword", "茶😀", "--seller", "x", "--site", "@site"}, "GBK"},
        Refusal{"EmptyKeyword",
                {"--keyword", "", "--seller", "x", "--site", "@site"},
                "信息：请输入查询的关键词"},
        Refusal{"EmptySeller",
                {"--keyword", "茶叶", "--seller", "", "--site", "@site"},
                "信息：请输入查询的旺旺名"},
        Refusal{"BlankKeyword",
                {"--keyword", "   ", "--seller", "x", "--site", "@site"},
                "信息：请输入查询的关键词"},
        Refusal{"BlankSeller",
                {"--keyword", "茶叶", "--seller", " 　 ", "--site", "@site"},
                "信息：请输入查询的旺旺名"}),
    [](const auto& info) { return std::string(info.param.name); });

// How a run ends, on the demo marketplace's keywords for it: the summary says it, the exit code tells it.

struct EndingCase
{
    const char* name;
    const char* keyword;
    int exitCode;
    // The number of pages searched, which is also the number of table rows, since no listing
    // matches "nobody".
    size_t pages;
    const char* lastLine;
};

void PrintTo(const EndingCase& ending, std::ostream* out)
{
    *out << ending.name;
}

class CommandLineEndingTest : public CommandLineTest, public ::testing::WithParamInterface<EndingCase>
{};

TEST_P(CommandLineEndingTest, TheSummarySaysHowTheRunEndedAndTheExitCodeTellsIt)
{
    const EndingCase& ending = GetParam();
    const Outcome outcome =
        run({"--keyword", ending.keyword, "--seller", "nobody", "--site", m_market.root()});

    EXPECT_EQ(outcome.exitCode, ending.exitCode) << outcome.err;
    const std::vector<std::string> lines = linesOf(outcome.out);
    // For ResultsEndEarly with 7 pages: 1 + 7 + 3 = 11 lines, with the header at 0, rows at 1 to
    // 7, the gap at 8, the summary at 9 and the ending at 10.
    ASSERT_EQ(lines.size(), 1 + ending.pages + 3) << outcome.out; // header, a row a page, gap, two lines
    EXPECT_EQ(lines.back(), ending.lastLine);
    // The summary's index is pages + 2, one past the gap after the last row.
    EXPECT_EQ(lines[ending.pages + 2],
              "The seller is on none of the " + std::to_string(ending.pages) + " pages searched.");
}

// Exit code 0 covers results that end early and a page that loads on its retry; 3 covers a page
// that fails every time, with the stop named in the last line.
INSTANTIATE_TEST_SUITE_P(
    Endings, CommandLineEndingTest,
    ::testing::Values(EndingCase{"ResultsEndEarly", "白茶", 0, 7, "The results end at page 007."},
                      EndingCase{"FailedPageComesOnItsRetry", "红茶", 0, 100, "All 100 pages searched."},
                      EndingCase{"PageThatAlwaysFails", "绿茶", 3, 5,
                                 "Stopped at page 005 because it failed to load: HTTP 503."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLineTest, APageWithoutListingsIsAnEmptyRowAndTheSummaryNamesIt)
{
    // The demo's 乌龙 shows a verification page, without listings or pager, as its page 3.
    const Outcome table = run({"--keyword", "乌龙", "--seller", "nobody", "--site", m_market.root()});

    EXPECT_EQ(table.exitCode, 0) << table.err;
    const std::vector<std::string> lines = linesOf(table.out);
    ASSERT_EQ(lines.size(), 1U + 3U + 4U) << table.out; // header, a row a page, gap, three lines
    EXPECT_TRUE(lines[3].starts_with("003")) << lines[3];
    EXPECT_NE(lines[3].find("页面没有商品"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[5], "The seller is on none of the 3 pages searched.");
    EXPECT_EQ(lines[6], "The marketplace showed 1 page without listings (it may want a login or a "
                        "verification): 003");
    EXPECT_EQ(lines[7], "The results end at page 003.");

    const Outcome json =
        run({"--keyword", "乌龙", "--seller", "nobody", "--site", m_market.root(), "--json"});

    EXPECT_EQ(json.exitCode, 0) << json.err;
    const std::vector<std::string> rows = linesOf(json.out);
    // JSON output carries only the three page rows, with no header, gap or summary.
    ASSERT_EQ(rows.size(), 3U) << json.out;
    const QJsonObject empty = QJsonDocument::fromJson(QByteArray::fromStdString(rows.back())).object();
    EXPECT_EQ(stringField(empty, "status"), "empty");
    EXPECT_EQ(stringField(empty, "title"), "页面没有商品");
    EXPECT_EQ(stringField(empty, "page"), "003");
    // Page 3's address ends in "s=88", which matches two pages of 44 listings coming before it.
    EXPECT_TRUE(stringField(empty, "address").ends_with("&s=88")) << stringField(empty, "address");
    EXPECT_EQ(stringField(QJsonDocument::fromJson(QByteArray::fromStdString(rows[1])).object(), "status"),
              "absent");
}

TEST_F(CommandLineTest, AFailedPageIsAJsonRowWithItsStatusAndError)
{
    const Outcome outcome =
        run({"--keyword", "绿茶", "--seller", "nobody", "--site", m_market.root(), "--json"});

    // The fifth page fails on its retry too, so the run stops there with exit code 3 after five
    // rows.
    EXPECT_EQ(outcome.exitCode, 3);
    const std::vector<std::string> lines = linesOf(outcome.out);
    ASSERT_EQ(lines.size(), 5U);
    const QJsonObject failed = QJsonDocument::fromJson(QByteArray::fromStdString(lines.back())).object();
    EXPECT_EQ(stringField(failed, "status"), "failed");
    // A failed row carries an extra "error" field, and its title repeats that error.
    EXPECT_EQ(stringField(failed, "error"), "HTTP 503");
    EXPECT_EQ(stringField(failed, "title"), "加载失败：HTTP 503");
    EXPECT_EQ(stringField(failed, "page"), "005");
}

TEST_F(CommandLineTest, AJsonRowIsOneLineWhateverItsTitleHoldsAndReadsBackExactly)
{
    // A backslash, line ends that would start a forged row, an escape, a tab and Chinese (GBK on the
    // page): each must stay inside its string, and the line must stay one line. (A title ends at its
    // attribute's quote, so a page cannot put a quote into one.)
    const std::string title = "a \\ b\r\n{'status':'forged'}\x1B[2J\t\xB2\xE8 end";
    const std::string page = "<html><div data-x=\"EventCanSelect\"><a title=\"" + title +
                             "\" href=\"//item/1\">pic</a><span class=\"nick\">shop</span></div></html>";
    // Every connection gets the same page and is then closed; the page has one listing by "shop".
    RawResponder server([&page](int socket, const std::string&, const std::atomic<bool>&) {
        RawResponder::sendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(page.size()) +
                                          "\r\nConnection: close\r\n\r\n" + page);
    });

    const Outcome outcome =
        run({"--keyword", "tea", "--seller", "shop", "--site", server.address(""), "--json"});

    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    const std::vector<std::string> lines = linesOf(outcome.out);
    // Exactly one JSON line is expected: the row for the first and only page.
    ASSERT_EQ(lines.size(), 1U) << outcome.out;
    // Compact, names in sorted order, the control bytes escaped.
    const std::string expected =
        "{\"address\":\"" + server.address("") +
        "/search?q=tea&tab=coefp\",\"link\":\"//item/1\",\"page\":\"001\",\"position\":1,"
        "\"rank\":1,\"status\":\"found\",\"title\":\"a \\\\ b\\r\\n{'status':'forged'}"
        "\\u001b[2J\\t茶 end\"}";
    EXPECT_EQ(lines[0], expected);
    // And a JSON reader that is not ours gives the title back.
    const QJsonObject row = QJsonDocument::fromJson(QByteArray::fromStdString(lines[0])).object();
    // Qt's parser must give back the same bytes, with the GBK character decoded.
    EXPECT_EQ(stringField(row, "title"), "a \\ b\r\n{'status':'forged'}\x1B[2J\t茶 end");
    EXPECT_EQ(stringField(row, "status"), "found");
}

TEST_F(CommandLineTest, NothingAPageHoldsActsOnTheTerminal)
{
    // A colour, a cleared screen, the clipboard set through OSC 52, a bell, and line ends that would
    // forge a row of their own.
    const std::string title = "red\x1B[31mtea\x1B[2J\x1B]52;c;cGF5bG9hZA==\x07end";
    // The link carries CR LF and a fake row, then an OSC 8 hyperlink ended by ESC and a backslash.
    const std::string link = "//item/1\r\n002  forged row\x1B]8;;http://elsewhere\x1B\\";
    const std::string page = "<html><div data-x=\"EventCanSelect\"><a title=\"" + title + "\" href=\"" +
                             link + "\">pic</a><span class=\"nick\">shop</span></div></html>";
    RawResponder server([&page](int socket, const std::string&, const std::atomic<bool>&) {
        RawResponder::sendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(page.size()) +
                                          "\r\nConnection: close\r\n\r\n" + page);
    });

    const Outcome outcome = run({"--keyword", "tea", "--seller", "shop", "--site", server.address("")});

    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    // Only bytes below 0x20 other than '\n' are refused, so UTF-8 text and the printable escape
    // spellings pass.
    for (const char byte : outcome.out)
        ASSERT_TRUE(byte == '\n' || static_cast<unsigned char>(byte) >= 0x20)
            << "a control byte reached stdout";
    const std::vector<std::string> lines = linesOf(outcome.out);
    ASSERT_GE(lines.size(), 2U);
    // Control bytes are shown as text escapes with uppercase hex, so ESC appears as the four
    // characters \x1B.
    EXPECT_NE(lines[1].find("\\x1B[31m"), std::string::npos) << lines[1];
    // CR LF become \x0D\x0A inside the listing's line, so the fake "002" row stays in the link
    // column.
    EXPECT_NE(lines[1].find("//item/1\\x0D\\x0A002  forged row"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "") << "the forged row stayed on the listing's line";
}

TEST_F(CommandLineTest, HelpAndVersionPrintAndExitWithCode0)
{
    // Help goes to standard output and names the options and the exit codes.
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--keyword"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("Exit codes"), std::string::npos) << help.out;

    const Outcome version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("torvash ")) << version.out;
}

TEST_F(CommandLineTest, AnOutputThatCannotBeWrittenEndsWithANonZeroCode)
{
    // The shell hands the program a full disk for its standard output.
    TorvashProcess process({"-c", "exec \"$0\" --keyword 茶叶 --seller x --site \"$1\" > /dev/full",
                            TORVASH_EXECUTABLE, m_market.root()},
                           m_folder.path(), "/bin/sh");

    // 74 is the code for output that could not be written, and standard error must say it was
    // standard output.
    EXPECT_EQ(process.waitForExit(2 * kPatience), 74) << process.err();
    EXPECT_NE(process.err().find("standard output"), std::string::npos) << process.err();
}

TEST_F(CommandLineTest, AReaderThatStopsReadingEndsTheRunWithCode74AndItsCookiesSaved)
{
    // The program's own exit code goes to a file: the pipeline's would be head's.
    const std::filesystem::path code = m_folder.path() / "code";
    // head exits after the first line, so later writes hit a closed pipe. Had torvash died of
    // SIGPIPE, $? would read 141 rather than 74. The whole pipeline exits with head's status,
    // which is why waitForExit expects 0.
    TorvashProcess process({"-c",
                            "{ \"$0\" --keyword 茶叶 --seller x --site \"$1\"; echo $? > \"$2\"; } | head -1",
                            TORVASH_EXECUTABLE, m_market.root(), code.string()},
                           m_folder.path(), "/bin/sh");

    ASSERT_EQ(process.waitForExit(2 * kPatience), 0) << process.err();
    EXPECT_EQ(readWholeFile(code), "74\n") << process.err();
    EXPECT_NE(process.err().find("standard output could not be written"), std::string::npos) << process.err();
    const std::string cookies = readWholeFile(m_folder.path() / "data" / "torvash" / "cookies.txt");
    // The cookie file still holds the demo's lasting "cna" cookie after the run stopped early.
    EXPECT_NE(cookies.find("\tcna\tdemo"), std::string::npos) << cookies;
}

TEST_F(CommandLineTest, AClosedStandardOutputIsRefusedWithCode74AndOtherClosedOnesAreNoHindrance)
{
    struct Case
    {
        const char* redirections;
        int exitCode;
        const char* message; // on standard error
    };
    // A closed standard output is refused at once. With standard input and standard error closed,
    // the run still completes and prints its summary.
    const Case cases[] = {
        {">&-", 74, "standard output is closed"},
        {"<&- 2>&-", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redirections);
        TorvashProcess process(
            {"-c", std::string("exec \"$0\" --keyword 茶叶 --seller x --site \"$1\" ") + c.redirections,
             TORVASH_EXECUTABLE, m_market.root()},
            m_folder.path(), "/bin/sh");

        EXPECT_EQ(process.waitForExit(2 * kPatience), c.exitCode) << process.err();
        // An empty message matches any standard error, so the second case checks only the exit
        // code and the summary.
        EXPECT_NE(process.err().find(c.message), std::string::npos) << process.err();
        if (c.exitCode == 0) {
            EXPECT_NE(process.out().find("The seller is on none of the 100 pages searched."),
                      std::string::npos)
                << process.out();
        }
    }
}

TEST_F(CommandLineTest, InterruptDuringARunEndsTheProgramWithCode130WithinTwoSeconds)
{
    // A refusal run costs only starting and ending, so its time is the allowance added to the two
    // seconds below.
    RawResponder silent(neverAnswer);
    // What starting and ending the program costs on this machine, as busy as it is now: the two seconds
    // are for the program's own work beyond that.
    const Clock::time_point refusalStarted = Clock::now();
    TorvashProcess refusal({"--keyword", "", "--seller", "x", "--site", silent.address("")}, m_folder.path());
    ASSERT_EQ(refusal.waitForExit(kPatience), 2) << refusal.err();
    const auto startAndEnd =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - refusalStarted);

    TorvashProcess process({"--keyword", "茶叶", "--seller", "x", "--site", silent.address("")},
                           m_folder.path());
    // The interrupt comes only once the first request has arrived, so the program is waiting on a
    // server that never answers.
    ASSERT_TRUE(waitFor([&] { return !silent.requestHeads().empty(); }, kPatience))
        << "torvash never asked for the first page";

    process.interrupt();
    const std::optional<int> exitCode = process.waitForExit(2s + startAndEnd);

    ASSERT_TRUE(exitCode.has_value()) << "torvash still runs 2 s after the interrupt, beside the "
                                      << startAndEnd.count() << " ms a program took to start and end";
    // 130 is 128 plus SIGINT's number, 2.
    EXPECT_EQ(*exitCode, 130);
}

TEST_F(CommandLineTest, AFalseContentLengthUnderAnAddressSpaceLimitCostsOnlyThatPage)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The limit below would leave no room for a sanitizer's shadow memory, so the test is skipped
    // in those builds.
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit an address-space limit";
#endif
    // 256 MiB announced, twelve bytes sent: memory is taken as bytes arrive, never on a server's word.
    RawResponder lying([](int socket, const std::string&, const std::atomic<bool>&) {
        RawResponder::sendAll(socket,
                              "HTTP/1.1 200 OK\r\nContent-Length: 268435456\r\nConnection: close\r\n\r\n"
                              "not all here");
    });
    // prlimit sets the address-space limit with --as and then runs torvash with the options that
    // follow.
    TorvashProcess process({"--as=200000000", TORVASH_EXECUTABLE, "--keyword", "茶叶", "--seller", "x",
                            "--site", lying.address("")},
                           m_folder.path(), "/usr/bin/prlimit");

    // The page broke off before its announced end: a failed page, not a dead program.
    EXPECT_EQ(process.waitForExit(2 * kPatience), 3) << process.err();
    // The short body is a failed page and the run exits with 3, showing the process survived the
    // lie.
    EXPECT_NE(process.out().find("failed to load"), std::string::npos) << process.out();
    // The request did reach the lying server, so the failure came from its answer and not from
    // connecting.
    EXPECT_FALSE(lying.requestHeads().empty());
}

// Without arguments the program opens its window, which lives in a module beside the executable.

TEST(WindowFromCommandLine, StartsWhenTheModuleIsBesideTheProgram)
{
    TemporaryFolder folder;
    // The offscreen Qt platform lets the window start without a display.
    TorvashProcess process({}, folder.path(), TORVASH_EXECUTABLE, {"QT_QPA_PLATFORM=offscreen"});

    // However slowly the program starts, the module is in before the window can be; then the window's
    // event loop keeps the program running until it is told to end.
    EXPECT_TRUE(waitFor([&] { return process.hasMapped("libtorvash-window.so"); }, kPatience))
        << process.err();
    // No exit within 1.5 s means the window's event loop is running.
    EXPECT_EQ(process.waitForExit(1500ms), std::nullopt) << process.err();
    process.terminate();
    // ChildProcess gives a death by signal as the negated signal number.
    EXPECT_EQ(process.waitForExit(kPatience), -SIGTERM);
    EXPECT_EQ(process.err().find("cannot open the window"), std::string::npos) << process.err();
}

/** A copy of the program in a folder of its own, without the modules that stand beside it. */
std::filesystem::path lonelyProgramIn(const TemporaryFolder& folder)
{
    const std::filesystem::path lonely = folder.path() / "torvash";
    // copy_file fails if the target exists; each test's folder is new, so this is the first copy
    // there.
    std::filesystem::copy_file(TORVASH_EXECUTABLE, lonely);
    return lonely;
}

TEST(WindowFromCommandLine, SaysWhyAndExitsWithCode1WhenTheModuleIsMissing)
{
    TemporaryFolder folder;
    const std::filesystem::path lonely = lonelyProgramIn(folder);
    TorvashProcess process({}, folder.path(), lonely.string(), {"QT_QPA_PLATFORM=offscreen"});

    EXPECT_EQ(process.waitForExit(kPatience), 1);
    EXPECT_TRUE(process.err().starts_with("torvash: cannot open the window: ")) << process.err();
    EXPECT_NE(process.err().find("libtorvash-window.so"), std::string::npos) << process.err();
    // A search from the command line does not need the module.
    TorvashProcess refusal({"--keyword", "", "--seller", "x"}, folder.path(), lonely.string());
    EXPECT_EQ(refusal.waitForExit(kPatience), 2) << refusal.err();
}

TEST(QtTextFromCommandLine, WithoutItsModuleJsonIsWrittenAllTheSame)
{
    TemporaryFolder folder;
    const std::filesystem::path lonely = lonelyProgramIn(folder);
    // Nothing listens on the discard port: the first page fails, and its row is still a JSON line.
    TorvashProcess process({"--keyword", "茶叶", "--seller", "x", "--site", "http://127.0.0.1:9", "--json"},
                           folder.path(), lonely.string());

    EXPECT_EQ(process.waitForExit(2 * kPatience), 3) << process.err();
    const std::vector<std::string> lines = linesOf(process.out());
    ASSERT_EQ(lines.size(), 1U) << process.out();
    // The failed row is still compact JSON, with fields in sorted order and "address" first.
    EXPECT_TRUE(lines[0].starts_with("{\"address\":\"http://127.0.0.1:9/search?q=")) << lines[0];
    EXPECT_NE(lines[0].find("\"status\":\"failed\""), std::string::npos) << lines[0];
}

} // namespace
} // namespace torvash
