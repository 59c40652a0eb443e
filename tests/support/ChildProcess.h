// SPDX-License-Identifier: MIT
#pragma once

#include "support/TemporaryFolder.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvash {

/** Where a child's standard output or error goes. */
enum class ChildOutput
{
    Keep,    // into a file of the child's own, read with out() and err() at any time
    Pipe,    // standard output only: read as it comes with readLine() and readOutput()
    Discard, // to /dev/null
    Inherit, // where this process's goes
};

struct ChildSettings
{
    ChildOutput out = ChildOutput::Keep;
    ChildOutput err = ChildOutput::Keep;
    /** A pipe this end holds open until closeInput(); without it the child reads /dev/null. */
    bool inputPipe = false;
    /** "NAME=value" entries that replace this process's variables of those names for the child. */
    std::vector<std::string> environment{};
};

/**
 * A program run as a child process: `command` is the program (looked up on PATH when it names no
 * folder) and its arguments. Its signal mask is empty and interrupts, terminations and broken pipes
 * end it, as in a shell a user types into, whatever this process ignores. Going away, it kills a
 * child that has not ended.
 */
class ChildProcess
{
public:
    /** Throws std::runtime_error when the program cannot be started. */
    explicit ChildProcess(std::vector<std::string> command, ChildSettings settings = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    [[nodiscard]] pid_t pid() const { return m_pid; }
    void signal(int number) const;
    void interrupt() const;
    void terminate() const;

    /** The exit code, or minus the signal that ended it; nothing while it still runs at the time-out. */
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    /** The exit code, or minus the signal that ended it, once it has ended. */
    int waitForExit();

    /** What it has written so far to a kept output. */
    [[nodiscard]] std::string out() const;
    [[nodiscard]] std::string err() const;

    /** Its piped output up to the end of the first line, without the line end. */
    std::string readLine();
    /** Hands its piped output to `take` as it comes, to its end; keeps none of it. */
    void readOutput(const std::function<void(std::string_view)>& take);
    void closeOutput();
    void closeInput();

    /** From just before its start to its end, once it has ended. */
    [[nodiscard]] std::chrono::duration<double> elapsed() const { return m_elapsed; }
    /** Its peak resident memory, once it has ended. */
    [[nodiscard]] double peakMiB() const { return m_peakMiB; }

private:
    void ended(int status, long peakKibibytes);

    std::unique_ptr<TemporaryFolder> m_folder; // of its kept outputs
    pid_t m_pid = -1;
    int m_output = -1;
    int m_input = -1;
    std::optional<int> m_exitCode;
    std::chrono::steady_clock::time_point m_started;
    std::chrono::duration<double> m_elapsed{};
    double m_peakMiB = 0;
};

/** How a program run ended and what it printed. */
struct ProgramRun
{
    int exitCode = -1; // -1 when it could not start, was killed or outlived its time
    std::string out;
    std::string err;
    std::chrono::milliseconds took{};
};

/** Runs `command` to its end with no input, its outputs kept, killing it after `longest`;
 *  `environment` as ChildSettings has it. */
ProgramRun runProgram(std::vector<std::string> command,
                      std::chrono::seconds longest = std::chrono::seconds(60),
                      const std::vector<std::string>& environment = {});

} // namespace torvash
