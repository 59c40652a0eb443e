// SPDX-License-Identifier: MIT
#include "fetch/FetchPage.h"

#include "text/TextOperations.h"

namespace torvash {

FetchResult FetchPage(HttpLayer& http, TextView address, const FetchOptions& options)
{
    if (options.responseHeaders != nullptr)
        *options.responseHeaders = Text();
    if (options.stop.stop_requested())
        return {{}, {FetchFailure::Stopped, 0}};

    const FetchJob job{Text(address),    options.verb,         options.proxy, options.userName,
                       options.password, options.extraHeaders, options.body};
    const int32_t seconds = options.timeoutSeconds > 0 ? options.timeoutSeconds : kDefaultFetchTimeoutSeconds;
    FetchReply reply = RequestWorker(job, http, SessionLimits{std::chrono::seconds(seconds), options.stop},
                                     options.progress);

    const bool replied = CompareText(reply.marker, FetchReply::kMarker) == 0;
    if (options.responseHeaders != nullptr && replied)
        *options.responseHeaders = reply.headerText;
    const FetchFailure failure = reply.outcome.failure;
    if (failure == FetchFailure::None || failure == FetchFailure::HttpStatus)
        return {std::move(reply.body), reply.outcome};
    return {{}, reply.outcome};
}

} // namespace torvash
