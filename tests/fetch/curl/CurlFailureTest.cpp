// SPDX-License-Identifier: MIT
// Why a transfer failed, from libcurl's result and what the transfer knew of its end.
#include "fetch/curl/CurlFailure.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace torvash {
namespace {

struct EndCase
{
    const char* name;
    TransferEnd end;
    FetchFailure failure;
};

void PrintTo(const EndCase& end, std::ostream* out)
{
    *out << end.name;
}

class CurlFailure : public testing::TestWithParam<EndCase>
{};

TEST_P(CurlFailure, NamesTheReason)
{
    EXPECT_EQ(failureName(failureOf(GetParam().end)), std::string(failureName(GetParam().failure)));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, CurlFailure,
    testing::Values(
        EndCase{"Done", {.code = CURLE_OK}, FetchFailure::None},
        // A refusal or a stop that came after the last byte did not end the transfer.
        EndCase{"DoneThoughRefusedAndStopped",
                {.code = CURLE_OK, .bodyRefused = true, .stopped = true},
                FetchFailure::None},
        EndCase{"UnknownHost", {.code = CURLE_COULDNT_RESOLVE_HOST}, FetchFailure::CannotResolve},
        EndCase{"UnknownProxy", {.code = CURLE_COULDNT_RESOLVE_PROXY}, FetchFailure::CannotResolve},
        EndCase{"NoConnection", {.code = CURLE_COULDNT_CONNECT}, FetchFailure::CannotConnect},
        EndCase{"TimeOut", {.code = CURLE_OPERATION_TIMEDOUT}, FetchFailure::TimedOut},
        EndCase{"Handshake", {.code = CURLE_SSL_CONNECT_ERROR}, FetchFailure::Tls},
        EndCase{"UntrustedPeer", {.code = CURLE_PEER_FAILED_VERIFICATION}, FetchFailure::Tls},
        EndCase{"BadCaFile", {.code = CURLE_SSL_CACERT_BADFILE}, FetchFailure::Tls},
        EndCase{"BadAddress", {.code = CURLE_URL_MALFORMAT}, FetchFailure::RefusedAddress},
        EndCase{"OutOfMemory", {.code = CURLE_OUT_OF_MEMORY}, FetchFailure::TooLarge},
        EndCase{"TooLargeAFile", {.code = CURLE_FILESIZE_EXCEEDED}, FetchFailure::TooLarge},
        EndCase{"ResetMidBody", {.code = CURLE_RECV_ERROR}, FetchFailure::Broken},
        EndCase{"ShortBody", {.code = CURLE_PARTIAL_FILE}, FetchFailure::Broken},
        // The write callback's refusal shows as a write error; its reason is the transfer's.
        EndCase{"BodyRefused", {.code = CURLE_WRITE_ERROR, .bodyRefused = true}, FetchFailure::TooLarge},
        EndCase{"Stopped", {.code = CURLE_WRITE_ERROR, .stopped = true}, FetchFailure::Stopped},
        EndCase{"RefusedBeforeStopped",
                {.code = CURLE_WRITE_ERROR, .bodyRefused = true, .stopped = true},
                FetchFailure::TooLarge},
        EndCase{"WriteErrorOfItsOwn", {.code = CURLE_WRITE_ERROR}, FetchFailure::Broken},
        // Only a redirect can name a protocol an https start may not use; a plain start allows both.
        EndCase{"HttpsMovedToHttp",
                {.code = CURLE_UNSUPPORTED_PROTOCOL, .secure = true},
                FetchFailure::InsecureRedirect},
        EndCase{"HttpMovedElsewhere", {.code = CURLE_UNSUPPORTED_PROTOCOL}, FetchFailure::Broken}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace torvash
