// SPDX-License-Identifier: MIT
// The stack's platform half on Windows: WinINet and its cookie store, a worker thread per fetch.
#include "stack/SearchStack.h"

#include "fetch/wininet/FetchPageOnWorker.h"
#include "fetch/wininet/WinInetHttpLayer.h"
#include "stack/HistoryStack.h"
#include "stack/ProcessIdentity.h"
#include "system/win32/Win32Handles.h"

#include <windows.h>

#include <cstdlib>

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
