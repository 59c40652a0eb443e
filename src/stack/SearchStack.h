// SPDX-License-Identifier: MIT
#pragma once

#include "fetch/FetchPage.h"
#include "platform/CurlHttpLayer.h"
#include "run/PageAddressList.h"
#include "run/SearchRun.h"

#include <filesystem>

namespace torvash {

struct SearchStackSettings
{
    std::filesystem::path cookieFile{};             // empty: cookies live only as long as the stack
    std::filesystem::path certificateAuthorities{}; // empty: the system's CA store
    Text siteRoot = SearchSiteRoot();
    int32_t timeoutSeconds = 0; // each page's; 0 means the fetch's default
};

/**
 * Everything a search stands on, put together in one place: libcurl's set-up, the HTTP layer with its
 * cookie store, the page fetch, and the page address list the run fills and the row menu reads. The
 * command line, the window, the screenshot tool and the tests all start from here.
 */
class SearchStack
{
public:
    explicit SearchStack(SearchStackSettings settings);
    /** The user's own cookie file and the system's CA store, searching the build's site. */
    static SearchStackSettings userSettings();

    /** What a run needs, with its front end; the stack must outlive the run. */
    SearchRunSetup runSetup(RunFrontEnd& frontEnd) { return runSetup(frontEnd, m_siteRoot, m_timeoutSeconds); }
    /** The same, searching another site with another time-out per page. */
    SearchRunSetup runSetup(RunFrontEnd& frontEnd, Text siteRoot, int32_t timeoutSeconds);

    [[nodiscard]] PageAddressList& addresses() { return m_addresses; }
    [[nodiscard]] CurlHttpLayer& http() { return m_http; }

private:
    CurlGlobal m_curl; // first in, last out
    CurlHttpLayer m_http;
    PageAddressList m_addresses;
    const Text m_siteRoot;
    const int32_t m_timeoutSeconds;
};

} // namespace torvash
