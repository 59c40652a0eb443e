// SPDX-License-Identifier: MIT
#pragma once

#include "fetch/FetchChannel.h"
#include "fetch/HttpLayer.h"

#include <cstdint>
#include <functional>

namespace torvash {

/** Called after every body read with (expected length, bytes received so far, 0, 0); its result is
 *  ignored. Runs on the thread that carries out the request. */
using ProgressRoutine = std::function<intptr_t(intptr_t, intptr_t, intptr_t, intptr_t)>;

/** A body may not grow past this many decoded bytes: memory is finite, and no result page comes near. */
inline constexpr int64_t kBodyCap = int64_t{256} << 20;

/**
 * Carries out the one HTTP request of `job` through `http`, on the calling thread, and stores the
 * cookies the response sets. The reply carries the marker when the request went through to the end;
 * without it, the request stopped early (a refused address, no session, connection or request, or a
 * verb other than GET and POST) and the outcome says why. Every handle it opens is closed on every path.
 */
FetchReply RequestWorker(const FetchJob& job, HttpLayer& http, const SessionLimits& limits,
                         const ProgressRoutine& progress);

} // namespace torvash
