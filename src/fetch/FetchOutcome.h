// SPDX-License-Identifier: MIT
#pragma once

#include "text/Text.h"

#include <cstdint>

namespace torvash {

/** Why a fetch did not bring a page. */
enum class FetchFailure
{
    None,
    RefusedAddress, // the host part, the port or a header line is unusable: nothing was sent
    CannotResolve,
    CannotConnect,
    Tls, // no secure connection: handshake, certificate or host name
    TimedOut,
    Stopped,
    HttpStatus,       // the final response's status is not 2xx; its body still comes back
    TooLarge,         // the decoded body passed the cap, or its memory could not be had
    Broken,           // the connection broke off, or the response made no sense
    Unsupported,      // a verb other than GET or POST
    InsecureRedirect, // an https request redirected to plain http, which was not followed
};

/** How one request ended, as the HTTP layer saw it. */
struct TransferOutcome
{
    FetchFailure failure = FetchFailure::None;
    int32_t status = 0; // the final response's status code; 0 when none came
};

/** A short English name of the failure, for logs and test messages. */
const char* failureName(FetchFailure failure);

} // namespace torvash
