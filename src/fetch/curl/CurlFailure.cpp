// SPDX-License-Identifier: MIT
#include "fetch/curl/CurlFailure.h"

#include <curl/curl.h>

namespace torvash {

namespace {

// Maps a libcurl result code alone to a fetch failure; any code not named below, such as a write
// error, counts as Broken.
FetchFailure failureOfCode(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return FetchFailure::None;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return FetchFailure::CannotResolve;
    case CURLE_COULDNT_CONNECT:
        return FetchFailure::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return FetchFailure::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
        return FetchFailure::Tls;
    case CURLE_URL_MALFORMAT:
        return FetchFailure::RefusedAddress;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FILESIZE_EXCEEDED:
        return FetchFailure::TooLarge;
    default:
        return FetchFailure::Broken;
    }
}

} // namespace

FetchFailure failureOf(const TransferEnd& end)
{
    const auto code = static_cast<CURLcode>(end.code);
    // Checked before the code: a callback that returned 0 makes libcurl end with a write error,
    // which would otherwise fall to Broken. A body past the cap therefore reports TooLarge.
    if (code != CURLE_OK && end.bodyRefused)
        return FetchFailure::TooLarge;
    // Comes after the body check, so when both flags are set, TooLarge wins over Stopped.
    if (code != CURLE_OK && end.stopped)
        return FetchFailure::Stopped;
    // The start was https, so only a redirect can have named a protocol it may not use.
    if (code == CURLE_UNSUPPORTED_PROTOCOL && end.secure)
        return FetchFailure::InsecureRedirect;
    // A successful end maps to None here.
    return failureOfCode(code);
}

} // namespace torvash
