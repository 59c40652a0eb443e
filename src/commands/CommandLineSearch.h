// SPDX-License-Identifier: MIT
#pragma once

#include "console/ConsoleFrontEnd.h"

#include <filesystem>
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
/** Whether a site root names a host a request may go to, as a fetch would check it: http:// or https://,
 *  a host name and a port from 1 to 65535, and nothing after them. */
bool isSiteRoot(std::string_view site, const ConsoleText& text);

/** A path given on the command line, whose bytes are UTF-8 on every system. */
std::filesystem::path pathOfUtf8(std::string_view utf8);

int runCommandLineSearch(std::span<const std::string> arguments, const ConsoleSetting& console,
                         const std::stop_token& interrupt);

} // namespace torvash
