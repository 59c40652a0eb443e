// SPDX-License-Identifier: MIT
// The Windows build's command-line search, torvash-cli.exe under Wine, beside the Linux build's
// torvash on the same demo marketplace: the same bytes on standard output and the same exit code.
#include "DemoMarket.h"
#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace torvash {
namespace {

struct Search
{
    const char* name;
    const char* keyword;
    const char* seller;
    int exitCode;
    bool json = false;
};

void PrintTo(const Search& search, std::ostream* out)
{
    *out << search.name;
}

class CommandLineUnderWineTest : public ::testing::TestWithParam<Search>
{
protected:
    void SetUp() override
    {
        const char* prefix = std::getenv("WINEPREFIX");
        if (prefix == nullptr || *prefix == '\0')
            GTEST_SKIP() << "WINEPREFIX names no Wine prefix to run the Windows build in";
        ASSERT_GT(m_market.bind(0), 0);
        m_market.start();
    }

    /** The Linux build's run, its cookies kept in a folder of the test's own. */
    ProgramRun onLinux(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = {TORVASH_EXECUTABLE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runProgram(argv, std::chrono::seconds(60),
                          {"HOME=" + m_home.path().string(), "XDG_DATA_HOME=" + m_home.path().string()});
    }

    static ProgramRun underWine(const std::vector<std::string>& arguments,
                                const std::string& program = TORVASH_WINDOWS_CLI)
    {
        std::vector<std::string> argv = {TORVASH_WINE64, program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runProgram(argv);
    }

    TemporaryFolder m_home;
    demo::DemoMarket m_market;
};

TEST_P(CommandLineUnderWineTest, PrintsTheSameRowsAndSummaryAndEndsWithTheSameCode)
{
    const Search& search = GetParam();
    std::vector<std::string> arguments = {"--keyword",   search.keyword, "--seller",
                                          search.seller, "--site",       m_market.root()};
    if (search.json)
        arguments.emplace_back("--json");

    const ProgramRun linux = onLinux(arguments);
    const ProgramRun windows = underWine(arguments);

    EXPECT_EQ(linux.exitCode, search.exitCode) << linux.err;
    EXPECT_EQ(windows.exitCode, search.exitCode) << windows.err;
    EXPECT_GT(linux.out.size(), 100U);
    EXPECT_EQ(windows.out, linux.out);
}

INSTANTIATE_TEST_SUITE_P(DemoMarket, CommandLineUnderWineTest,
                         ::testing::Values(Search{"AllPagesFoundOnSome", "茶叶", "茶叶旗舰店", 0},
                                           Search{"ResultsEndAtPage7", "白茶", "小李的店", 0},
                                           Search{"PageThatAlwaysFailsStopsTheSearch", "绿茶", "demo-shop",
                                                  3},
                                           Search{"JsonRowsOfAllPages", "茶叶", "茶叶旗舰店", 0, true},
                                           Search{"JsonRowsUpToAFailedPage", "绿茶", "demo-shop", 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLineUnderWineTest, AnOutputThatCannotBeWrittenEndsWithCode74)
{
    // A write to a pipe whose reader has gone fails there without a signal; the run stops on it.
    struct Case
    {
        const char* what;
        std::string script; // the program's words are "$@"; its own exit code goes to the file
    };
    const Case cases[] = {
        {"a reader that stops after the first line",
         "{ \"$@\"; echo $? >\"$TORVASH_CODE\"; } | head -1 >/dev/null"},
        {"a closed standard output", "\"$@\" >&-; echo $? >\"$TORVASH_CODE\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TemporaryFolder folder;
        const std::filesystem::path code = folder.path() / "code";
        const ProgramRun run =
            runProgram({"/bin/sh", "-c", c.script, "sh", TORVASH_WINE64, TORVASH_WINDOWS_CLI, "--keyword",
                        "茶叶", "--seller", "x", "--site", m_market.root()},
                       std::chrono::seconds(60), {"TORVASH_CODE=" + code.string()});

        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(readWholeFile(code), "74\n") << run.err;
        EXPECT_NE(run.err.find("standard output"), std::string::npos) << run.err;
    }
}

/** The text with every ISO 8601 time in it replaced by "TIME": the two runs' clocks differ. */
std::string withoutTimes(const std::string& text)
{
    static const std::regex kTime(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}[+-]\d{2}:\d{2})");
    return std::regex_replace(text, kTime, "TIME");
}

TEST_F(CommandLineUnderWineTest, TracksKeywordsWithACompetitorKeepsTheirChecksAndExportsTheSameCsv)
{
    const TemporaryFolder linuxStore;
    const TemporaryFolder windowsStore;
    const std::string linuxFile = (linuxStore.path() / "history.sqlite").string();
    // Wine's Z: drive is the root of this file system.
    const std::string windowsFile = "Z:" + (windowsStore.path() / "history.sqlite").string();
    const auto both = [&](std::vector<std::string> arguments) {
        std::vector<std::string> onWindows = arguments;
        arguments.insert(arguments.end(), {"--store", linuxFile});
        onWindows.insert(onWindows.end(), {"--store", windowsFile});
        return std::pair(onLinux(arguments), underWine(onWindows));
    };
    for (const char* keyword : {"茶叶", "绿茶"}) {
        const auto [linux, windows] = both({"track", "add", "--keyword", keyword, "--seller", "茶叶旗舰店",
                                            "--seller", "绿茶专卖", "--site", m_market.root()});
        EXPECT_EQ(linux.exitCode, 0) << linux.err;
        EXPECT_EQ(windows.exitCode, 0) << windows.err;
        EXPECT_EQ(windows.out, linux.out);
    }
    // Twice: the second check's changes come from the first.
    for (int round = 0; round < 2; ++round) {
        const auto [linux, windows] = both({"track", "run", "--all", "--pace", "0-0,0-0"});
        EXPECT_EQ(linux.exitCode, 3) << linux.err; // 绿茶's page 5 fails for good
        EXPECT_EQ(windows.exitCode, 3) << windows.err;
        EXPECT_NE(linux.out.find("all-pages"), std::string::npos) << linux.out;
        EXPECT_EQ(windows.out, linux.out);
    }
    for (const std::vector<std::string>& export_ :
         {std::vector<std::string>{"export", "--csv", "-"}, {"export", "--csv", "-", "--listings"}}) {
        const auto [linux, windows] = both(export_);
        EXPECT_EQ(linux.exitCode, 0) << linux.err;
        EXPECT_EQ(windows.exitCode, 0) << windows.err;
        EXPECT_TRUE(linux.out.starts_with("\xEF\xBB\xBF\"check\","));
        EXPECT_EQ(withoutTimes(windows.out), withoutTimes(linux.out));
    }
}

TEST_F(CommandLineUnderWineTest, ScheduleHandsTheTaskToTaskSchedulerAndSaysWhenItIsRefused)
{
    // Linux has its timer installed with the program and says how to enable it.
    const ProgramRun linux = onLinux({"track", "schedule"});
    EXPECT_EQ(linux.exitCode, 0) << linux.err;
    EXPECT_NE(linux.out.find("systemctl --user enable --now torvash-track.timer"), std::string::npos)
        << linux.out;

    // Wine's schtasks.exe, run from the system folder, takes the words but refuses an hourly schedule:
    // the refusal is the user's to see, never a task said to be made.
    const ProgramRun windows = underWine({"track", "schedule"});
    EXPECT_EQ(windows.exitCode, 69) << windows.err;
    EXPECT_EQ(windows.err, "torvash: schtasks.exe could not make the task (exit code 1)\n");
    EXPECT_EQ(windows.out, "");
}

TEST_F(CommandLineUnderWineTest, TakesSystemLibrariesAndProgramsFromTheSystemFolderNotFromBesideItself)
{
    // A program is often started from a downloads folder, where anything may lie beside it under a
    // system file's name; files that are no programs at all show which ones it would have taken.
    const TemporaryFolder folder;
    const std::filesystem::path program = folder.path() / "torvash-cli.exe";
    std::filesystem::copy_file(TORVASH_WINDOWS_CLI, program);
    for (const char* planted : {"wininet.dll", "urlmon.dll", "shell32.dll", "ole32.dll", "oleaut32.dll",
                                "comdlg32.dll", "schtasks.exe"})
        std::ofstream(folder.path() / planted, std::ios::binary) << "MZ not a program\n";

    const std::vector<std::string> search = {"--keyword", "茶叶",          "--seller",    "茶叶旗舰店",
                                             "--site",    m_market.root(), "--no-history"};
    const ProgramRun linux = onLinux(search);
    const ProgramRun windows = underWine(search, program.string());
    EXPECT_EQ(windows.exitCode, 0) << windows.err;
    EXPECT_EQ(windows.out, linux.out);

    const ProgramRun scheduled = underWine({"track", "schedule"}, program.string());
    EXPECT_EQ(scheduled.err, "torvash: schtasks.exe could not make the task (exit code 1)\n");
}

} // namespace
} // namespace torvash
