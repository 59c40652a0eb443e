// SPDX-License-Identifier: MIT
#pragma once

#include "commands/CommandLineSearch.h"
#include "console/ConsoleFrontEnd.h"

#include <span>
#include <stop_token>
#include <string>

namespace torvash {

/** The history could not be opened or written: the reason is on standard error (sysexits' EX_CANTCREAT). */
inline constexpr int kExitStoreFailed = 73;

/**
 * The command line: `torvash track ...`, `torvash history ...`, `torvash export ...`, or a search with
 * the options of runCommandLineSearch. `arguments` are UTF-8, the program's name first.
 */
int runCommandLine(std::span<const std::string> arguments, const ConsoleSetting& console,
                   const std::stop_token& interrupt);

/** torvash track add|list|edit|remove|run|schedule ... */
int runTrackCommand(std::span<const std::string> arguments, const ConsoleSetting& console,
                    const std::stop_token& interrupt);
/** torvash history [--keyword K] [--seller S] [--since DATE] [--json | --csv] */
int runHistoryCommand(std::span<const std::string> arguments, const ConsoleSetting& console);
/** torvash export --csv FILE [--listings] [filters] */
int runExportCommand(std::span<const std::string> arguments, const ConsoleSetting& console);

} // namespace torvash
