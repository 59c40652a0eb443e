// SPDX-License-Identifier: MIT
#include "fetch/FetchPage.h"

#include "text/TextOperations.h"

namespace torvash {

FetchJob fetchJobOf(TextView address, const FetchOptions& options)
{
    // Order matters here: the values fill FetchJob's fields in their declaration order, from
    // address through body.
    return FetchJob{Text(address),    options.verb,         options.proxy, options.userName,
                    options.password, options.extraHeaders, options.body};
}

std::chrono::seconds fetchTimeoutOf(const FetchOptions& options)
{
    // A time-out of zero or below falls back to the default, so -5 gives 90 seconds while 30 gives
    // 30.
    return std::chrono::seconds(options.timeoutSeconds > 0 ? options.timeoutSeconds
                                                           : kDefaultFetchTimeoutSeconds);
}

FetchResult fetchResultOf(FetchReply reply, const FetchOptions& options)
{
    // The header text is copied only when the reply carries FetchReply::kMarker; otherwise the
    // caller's text stays as FetchPage emptied it.
    const bool replied = CompareText(reply.marker, FetchReply::kMarker) == 0;
    if (options.responseHeaders != nullptr && replied)
        *options.responseHeaders = reply.headerText;
    const FetchFailure failure = reply.outcome.failure;
    // A failing HTTP status still hands over the page the server sent; every other failure drops
    // the body.
    if (failure == FetchFailure::None || failure == FetchFailure::HttpStatus)
        return {std::move(reply.body), reply.outcome};
    return {{}, reply.outcome};
}

FetchResult FetchPage(HttpLayer& http, TextView address, const FetchOptions& options)
{
    // Cleared first, so that an early return, such as a stop before the start, never leaves an
    // earlier fetch's headers behind.
    if (options.responseHeaders != nullptr)
        *options.responseHeaders = Text();
    if (options.stop.stop_requested())
        return {{}, {FetchFailure::Stopped, 0}};
    return fetchResultOf(RequestWorker(fetchJobOf(address, options), http,
                                       SessionLimits{fetchTimeoutOf(options), options.stop},
                                       options.progress),
                         options);
}

} // namespace torvash
