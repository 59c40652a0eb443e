// SPDX-License-Identifier: MIT
// The stack's platform half on Windows: WinINet and its cookie store, a worker thread per fetch.
#include "stack/SearchStack.h"

#include "fetch/wininet/FetchPageOnWorker.h"
#include "fetch/wininet/WinInetHttpLayer.h"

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

} // namespace torvash
