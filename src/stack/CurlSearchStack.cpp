// SPDX-License-Identifier: MIT
// The stack's platform half on Linux: libcurl, a cookie file, the fetch on the calling thread.
#include "stack/SearchStack.h"

#include "fetch/curl/CurlHttpLayer.h"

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

} // namespace torvash
