// SPDX-License-Identifier: MIT
#include "fetch/FetchPage.h"

#include "fakes/RecordingHttpLayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace torvash {
namespace {

constexpr const char* kHeaderBlock = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";

RecordingHttpLayer::Script pageOf(std::vector<std::string> reads,
                                  TransferOutcome outcome = {FetchFailure::None, 200})
{
    RecordingHttpLayer::Script script;
    script.headerBlock = kHeaderBlock;
    script.reads = std::move(reads);
    script.outcome = outcome;
    return script;
}

TEST(FetchPageTest, ReturnsTheBodyAndHandsBackTheHeaders)
{
    // The recorder plays the body as two reads, "he" and "llo", so the test also shows that
    // FetchPage joins the chunks into one body.
    RecordingHttpLayer http(pageOf({"he", "llo"}));
    Text headers;

    // The Text that responseHeaders points at is where FetchPage writes the response's header
    // block once the request has gone through.
    const FetchResult result =
        FetchPage(http, "http://example.test/p", FetchOptions{.responseHeaders = &headers});

    EXPECT_TRUE(result.loaded());
    EXPECT_EQ(result.outcome.status, 200);
    EXPECT_EQ(result.body, Bytes("hello"));
    EXPECT_EQ(headers, Text(kHeaderBlock));
}

TEST(FetchPageTest, BodyComesBackOnlyForAPageOrAnHttpStatusAndHeadersWheneverTheRequestWentThrough)
{
    struct Case
    {
        const char* what;
        const char* address;
        const char* verb;
        RecordingHttpLayer::Script script;
        FetchFailure failure;
        int32_t status;
        const char* body;
        const char* headers;
    };
    using enum FetchFailure;
    constexpr const char* kPage = "http://example.test/";
    // clang-format off
    const Case cases[] = {
        {"page", kPage, "", pageOf({"hello"}), None, 200, "hello", kHeaderBlock},
        {"no content", kPage, "", pageOf({}, {None, 204}), None, 204, "", kHeaderBlock},
        // The server's own error page is what a caller shows or logs.
        {"not found", kPage, "", pageOf({"gone"}, {None, 404}), HttpStatus, 404, "gone", kHeaderBlock},
        {"unavailable", kPage, "", pageOf({"busy"}, {None, 503}), HttpStatus, 503, "busy", kHeaderBlock},
        {"redirect not followed", kPage, "", pageOf({"moved"}, {None, 301}), HttpStatus, 301, "moved",
             kHeaderBlock},
        // A page cut short is no page.
        {"timed out mid-body", kPage, "", pageOf({"hal"}, {TimedOut, 200}), TimedOut, 200, "", kHeaderBlock},
        {"broken off", kPage, "", pageOf({"hal"}, {Broken, 200}), Broken, 200, "", kHeaderBlock},
        {"stopped in the layer", kPage, "", pageOf({"hal"}, {Stopped, 0}), Stopped, 0, "", kHeaderBlock},
        {"refused address", "http://user@example.test/", "", pageOf({"hello"}), RefusedAddress, 0, "", ""},
        {"unsupported verb", kPage, "PUT", pageOf({"hello"}), Unsupported, 0, "", ""},
        {"no connection", kPage, "", {.connectFails = true}, CannotConnect, 0, "", ""},
    };
    // clang-format on

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingHttpLayer http(c.script);
        // Each run starts with "stale" in the headers. The expected headers are empty for cases
        // that never reach the request, so FetchPage must clear them rather than leave them as
        // they were.
        Text headers = "stale";

        const FetchResult result =
            FetchPage(http, c.address, FetchOptions{.verb = c.verb, .responseHeaders = &headers});

        EXPECT_EQ(result.outcome.failure, c.failure);
        EXPECT_EQ(result.outcome.status, c.status);
        // loaded() must be true exactly when no failure is reported. A 404 or 503 page that comes
        // back with its body still counts as not loaded.
        EXPECT_EQ(result.loaded(), c.failure == FetchFailure::None);
        EXPECT_EQ(result.body, Bytes(c.body));
        EXPECT_EQ(headers, Text(c.headers));
    }
}

