// SPDX-License-Identifier: MIT
#pragma once

#include "support/ChildProcess.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvash::bench {

struct Measured
{
    double seconds = 0;
    double peakMiB = 0;
};

/** Runs a command to its end, output discarded; its wall time and peak resident memory. Fails the
 *  benchmark when the command cannot run or fails. The peak is never below the peak of this process
 *  (the child starts in its memory until it executes the command), so this one keeps small. */
Measured run(const std::vector<std::string>& command);

/** Runs a command to its end with its output and its error messages discarded; fails the benchmark
 *  when the command fails. For helpers that talk about what went well. */
void runQuietly(const std::vector<std::string>& command);

/** Runs a command to its end and returns what it wrote to its standard output. */
std::string outputOf(const std::vector<std::string>& command);

/** Runs a command to its end and counts the bytes it wrote to its standard output, keeping none. */
int64_t outputSize(const std::vector<std::string>& command);

/**
 * The best of `rounds` runs of each command, taken in turns, so that a moment of other load on the
 * machine weighs less and weighs on all alike; the peak memory is each command's highest.
 */
std::vector<Measured> bestInTurns(const std::vector<std::vector<std::string>>& commands, int rounds);
std::pair<Measured, Measured> bestInTurns(const std::vector<std::string>& reference,
                                          const std::vector<std::string>& own, int rounds);

/**
 * The curl tool fetching `addresses` in turn in one process, one connection kept alive between them
 * where the server allows, the bodies to its standard output; `options` go before the addresses.
 */
std::vector<std::string> curlFetching(const std::vector<std::string>& addresses,
                                      const std::vector<std::string>& options = {});

/** An address's bytes as they go out on the request line: controls, space, bytes from 0x7F and "#"
 *  percent-encoded, the rest as they are. */
std::string percentEncoded(std::string_view address);

/** A ratio and the most it may be; prints a line and says whether the target is met. */
bool reportRatio(const char* name, double ratio, double limit);

/** A server child that prints its root address on its first line and stops when its input closes
 *  or it is signalled. */
class ServerProcess
{
public:
    explicit ServerProcess(const std::vector<std::string>& command);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    [[nodiscard]] const std::string& firstLine() const { return m_firstLine; }

private:
    ChildProcess m_process;
    std::string m_firstLine;
};

/** A benchmark's failure: says what failed and ends the benchmark. */
[[noreturn]] void fail(const std::string& what);

/** Runs a benchmark's `body`; a failure in it, with everything the body made undone, prints what
 *  failed and makes the exit code 2. */
int guarded(const std::function<int()>& body);

} // namespace torvash::bench
