// SPDX-License-Identifier: MIT
#pragma once

#include "fetch/FetchOutcome.h"

namespace torvash {

/** How a transfer ended: libcurl's result code (a CURLcode, kept out of this header as an int) and
 *  what the transfer itself knows of its end. */
struct TransferEnd
{
    int code = 0;
    bool bodyRefused = false; // the body callback refused a delivery: past the cap, or no memory
    bool stopped = false;     // the session's stop was asked for
    bool secure = false;      // the request started as https
};

/** Why the transfer failed, or FetchFailure::None; an end the callbacks asked for has their reason. */
FetchFailure failureOf(const TransferEnd& end);

} // namespace torvash
