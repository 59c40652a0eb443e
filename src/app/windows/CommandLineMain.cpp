// SPDX-License-Identifier: MIT
#include "commands/CommandLine.h"
#include "console/windows/WindowsConsole.h"
#include "system/win32/LibrarySearch.h"

#include <windows.h>

#include <stop_token>
#include <string>
#include <vector>

namespace {

std::stop_source& interrupts()
{
    static std::stop_source source;
    return source;
}

/** Ctrl+C and Ctrl+Break stop the search, which then ends as interrupted. */
BOOL WINAPI onConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    interrupts().request_stop();
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    torvash::loadLibrariesFromTheSystemFolderOnly();
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(torvash::utf8Of(argv[i]));
    const torvash::WindowsConsoleText text;
    torvash::WindowsConsoleStream out(STD_OUTPUT_HANDLE);
    torvash::WindowsConsoleStream err(STD_ERROR_HANDLE);
    // A process started without standard output has no handle for it: no row could be shown. (A write
    // to a pipe whose reader has gone fails without a signal here, and the run stops on it as on Linux.)
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
        err.write("torvash: standard output is closed\n");
        err.flush();
        return torvash::kExitOutputFailed;
    }
    return torvash::runCommandLine(arguments, {text, out, err, err.isConsole()}, interrupts().get_token());
}
