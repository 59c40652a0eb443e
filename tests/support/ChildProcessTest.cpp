// SPDX-License-Identifier: MIT
// The child processes the tests and the benchmarks run programs in.
#include "support/ChildProcess.h"
#include "support/Patience.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace torvash {
namespace {

using namespace std::chrono_literals;

// One program run and what runProgram should report for it; `environment` goes to runProgram as
// the child's settings.
struct RunCase
{
    const char* name;
    std::vector<std::string> command;
    std::vector<std::string> environment;
    int exitCode;
    std::string out;
    std::string err;
};

// Lets GoogleTest name a failing case by its name instead of printing its bytes.
void PrintTo(const RunCase& c, std::ostream* out)
{
    *out << c.name;
}

class RunProgramTest : public ::testing::TestWithParam<RunCase>
{
protected:
    // Every child inherits both variables, so a case can show that a setting replaces only the
    // variable of exactly its name.
    void SetUp() override
    {
        ::setenv("TORVASH_PROBE", "inherited", 1);
        ::setenv("TORVASH_PROBE_LONGER", "inherited", 1);
    }
    void TearDown() override
    {
        ::unsetenv("TORVASH_PROBE");
        ::unsetenv("TORVASH_PROBE_LONGER");
    }
};

TEST_P(RunProgramTest, EndsWithItsCodeAndItsOwnOutputs)
{
    const RunCase& c = GetParam();

    // runProgram takes whole seconds, hence the cast of kPatience.
    const ProgramRun run =
        runProgram(c.command, std::chrono::duration_cast<std::chrono::seconds>(kPatience), c.environment);

    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
}

// EndedBySignal expects -1 because runProgram folds signals into -1, and CannotStart expects it
// because no child starts.
INSTANTIATE_TEST_SUITE_P(
    Programs, RunProgramTest,
    ::testing::Values(
        RunCase{
            "OutputAndErrorApart", {"sh", "-c", "printf out; printf err >&2; exit 3"}, {}, 3, "out", "err"},
        // Its input is empty, not this process's.
        RunCase{"NoInput", {"cat"}, {}, 0, "", ""},
        RunCase{"SettingReplacesOnlyItsOwnName",
                {"sh", "-c", "env | grep ^TORVASH_PROBE | sort"},
                {"TORVASH_PROBE=set"},
                0,
                "TORVASH_PROBE=set\nTORVASH_PROBE_LONGER=inherited\n",
                ""},
        RunCase{"InheritedWithoutSettings",
                {"sh", "-c", "env | grep ^TORVASH_PROBE= "},
                {},
                0,
                "TORVASH_PROBE=inherited\n",
                ""},
        RunCase{"EndedBySignal", {"sh", "-c", "kill -TERM $$"}, {}, -1, "", ""},
        RunCase{"CannotStart", {"/nonexistent/torvash-program"}, {}, -1, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChildProcessTest, ProgramThatCannotStartThrows)
{
    // Unlike runProgram, the constructor reports a failed start by throwing.
    EXPECT_THROW(ChildProcess({"/nonexistent/torvash-program"}), std::runtime_error);
}

TEST(ChildProcessTest, OutlivingTheWaitLeavesItRunningUntilSignalled)
{
    ChildProcess child({"sleep", "30"});

    // Fifty milliseconds is far short of the 30-second sleep, so the wait times out and the child
    // is left running for terminate().
    EXPECT_EQ(child.waitForExit(50ms), std::nullopt);
    child.terminate();
    EXPECT_EQ(child.waitForExit(kPatience), -SIGTERM);
}

TEST(ChildProcessTest, InterruptEndsItThoughThisProcessIgnoresInterrupts)
{
    // SIGINT is ignored only while the child is spawned, when dispositions are inherited; the
    // spawn's default-signal set must undo it.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before = {};
    ::sigaction(SIGINT, &ignore, &before);
    ChildProcess child({"sleep", "30"});
    ::sigaction(SIGINT, &before, nullptr);

    child.interrupt();
    EXPECT_EQ(child.waitForExit(kPatience), -SIGINT);
}

TEST(ChildProcessTest, PipedChildRunsUntilItsInputCloses)
{
    // A server's way: a first line, then running until its input closes.
    ChildProcess child({"sh", "-c", "echo ready; cat >/dev/null; echo done"},
                       ChildSettings{.out = ChildOutput::Pipe, .inputPipe = true});

    // The shell writes "ready" before reading its input, then stays in cat until the write end
    // here closes.
    EXPECT_EQ(child.readLine(), "ready");
    EXPECT_EQ(child.waitForExit(100ms), std::nullopt) << "the child saw its input end before it was closed";
    // Closing the input gives cat end of file, so the shell goes on to echo "done" and exit 0.
    child.closeInput();
    ASSERT_EQ(child.waitForExit(kPatience), 0) << "the child's input stays open after it was closed";
    EXPECT_EQ(child.readLine(), "done");
}

TEST(ChildProcessTest, PipedOutputStreamsToItsEnd)
{
    // Far beyond what a pipe holds: the child can only end once it is read.
    ChildProcess child({"head", "-c", "3000000", "/dev/zero"}, ChildSettings{.out = ChildOutput::Pipe});

    // readOutput must drain the whole 3,000,000 bytes before head can finish and waitForExit can
    // succeed.
    size_t streamed = 0;
    child.readOutput([&](std::string_view part) { streamed += part.size(); });

    EXPECT_EQ(streamed, 3000000U);
    EXPECT_EQ(child.waitForExit(kPatience), 0) << child.err();
}

TEST(ChildProcessTest, InputOfOneChildIsNotHeldOpenByTheNext)
{
    ChildProcess first({"sh", "-c", "cat >/dev/null"}, ChildSettings{.inputPipe = true});
    // The second child is spawned while the first one's input write end is open; only
    // close-on-exec keeps it from holding that end, which would leave cat waiting forever.
    ChildProcess second({"sleep", "30"});

    first.closeInput();
    EXPECT_EQ(first.waitForExit(kPatience), 0) << "another child holds the first one's input open";
}

} // namespace
} // namespace torvash
