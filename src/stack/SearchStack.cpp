// SPDX-License-Identifier: MIT
#include "stack/SearchStack.h"

namespace torvash {

SearchStack::~SearchStack() = default;

SearchRunSetup SearchStack::runSetup(RunFrontEnd& frontEnd, Text siteRoot, int32_t timeoutSeconds)
{
    // The lambda captures this, so the stack must outlive the run, and every page the run fetches
    // uses this call's time-out instead of the stack's.
    return SearchRunSetup{frontEnd, m_addresses,
                          [this, timeoutSeconds](TextView address, std::stop_token stop) {
                              return fetchPage(address, FetchOptions{.timeoutSeconds = timeoutSeconds,
                                                                     .stop = std::move(stop)});
                          },
                          std::move(siteRoot)};
}

} // namespace torvash
