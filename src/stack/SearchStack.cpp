// SPDX-License-Identifier: MIT
#include "stack/SearchStack.h"

namespace torvash {

SearchStack::SearchStack(SearchStackSettings settings)
    : m_http(CurlHttpSettings{std::move(settings.cookieFile), std::move(settings.certificateAuthorities)})
    , m_siteRoot(std::move(settings.siteRoot))
    , m_timeoutSeconds(settings.timeoutSeconds)
{}

SearchStackSettings SearchStack::userSettings()
{
    return SearchStackSettings{.cookieFile = CurlHttpLayer::defaultCookieFile()};
}

SearchRunSetup SearchStack::runSetup(RunFrontEnd& frontEnd, Text siteRoot, int32_t timeoutSeconds)
{
    return SearchRunSetup{frontEnd, m_addresses,
                          [this, timeoutSeconds](TextView address, std::stop_token stop) {
                              return FetchPage(m_http, address,
                                               FetchOptions{.timeoutSeconds = timeoutSeconds, .stop = std::move(stop)});
                          },
                          std::move(siteRoot)};
}

} // namespace torvash
