// SPDX-License-Identifier: MIT
#include "commands/CommandLine.h"

namespace torvash {

// A second argument naming a subcommand sends the arguments from that name on to the subcommand.
// Everything else, an empty list included, goes to the search with the full argument list.
int runCommandLine(std::span<const std::string> arguments, const ConsoleSetting& console,
                   const std::stop_token& interrupt)
{
    if (arguments.size() > 1) {
        const std::string& command = arguments[1];
        const auto rest = arguments.subspan(1); // the command's name stands first, as a program's does
        if (command == "track")
            return runTrackCommand(rest, console, interrupt);
        if (command == "history")
            return runHistoryCommand(rest, console);
        if (command == "export")
            return runExportCommand(rest, console);
    }
    // A first argument that is not a known command, such as an option, is left for the search
    // parser to accept or refuse.
    return runCommandLineSearch(arguments, console, interrupt);
}

} // namespace torvash
