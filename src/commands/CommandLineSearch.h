// SPDX-License-Identifier: MIT
#pragma once

#include "console/ConsoleFrontEnd.h"

#include <span>
#include <stop_token>
#include <string>

namespace torvash {

inline constexpr int kExitDone = 0;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitPageFailed = 3;
inline constexpr int kExitOutputFailed = 74; // as sysexits.h's EX_IOERR
inline constexpr int kExitInterrupted = 130;

/**
 * torvash --keyword K --seller S [--site http[s]://host[:port]] [--json]: one search without a window,
 * its rows printed as they come. `arguments` are UTF-8, the program's name first. Returns the exit
 * code: 0 for a finished search (found or not), 2 for arguments it cannot use (with the reason on
 * standard error), 3 when the search stopped at a page that failed to load, 74 when standard output
 * could not be written, 130 when interrupted through `interrupt`. --help and --version print and
 * return 0.
 */
int runCommandLineSearch(std::span<const std::string> arguments, const ConsoleSetting& console,
                         const std::stop_token& interrupt);

} // namespace torvash
