// SPDX-License-Identifier: MIT
#pragma once

#include "fetch/FetchPage.h"
#include "fetch/HttpLayer.h"
#include "run/PageAddressList.h"
#include "run/SearchRun.h"

#include <filesystem>
#include <memory>

namespace torvash {

struct SearchStackSettings
{
#ifndef _WIN32
    // On Windows, WinINet's own cookie store and the system's certificate checks serve.
    std::filesystem::path cookieFile{};             // empty: cookies live only as long as the stack
    std::filesystem::path certificateAuthorities{}; // empty: the system's CA store
#endif
    Text siteRoot = SearchSiteRoot();
    int32_t timeoutSeconds = 0; // each page's; 0 means the fetch's default
};

/**
 * Everything a search stands on, put together in one place: the platform's HTTP layer with its cookie
 * store, the page fetch, and the page address list the run fills and the row menu reads. The command
 * line, the window, the screenshot tool and the tests all start from here.
 *
 * On Linux the fetch runs on the calling thread over libcurl; on Windows it runs on a worker thread per
 * fetch over WinINet while the calling thread dispatches its messages (fetchPageOnWorker), and a worker
 * a time-out left behind keeps the layer alive until it ends.
 */
class SearchStack
{
public:
    explicit SearchStack(SearchStackSettings settings);
    ~SearchStack();
    SearchStack(const SearchStack&) = delete;
    SearchStack& operator=(const SearchStack&) = delete;

    /** The user's own cookie store and the system's CA store, searching the build's site. */
    static SearchStackSettings userSettings();

    /** What a run needs, with its front end; the stack must outlive the run. */
    SearchRunSetup runSetup(RunFrontEnd& frontEnd)
    {
        return runSetup(frontEnd, m_siteRoot, m_timeoutSeconds);
    }
    /** The same, searching another site with another time-out per page. */
    SearchRunSetup runSetup(RunFrontEnd& frontEnd, Text siteRoot, int32_t timeoutSeconds);

    /** The platform's FetchPage over this stack's layer, as the runs fetch their pages. */
    FetchResult fetchPage(TextView address, const FetchOptions& options = {});

    [[nodiscard]] PageAddressList& addresses() { return m_addresses; }
    /** The site the stack's runs search. */
    [[nodiscard]] const Text& siteRoot() const { return m_siteRoot; }
    /** The platform's HTTP layer: CurlHttpLayer on Linux, WinInetHttpLayer on Windows. */
    [[nodiscard]] HttpLayer& http() { return *m_http; }

private:
    // What the platform needs set up for as long as the stack lives (libcurl's global state on Linux);
    // first in, last out. Its type stays in the platform's source file.
    std::shared_ptr<const void> m_platformSetUp;
    // Shared on Windows with the workers that fetches leave behind at a time-out.
    std::shared_ptr<HttpLayer> m_http;
    PageAddressList m_addresses;
    const Text m_siteRoot;
    const int32_t m_timeoutSeconds;
};

} // namespace torvash
