// SPDX-License-Identifier: MIT
#include "fetch/FetchOutcome.h"

namespace torvash {

const char* failureName(FetchFailure failure)
{
    // Each name is a string literal, so the returned pointer stays valid for the whole run and the
    // caller frees nothing.
    switch (failure) {
    case FetchFailure::None:
        return "none";
    case FetchFailure::RefusedAddress:
        return "refused address";
    case FetchFailure::CannotResolve:
        return "cannot resolve";
    case FetchFailure::CannotConnect:
        return "cannot connect";
    case FetchFailure::Tls:
        return "TLS failure";
    case FetchFailure::TimedOut:
        return "timed out";
    case FetchFailure::Stopped:
        return "stopped";
    case FetchFailure::HttpStatus:
        return "HTTP status";
    case FetchFailure::TooLarge:
        return "too large";
    case FetchFailure::Broken:
        return "broken off";
    case FetchFailure::Unsupported:
        return "unsupported verb";
    case FetchFailure::InsecureRedirect:
        return "insecure redirect";
    }
    // Reached only for a value outside the enumerators, such as one that FetchReply::readFrom
    // casts from a number naming none.
    return "unknown";
}

} // namespace torvash
