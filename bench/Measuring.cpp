// SPDX-License-Identifier: MIT
#include "Measuring.h"

#include "fetch/Address.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <stdexcept>

namespace torvash::bench {

// Throws rather than exiting, so `guarded` can catch it and the objects the benchmark made still
// get destroyed on the way out.
void fail(const std::string& what)
{
    throw std::runtime_error(what);
}

int guarded(const std::function<int()>& body)
{
    // The body's own return value (0 or 1 in these benchmarks) passes through unchanged; any
    // std::exception, including those from `fail`, becomes exit code 2.
    try {
        return body();
    } catch (const std::exception& failure) {
        std::cerr << "benchmark: " << failure.what() << "\n";
        return 2;
    }
}

namespace {

/** Waits for a child to end; fails the benchmark unless it ends well. */
void endWell(ChildProcess& child, const std::string& program)
{
    // A nonzero exit code fails the benchmark, and the message names the program by command[0].
    if (child.waitForExit() != 0)
        fail(program + " failed");
}

/** Runs a command to its end, handing what it writes to its standard output to `take` as it comes. */
void readOutput(const std::vector<std::string>& command, const std::function<void(std::string_view)>& take)
{
    // Only standard output is piped to `take`; error messages go straight to this process's
    // stderr.
    ChildProcess child(command, ChildSettings{.out = ChildOutput::Pipe, .err = ChildOutput::Inherit});
    child.readOutput(take);
    child.closeOutput();
    endWell(child, command[0]);
}

} // namespace

Measured run(const std::vector<std::string>& command)
{
    // Output is discarded, so the measured time is the command's own work; elapsed seconds and
    // peak MiB are read from the finished child.
    ChildProcess child(command, ChildSettings{.out = ChildOutput::Discard, .err = ChildOutput::Inherit});
    endWell(child, command[0]);
    return Measured{child.elapsed().count(), child.peakMiB()};
}

void runQuietly(const std::vector<std::string>& command)
{
    ChildProcess child(command, ChildSettings{.out = ChildOutput::Discard, .err = ChildOutput::Discard});
    endWell(child, command[0]);
}

std::string outputOf(const std::vector<std::string>& command)
{
    std::string output;
    readOutput(command, [&](std::string_view part) { output.append(part); });
    return output;
}

int64_t outputSize(const std::vector<std::string>& command)
{
    int64_t size = 0;
    readOutput(command, [&](std::string_view part) { size += static_cast<int64_t>(part.size()); });
    return size;
}

std::vector<Measured> bestInTurns(const std::vector<std::vector<std::string>>& commands, int rounds)
{
    // Seconds start at 1e9 so the first real run always replaces them, and peaks start at 0.
    // Example: runs of 0.31, 0.29 and 0.30 s yield 0.29.
    std::vector<Measured> best(commands.size(), Measured{1e9, 0});
    for (int round = 0; round < rounds; ++round) {
        // Each round runs every command once, so the runs go A, B, A, B rather than A, A, B, B.
        for (size_t i = 0; i < commands.size(); ++i) {
            const Measured once = run(commands[i]);
            best[i].seconds = std::min(best[i].seconds, once.seconds);
            best[i].peakMiB = std::max(best[i].peakMiB, once.peakMiB);
        }
    }
    return best;
}

std::pair<Measured, Measured> bestInTurns(const std::vector<std::string>& reference,
                                          const std::vector<std::string>& own, int rounds)
{
    // The reference is index 0 and the own command is index 1, matching the pair's order.
    const std::vector<Measured> best = bestInTurns({reference, own}, rounds);
    return {best[0], best[1]};
}

std::vector<std::string> curlFetching(const std::vector<std::string>& addresses,
                                      const std::vector<std::string>& options)
{
    // With --fail, curl exits nonzero on an HTTP error status, which `run` then turns into a
    // benchmark failure.
    std::vector<std::string> command = {"curl", "--silent", "--show-error", "--fail"};
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(), addresses.begin(), addresses.end());
    return command;
}

std::string percentEncoded(std::string_view address)
{
    return requestTarget(Text(address));
}

bool reportRatio(const char* name, double ratio, double limit)
{
    // A ratio equal to the limit counts as met, and the line is flushed before the next child
    // writes.
    const bool met = ratio <= limit;
    std::printf("%-48s %6.2fx  target %4.2fx  %s\n", name, ratio, limit, met ? "met" : "MISSED");
    std::fflush(stdout);
    return met;
}

ServerProcess::ServerProcess(const std::vector<std::string>& command)
    : m_process(command,
                ChildSettings{.out = ChildOutput::Pipe, .err = ChildOutput::Inherit, .inputPipe = true})
{
    // The first line is the server's root address; an empty line means the server never started.
    m_firstLine = m_process.readLine();
    m_process.closeOutput();
    if (m_firstLine.empty())
        fail(command[0] + " did not start");
}

ServerProcess::~ServerProcess()
{
    // Closing input asks the server to stop, the signal covers a server that does not, and waiting
    // reaps the child.
    m_process.closeInput();
    m_process.terminate();
    m_process.waitForExit();
}

} // namespace torvash::bench
