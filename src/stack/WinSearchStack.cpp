// SPDX-License-Identifier: MIT
// The stack's platform half on Windows: WinINet and its cookie store, a worker thread per fetch.
#include "stack/SearchStack.h"

#include "fetch/wininet/FetchPageOnWorker.h"
#include "fetch/wininet/WinInetHttpLayer.h"
#include "stack/HistoryStack.h"
#include "stack/ProcessIdentity.h"
#include "system/win32/Win32Handles.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace torvash {

SearchStack::SearchStack(SearchStackSettings settings)
    : m_http(std::make_shared<WinInetHttpLayer>())
    , m_siteRoot(std::move(settings.siteRoot))
    , m_timeoutSeconds(settings.timeoutSeconds)
{}

SearchStackSettings SearchStack::userSettings()
{
    return SearchStackSettings{};
}

FetchResult SearchStack::fetchPage(TextView address, const FetchOptions& options)
{
    return fetchPageOnWorker(m_http, address, options);
}

std::filesystem::path defaultHistoryFile()
{
    const wchar_t* localData = _wgetenv(L"LOCALAPPDATA");
    if (localData == nullptr || *localData == L'\0')
        return {};
    return std::filesystem::path(localData) / L"Torvash" / L"history.sqlite";
}

namespace {

std::string utf8Of(std::wstring_view wide)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(static_cast<size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr,
                        nullptr);
    return utf8;
}

/** This program's own file; empty when it cannot be found. */
std::wstring ownProgramFile()
{
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (length == 0)
            return {};
        if (length < program.size()) {
            program.resize(length);
            return program;
        }
        program.resize(program.size() * 2);
    }
}

/** schtasks.exe in the system folder: a bare name would be looked for beside this program first, where
 *  a file of that name could be anything the user downloaded. Empty when the folder is not known. */
std::wstring systemSchtasks()
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return std::wstring(folder, length) + L"\\schtasks.exe";
}

} // namespace

ScheduleOutcome scheduleDueChecks()
{
    const std::wstring program = ownProgramFile();
    if (program.empty())
        return {true, "cannot find this program's own file"};
    const std::wstring schtasks = systemSchtasks();
    if (schtasks.empty())
        return {true, "cannot find the system folder, where schtasks.exe is"};
    // schtasks takes the task's command as one argument; the program's path is quoted inside it.
    std::wstring command = L"\"" + schtasks + L"\" /Create /F /SC HOURLY /TN \"Torvash track\" /TR \"\\\"" +
                           program + L"\\\" track run --due\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(schtasks.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
        return {true, "cannot start schtasks.exe to make the task"};
    const UniqueHandle thread(process.hThread);
    const UniqueHandle running(process.hProcess);
    WaitForSingleObject(running.get(), INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(running.get(), &exitCode);
    if (exitCode != 0)
        return {true, "schtasks.exe could not make the task (exit code " + std::to_string(exitCode) + ")"};
    return {false, "Task Scheduler runs \"" + utf8Of(program) +
                       " track run --due\" every hour: the task "
                       "\"Torvash track\"\n"};
}

int64_t currentProcessId()
{
    return GetCurrentProcessId();
}

bool isProcessAlive(int64_t processId)
{
    if (processId <= 0)
        return false;
    const UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(processId)));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

} // namespace torvash
