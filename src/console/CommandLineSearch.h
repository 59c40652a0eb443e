// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

namespace torvash {

inline constexpr int kExitDone = 0;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitPageFailed = 3;
inline constexpr int kExitOutputFailed = 74; // as sysexits.h's EX_IOERR
inline constexpr int kExitInterrupted = 130;

/**
 * torvash --keyword K --seller S [--site http[s]://host[:port]] [--json]: one search without a window,
 * its rows printed as they come. Returns the exit code: 0 for a finished search (found or not), 2 for
 * arguments it cannot use (with the reason on stderr), 3 when the search stopped at a page that failed
 * to load, 74 when standard output could not be written, 130 when interrupted. --help and --version
 * print and return 0. Needs a QCoreApplication.
 */
int runCommandLineSearch(const QStringList& arguments);

} // namespace torvash
