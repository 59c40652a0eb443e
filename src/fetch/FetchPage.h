// SPDX-License-Identifier: MIT
#pragma once

#include "fetch/HttpLayer.h"
#include "fetch/RequestWorker.h"
#include "text/Text.h"

#include <chrono>
#include <cstdint>
#include <stop_token>

namespace torvash {

/** FetchPage's optional arguments; each left as it is means "omitted". */
struct FetchOptions
{
    Text verb{}; // "GET" or "POST" in any letter case; empty means GET; any other verb fails
    Text proxy{};
    Text userName{};
    Text password{};
    Text extraHeaders{};             // lines each ending in CR LF
    Text body{};                     // sent with POST
    int32_t timeoutSeconds = 0;      // the longest the fetch may take; 0 or below means 90
    Text* responseHeaders = nullptr; // receives the reply's header text when given
    ProgressRoutine progress{};      // called after every body read, on the calling thread
    std::stop_token stop{};          // a stop ends the fetch within 100 ms
};

/** A fetched page, or why there is none. */
struct FetchResult
{
    /** The response body. Empty after every failure but an HTTP status, whose page comes back as the
     *  server sent it. */
    Bytes body;
    TransferOutcome outcome;

    [[nodiscard]] bool loaded() const { return outcome.failure == FetchFailure::None; }
};

/** The job a fetch of `address` hands its request worker. */
FetchJob fetchJobOf(TextView address, const FetchOptions& options);
/** The longest a fetch may take: its own time-out, or the default where it gives none. */
std::chrono::seconds fetchTimeoutOf(const FetchOptions& options);
/** What a request worker's reply gives the caller: the body where the page came, even with a failing
 *  status, and empty bytes after every other failure; the header text, where asked for, when the
 *  worker replied. */
FetchResult fetchResultOf(FetchReply reply, const FetchOptions& options);

/**
 * Fetches an address on the calling thread, which sleeps until data comes, the time-out passes or a
 * stop is asked for. When it returns, the transfer is over and everything it held is freed; cookies
 * the response set are in the HTTP layer's store.
 */
FetchResult FetchPage(HttpLayer& http, TextView address, const FetchOptions& options = {});

} // namespace torvash