TEST(FetchPageTest, StopAlreadyRequestedEndsTheFetchWithoutTouchingTheLayer)
{
    RecordingHttpLayer http(pageOf({"hello"}));
    std::stop_source stop;
    // The stop is requested before the call, so FetchPage has to check the token before it opens
    // anything in the layer.
    stop.request_stop();
    Text headers = "stale";
    int progressCalls = 0;

    const FetchResult result = FetchPage(http, "http://example.test/",
                                         FetchOptions{.responseHeaders = &headers,
                                                      .progress =
                                                          [&](intptr_t, intptr_t, intptr_t, intptr_t) {
                                                              ++progressCalls;
                                                              return intptr_t{0};
                                                          },
                                                      .stop = stop.get_token()});

    EXPECT_EQ(result.outcome.failure, FetchFailure::Stopped);
    EXPECT_EQ(result.body, Bytes());
    EXPECT_EQ(headers, Text());
    // An empty call record shows that no session, connection or request was opened, so there was
    // nothing to close either.
    EXPECT_TRUE(http.calls().empty());
    EXPECT_EQ(progressCalls, 0);
}

TEST(FetchPageTest, SessionGetsTheCallersStopToken)
{
    RecordingHttpLayer http(pageOf({"hello"}));
    std::stop_source stop;

    FetchPage(http, "http://example.test/", FetchOptions{.stop = stop.get_token()});

    // sessionLimits() has a value only once a session has been opened with limits, so this check
    // also shows that the fetch got as far as opening the session.
    const std::optional<SessionLimits> limits = http.sessionLimits();
    ASSERT_TRUE(limits.has_value());
    EXPECT_FALSE(limits->stop.stop_requested());
    stop.request_stop();
    // The same stop state, not a copy of its value at the time: a stop asked for later reaches the layer.
    EXPECT_TRUE(limits->stop.stop_requested());
}

TEST(FetchPageTest, TimeOutIsTheGivenSecondsOrNinetyWhenNoneIsGiven)
{
    struct Case
    {
        int32_t given;
        std::chrono::seconds passed;
    };
    // Zero and every negative value fall back to 90 seconds. Any positive value, even one or an
    // hour, reaches the session unchanged.
    const Case cases[] = {{0, std::chrono::seconds(90)},   {-1, std::chrono::seconds(90)},
                          {-90, std::chrono::seconds(90)}, {1, std::chrono::seconds(1)},
                          {30, std::chrono::seconds(30)},  {3600, std::chrono::seconds(3600)}};

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.given << " s given");
        RecordingHttpLayer http(pageOf({"hello"}));

        FetchPage(http, "http://example.test/", FetchOptions{.timeoutSeconds = c.given});

        const std::optional<SessionLimits> limits = http.sessionLimits();
        ASSERT_TRUE(limits.has_value());
        EXPECT_EQ(limits->timeout, c.passed);
    }
}

TEST(FetchPageTest, ProgressRoutineServesOnlyTheCallThatGaveIt)
{
    int calls = 0;
    // The same counting routine is looked at across two fetches. This shows that a later fetch
    // that gives no routine does not go on calling the one handed to an earlier fetch.
    const ProgressRoutine count = [&](intptr_t, intptr_t, intptr_t, intptr_t) {
        ++calls;
        return intptr_t{0};
    };
    {
        RecordingHttpLayer http(pageOf({"ab", "c"}));
        FetchPage(http, "http://example.test/", FetchOptions{.progress = count});
    }
    EXPECT_EQ(calls, 3); // two reads with bytes and the one that returns 0

    RecordingHttpLayer http(pageOf({"ab", "c"}));
    // This fetch passes no options and so no progress routine. The count staying at 3 shows the
    // earlier routine was not kept anywhere past its own call.
    EXPECT_TRUE(FetchPage(http, "http://example.test/").loaded());
    EXPECT_EQ(calls, 3);
}

} // namespace
} // namespace torvash
