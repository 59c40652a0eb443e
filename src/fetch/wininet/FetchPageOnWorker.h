// SPDX-License-Identifier: MIT
#pragma once

#include "fetch/FetchPage.h"
#include "fetch/HttpLayer.h"
#include "text/Text.h"

#include <memory>

namespace torvash {

/**
 * FetchPage the way Windows programs wait: the request runs on a worker thread of its own while the
 * calling thread sleeps in MsgWaitForMultipleObjects until the worker ends, a stop is asked for, or
 * messages arrive; after messages it dispatches them (a quit message stays queued for the loop it is
 * meant for) and waits the full time-out again. A wait that passes the time-out without any of these,
 * or a stop, abandons the worker: the call returns empty bytes with the reason at once, and the worker
 * is told to stop through its session's limits. An abandoned worker's reply goes nowhere, it makes no
 * more progress calls, and it keeps the layer alive through `http` for as long as it runs.
 *
 * The progress routine runs on the worker thread, under a lock the call also takes to abandon the
 * worker, so it must not wait for the calling thread; a copy of it lives as long as the worker.
 */
FetchResult fetchPageOnWorker(std::shared_ptr<HttpLayer> http, TextView address,
                              const FetchOptions& options = {});

} // namespace torvash
