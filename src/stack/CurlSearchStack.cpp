// SPDX-License-Identifier: MIT
// The stack's platform half on Linux: libcurl, a cookie file, the fetch on the calling thread.
#include "stack/SearchStack.h"

#include "fetch/curl/CurlHttpLayer.h"
#include "stack/HistoryStack.h"
#include "stack/ProcessIdentity.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace torvash {

SearchStack::SearchStack(SearchStackSettings settings)
    : m_platformSetUp(std::make_shared<const CurlGlobal>())
    , m_http(std::make_shared<CurlHttpLayer>(
          CurlHttpSettings{std::move(settings.cookieFile), std::move(settings.certificateAuthorities)}))
    , m_siteRoot(std::move(settings.siteRoot))
    , m_timeoutSeconds(settings.timeoutSeconds)
{}

SearchStackSettings SearchStack::userSettings()
{
    return SearchStackSettings{.cookieFile = CurlHttpLayer::defaultCookieFile()};
}

FetchResult SearchStack::fetchPage(TextView address, const FetchOptions& options)
{
    return FetchPage(*m_http, address, options);
}

std::filesystem::path defaultHistoryFile()
{
    // The user's data folder, where the cookie file is kept too.
    const std::filesystem::path cookies = CurlHttpLayer::defaultCookieFile();
    return cookies.empty() ? cookies : cookies.parent_path() / "history.sqlite";
}

ScheduleOutcome scheduleDueChecks()
{
    return {false, "The timer comes with the program; enable it for your user with:\n"
                   "  systemctl --user enable --now torvash-track.timer\n"
                   "It runs `torvash track run --due` every hour, and at start-up after a missed run.\n"};
}

int64_t currentProcessId()
{
    return getpid();
}

bool isProcessAlive(int64_t processId)
{
    if (processId <= 0)
        return false;
    // EPERM: alive, under another user.
    return kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

} // namespace torvash
