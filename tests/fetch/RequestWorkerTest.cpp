// SPDX-License-Identifier: MIT
#include "fetch/RequestWorker.h"

#include "fakes/RecordingHttpLayer.h"
#include "fetch/RequestHeaders.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace torvash {
namespace {

using namespace std::string_literals;

using Calls = std::vector<std::string>;
using ProgressCalls = std::vector<std::pair<intptr_t, intptr_t>>;

// The User-Agent that every session is opened with, as the recorder logs it in the openSession
// call.
constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
// The default address of these tests. Its host, port 80 and path are what ExpectedRequest and the
// call builders assume when they are given nothing else.
constexpr const char* kAddress = "http://www.example.com/search?q=shoes";
// The Accept line the worker adds when the caller's lines hold none. Together with the Referer and
// Accept-Language lines, in that order, it makes up the default header text.
constexpr const char* kAcceptLine = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
                                    "application/x-shockwave-flash, application/vnd.ms-excel, "
                                    "application/vnd.ms-powerpoint, application/msword, */*\r\n";
constexpr const char* kAcceptLanguageLine = "Accept-Language: zh-cn\r\n";
// The Content-Type a POST with a body gets unless the caller's lines already name a content type,
// in any letter case.
constexpr const char* kFormContentTypeLine = "Content-Type: application/x-www-form-urlencoded\r\n";

// The worker's Referer line for `address`, ending in CRLF like every line it sends.
std::string refererLine(const std::string& address = kAddress)
{
    return "Referer: " + address + "\r\n";
}

// The header text sent when the caller gives no lines of their own: Accept, then Referer, then
// Accept-Language.
std::string defaultHeaders(const std::string& address = kAddress)
{
    return kAcceptLine + refererLine(address) + kAcceptLanguageLine;
}

/** An argument as the recorder writes it down. */
std::string arg(const std::optional<std::string>& value)
{
    // A present value is quoted and an absent one is written as "<null>". This matches how the
    // recorder logs a string argument that was passed as null.
    return value ? "\"" + *value + "\"" : "<null>";
}

// A job with only its address set; every other field keeps its default. That makes the request a
// plain GET with no proxy, no credentials, no body and no extra lines.
FetchJob jobFor(const std::string& address = kAddress)
{
    FetchJob job;
    job.address = Text(address.c_str());
    return job;
}

/** What the worker should hand the HTTP layer on a request that goes through to the end. */
struct ExpectedRequest
{
    // Each default matches a run of jobFor() with kAddress: no proxy list, no credentials, a null
    // verb for the GET form, port 80, plain transport and the default header text.
    std::optional<std::string> proxyList = std::nullopt;
    std::string host = "www.example.com";
    int32_t port = 80;
    std::optional<std::string> userName = std::nullopt;
    std::optional<std::string> password = std::nullopt;
    std::optional<std::string> verb = std::nullopt;
    std::string path = "/search?q=shoes";
    bool secure = false;
    std::string headers = defaultHeaders();
    std::optional<std::string> body = std::nullopt;
    // A single read that returns 0 is the empty read that ends a body with no bytes.
    std::vector<int32_t> reads = {0};
    // These setCookie calls are recorded after every handle is closed, so callsOf appends them
    // last.
    Calls cookies = {};
};

std::string openSessionCall(const std::optional<std::string>& proxyList = std::nullopt)
{
    // A proxy list is null unless the job names a non-blank proxy.
    return "openSession(" + arg(kUserAgent) + ", " + arg(proxyList) + ")";
}

std::string connectCall(const std::string& host = "www.example.com", int32_t port = 80,
                        const std::optional<std::string>& userName = std::nullopt,
                        const std::optional<std::string>& password = std::nullopt)
{
    // The connection is made on handle 1, the session. In the calls built here, openRequest uses
    // handle 2 and every call on the request itself uses handle 3.
    return "connect(1, " + arg(host) + ", " + std::to_string(port) + ", " + arg(userName) + ", " +
           arg(password) + ")";
}

std::string openRequestCall(const std::optional<std::string>& verb = std::nullopt,
                            const std::string& path = "/search?q=shoes", bool secure = false)
{
    // The request is always opened as HTTP/1.1 with the reload flag; only the secure or plain word
    // changes with the scheme.
    return "openRequest(2, " + arg(verb) + ", " + arg(path) + ", \"HTTP/1.1\", " +
           (secure ? "secure" : "plain") + ", reload)";
}

// Builds the full call sequence of a request that runs to its end. The session, connection and
// request are opened, the request is sent, and the headers are queried with a 1024-byte buffer.
// Then there is one 512-byte read per entry of `reads`, the outcome is queried, and the handles
// are closed latest first. The cookies are stored last.
Calls callsOf(const ExpectedRequest& request)
{
    Calls calls = {
        openSessionCall(request.proxyList),
        connectCall(request.host, request.port, request.userName, request.password),
        openRequestCall(request.verb, request.path, request.secure),
        "sendRequest(3, " + arg(request.headers) + ", " + arg(request.body) + ")",
        "queryRawHeaders(3, 1024)",
    };
    // The last entry is normally 0, the empty read that ends the body.
    for (const int32_t count : request.reads)
        calls.push_back("readBody(3, 512) = " + std::to_string(count));
    // Handles close from the request back to the session before any cookie is stored.
    calls.insert(calls.end(), {"queryOutcome(3)", "closeHandle(3)", "closeHandle(2)", "closeHandle(1)"});
    calls.insert(calls.end(), request.cookies.begin(), request.cookies.end());
    return calls;
}

struct WorkerRun
{
    FetchReply reply;
    Calls calls;
    ProgressCalls progress;

    // A reply counts as given back only when its marker holds FetchReply::kMarker. Every failure
    // before the request is sent leaves the marker unset.
    [[nodiscard]] bool replied() const { return reply.marker.bytes() == FetchReply::kMarker; }
};

/** Runs the worker on `job` against a recorder playing `script`, with a routine that notes every
 *  progress call. */
WorkerRun runWorker(const FetchJob& job, RecordingHttpLayer::Script script = {})
{
    RecordingHttpLayer http(std::move(script));
    WorkerRun run;
    // Records only the expected length and the bytes received so far for each call. It ignores the
    // other two arguments and always returns 0, so it never asks the worker to stop.
    const ProgressRoutine progress = [&](intptr_t expected, intptr_t received, intptr_t, intptr_t) {
        run.progress.emplace_back(expected, received);
        return intptr_t{0};
    };
    // Default SessionLimits are used here; LimitsReachTheSessionAsGiven checks that the limits
    // reach the session unchanged.
    run.reply = RequestWorker(job, http, SessionLimits{}, progress);
    // The call record is taken after the worker returns, so it includes the closes and any cookies
    // stored after them.
    run.calls = http.calls();
    return run;
}

// Builds a script whose header query delivers `headerBlock`, or nothing when it is absent, and
// whose body comes as the given `reads`.
RecordingHttpLayer::Script scriptWith(std::optional<std::string> headerBlock,
                                      std::vector<std::string> reads = {})
{
    RecordingHttpLayer::Script script;
    script.headerBlock = std::move(headerBlock);
    script.reads = std::move(reads);
    return script;
}

TEST(RequestWorkerTest, GetReturnsTheMarkedReplyWithHeadersBodyAndOutcomeAndClosesEveryHandle)
{
    const std::string headerBlock = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n";
    const std::string firstRead("ab\0cd", 5); // bodies may hold NUL bytes

    const WorkerRun run = runWorker(jobFor(), scriptWith(headerBlock, {firstRead, "ef"}));

    // Seven body bytes arrive as reads of 5 and 2, followed by the empty read that ends the body.
    EXPECT_EQ(run.calls, callsOf({.reads = {5, 2, 0}}));
    EXPECT_TRUE(run.replied());
    EXPECT_EQ(run.reply.headerText.bytes(), headerBlock);
    EXPECT_EQ(run.reply.body.bytes(), firstRead + "ef");
    EXPECT_EQ(run.reply.outcome.failure, FetchFailure::None);
    EXPECT_EQ(run.reply.outcome.status, 200);
}

TEST(RequestWorkerTest, EmptyOrGetVerbInAnyCaseTakesTheGetFormAndReachesTheRequestUnchanged)
{
    struct Case
    {
        const char* verb;
        std::optional<std::string> sentVerb;
    };
    // The verb reaches openRequest as written, in any letter case, and an empty verb is passed as
    // null. Only the GET form is taken, so the body set below is not sent.
    const Case cases[] = {{"", std::nullopt}, {"get", "get"}, {"GET", "GET"}, {"gEt", "gEt"}};

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "verb \"" << c.verb << "\"");
        FetchJob job = jobFor();
        job.verb = c.verb;
        job.body = "ignored=1"; // only POST sends a body

        const WorkerRun run = runWorker(job);

        EXPECT_EQ(run.calls, callsOf({.verb = c.sentVerb}));
        EXPECT_TRUE(run.replied());
        EXPECT_EQ(run.reply.outcome.failure, FetchFailure::None);
    }
}

TEST(RequestWorkerTest, VerbOtherThanGetOrPostClosesTheOpenedRequestAndFailsUnmarked)
{
    for (const char* verb : {"PUT", "HEAD", "put"}) {
        SCOPED_TRACE(testing::Message() << "verb \"" << verb << "\"");
        FetchJob job = jobFor();
        job.verb = verb;

        const WorkerRun run = runWorker(job, scriptWith("HTTP/1.1 200 OK\r\n\r\n", {"body"}));

        // For an unsupported verb the request handle is still opened and then closed at once.
        // Nothing is sent, and neither the headers nor the body are queried.
        const Calls expected = {openSessionCall(), connectCall(),    openRequestCall(verb),
                                "closeHandle(3)",  "closeHandle(2)", "closeHandle(1)"};
        EXPECT_EQ(run.calls, expected);
        EXPECT_FALSE(run.replied());
        EXPECT_EQ(run.reply.outcome.failure, FetchFailure::Unsupported);
        // No progress call is made, because no body read happens.
        EXPECT_TRUE(run.progress.empty());
    }
}

TEST(RequestWorkerTest, DefaultHeaderLineIsAddedOnlyWhenTheCallersLinesLackItsName)
{
    struct Case
    {
        const char* extraHeaders;
        std::string sent;
    };
    const Case cases[] = {
        {"", defaultHeaders()},
        {"Cookie: a=1\r\n", "Cookie: a=1\r\n" + defaultHeaders()},
        // Only a header named Host is refused, not one whose name ends in it.
        {"X-Forwarded-Host: shop.example\r\n", "X-Forwarded-Host: shop.example\r\n" + defaultHeaders()},
        {"accept: text/html\r\n", "accept: text/html\r\n" + refererLine() + kAcceptLanguageLine},
        // The name is matched with its ": ", so a line without the space does not count.
        {"Accept:text/html\r\n", "Accept:text/html\r\n" + defaultHeaders()},
        {"REFERER: http://other.example/\r\n",
         "REFERER: http://other.example/\r\n"s + kAcceptLine + kAcceptLanguageLine},
        // "Accept-Language: " must not pass for "Accept: ".
        {"accept-LANGUAGE: en\r\n", "accept-LANGUAGE: en\r\n"s + kAcceptLine + refererLine()},
        {"ACCEPT: */*\r\nreferer: r\r\nAccept-Language: en\r\n",
         "ACCEPT: */*\r\nreferer: r\r\nAccept-Language: en\r\n"},
    };

    // The caller's lines go first, unchanged. Each default line follows only when its name plus ":
    // " starts none of the caller's lines, compared without regard to letter case.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "extra headers \"" << c.extraHeaders << "\"");
        FetchJob job = jobFor();
        job.extraHeaders = c.extraHeaders;

        EXPECT_EQ(runWorker(job).calls, callsOf({.headers = c.sent}));
    }
}

TEST(RequestWorkerTest, HeaderLineThatWouldHoldALineBreakOrNameTheHostIsRefusedBeforeAnythingOpens)
{
    struct Case
    {
        const char* what;
        std::string extraHeaders;
    };
    // Each case would slip a second request line or a Host header into the request. All are
    // refused before the session opens, so the recorder logs no call at all.
    const Case cases[] = {
        {"a Host line among others", "X-A: 1\r\nHost: www.victim.example\r\n"},
        {"a Host line in lower case", "host: www.victim.example\r\n"},
        {"a lone CR in a value", "X-A: a\rHost: www.victim.example\r\n"},
        {"a lone LF in a value", "X-A: a\nHost: www.victim.example\r\n"},
        {"an empty line, which would end the block", "X-A: 1\r\n\r\nGET / HTTP/1.1\r\n"},
        {"a line without a name", ": v\r\n"},
        {"a line without a colon", "Host www.victim.example\r\n"},
        {"a name with a space", "X A: 1\r\n"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FetchJob job = jobFor();
        job.extraHeaders = Text(std::string_view(c.extraHeaders));

        const WorkerRun run = runWorker(job);

        EXPECT_EQ(run.calls, Calls{});
        EXPECT_FALSE(run.replied());
        // The refusal is reported as RefusedAddress even though the cause lies in the header
        // lines, not in the address.
        EXPECT_EQ(run.reply.outcome.failure, FetchFailure::RefusedAddress);
    }
}

TEST(RequestHeadersTest, ANameOrValueWithALineBreakOrNulIsRefusedAndNothingOfItAdded)
{
    struct Case
    {
        std::string name;
        std::string value;
        bool added;
    };
    const Case cases[] = {
        {"Referer", "http://shop.example/s?p=2", true},
        {"Referer", "http://shop.example/s?p=2\r\nHost: www.victim.example", false},
        {"Referer", "a\rb", false},
        {"Referer", "a\nb", false},
        {"Referer", "a\0b"s, false},
        {"X-A\r\nHost", "www.victim.example", false},
        {"X-A\0"s, "1", false},
        {"Host", "www.victim.example", false},
        {"HOST", "www.victim.example", false},
        {"", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name + ": " + c.value));
        RequestHeaders headers;
        // A first line is added so that each case also shows a refused add leaves the lines
        // already there intact.
        ASSERT_TRUE(headers.add("Accept", "*/*"));

        EXPECT_EQ(headers.add(c.name, c.value), c.added);
        // A refused pair adds nothing, not even part of a line; an accepted pair is added as
        // "name: value" plus CRLF.
        EXPECT_EQ(headers.text(), "Accept: */*\r\n" + (c.added ? c.name + ": " + c.value + "\r\n" : ""));
        // A layer handed such lines refuses them just the same.
        EXPECT_EQ(areSendableHeaderLines(c.name + ": " + c.value + "\r\n"), c.added);
    }
}

TEST(RequestWorkerTest, RefererIsTheAddressAsRequestedSoItsBytesStartNoLineOfTheirOwn)
{
    struct Case
    {
        std::string address;
        std::string path; // as the layer gets it, which encodes it as it goes out
        std::string referer;
    };
    // The path reaches the layer byte for byte. Only the Referer copy is percent-encoded: CR, LF,
    // space, '#' and bytes above 0x7F are encoded. A "%0A" already in the address is left as it
    // is, not encoded a second time.
    const Case cases[] = {
        {"http://www.example.com/s?p=2\r\nHost: www.victim.example", "/s?p=2\r\nHost: www.victim.example",
         "http://www.example.com/s?p=2%0D%0AHost:%20www.victim.example"},
        {"http://www.example.com/s?q=\xBA\xEC\xB2\xE8 x#y", "/s?q=\xBA\xEC\xB2\xE8 x#y",
         "http://www.example.com/s?q=%BA%EC%B2%E8%20x%23y"},
        {"http://www.example.com/s?q=a%0Ab", "/s?q=a%0Ab", "http://www.example.com/s?q=a%0Ab"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.referer);
        const WorkerRun run = runWorker(jobFor(c.address));

        EXPECT_EQ(
            run.calls,
            callsOf({.path = c.path, .headers = kAcceptLine + refererLine(c.referer) + kAcceptLanguageLine}));
    }
}

TEST(RequestWorkerTest, PostWithABodyAddsContentTypeUnlessPresentAndAlwaysItsOwnContentLength)
{
    struct Case
    {
        const char* verb;
        const char* extraHeaders;
        const char* body;
        std::string sentHeaders;
        std::optional<std::string> sentBody;
    };
    const Case cases[] = {
        {"POST", "", "a=1&b=2", defaultHeaders() + kFormContentTypeLine + "Content-Length: 7\r\n", "a=1&b=2"},
        {"post", "content-type: text/plain\r\n", "hello",
         "content-type: text/plain\r\n" + defaultHeaders() + "Content-Length: 5\r\n", "hello"},
        // The caller's length is not trusted: the body's own goes after it.
        {"POST", "Content-Length: 99\r\n", "abc",
         "Content-Length: 99\r\n" + defaultHeaders() + kFormContentTypeLine + "Content-Length: 3\r\n", "abc"},
        // The length counts bytes, not characters.
        {"POST", "", "\xC4\xE3\xBA\xC3", defaultHeaders() + kFormContentTypeLine + "Content-Length: 4\r\n",
         "\xC4\xE3\xBA\xC3"},
        {"POST", "", "", defaultHeaders(), std::nullopt},
    };

    // Expected order: the caller's lines, the default lines, the form Content-Type when no
    // content-type line was given, and last a Content-Length counting the body's bytes. For
    // example, "a=1&b=2" gives 7. An empty body sends no body and neither of the two added lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "verb \"" << c.verb << "\", extra headers \"" << c.extraHeaders
                                        << "\", body \"" << c.body << "\"");
        FetchJob job = jobFor();
        job.verb = c.verb;
        job.extraHeaders = c.extraHeaders;
        job.body = c.body;

        const WorkerRun run = runWorker(job);

        EXPECT_TRUE(run.replied());
        // The case's verb is passed through as given, so lower-case "post" still takes the POST
        // form and reaches openRequest in lower case.
        EXPECT_EQ(run.calls, callsOf({.verb = c.verb, .headers = c.sentHeaders, .body = c.sentBody}));
    }
}

TEST(RequestWorkerTest, ProxyIsUsedUnchangedUnlessBlank)
{
    struct Case
    {
        const char* proxy;
        std::optional<std::string> proxyList;
    };
    // A proxy that is empty or all spaces means none. Any other proxy is prefixed with "http=" and
    // kept with its spaces, as in "http= proxy.example:3128 ".
    const Case cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"proxy.example:3128", "http=proxy.example:3128"},
        {" proxy.example:3128 ", "http= proxy.example:3128 "},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "proxy \"" << c.proxy << "\"");
        FetchJob job = jobFor();
        job.proxy = c.proxy;

        EXPECT_EQ(runWorker(job).calls, callsOf({.proxyList = c.proxyList}));
    }
}

TEST(RequestWorkerTest, UserNameAndPasswordAreEachPassedUnchangedUnlessBlank)
{
    struct Case
    {
        const char* userName;
        const char* password;
        std::optional<std::string> sentUserName;
        std::optional<std::string> sentPassword;
    };
    // The user name and the password are each dropped to null when empty or all spaces,
    // independently of each other. Otherwise they are passed with their spaces, as in " me ".
    const Case cases[] = {
        {"", "", std::nullopt, std::nullopt},
        {"  ", "secret", std::nullopt, "secret"},
        {"me", " ", "me", std::nullopt},
        {" me ", " pass word ", " me ", " pass word "},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "user \"" << c.userName << "\", password \"" << c.password << "\"");
        FetchJob job = jobFor();
        job.userName = c.userName;
        job.password = c.password;

        EXPECT_EQ(runWorker(job).calls, callsOf({.userName = c.sentUserName, .password = c.sentPassword}));
    }
}

TEST(RequestWorkerTest, LimitsReachTheSessionAsGiven)
{
    RecordingHttpLayer http;
    std::stop_source stop;

    // No progress routine is given, since only the limits handed to the session are checked.
    RequestWorker(jobFor(), http, SessionLimits{std::chrono::seconds(7), stop.get_token()}, {});

    const std::optional<SessionLimits> limits = http.sessionLimits();
    ASSERT_TRUE(limits.has_value());
    EXPECT_EQ(limits->timeout, std::chrono::seconds(7));
    EXPECT_FALSE(limits->stop.stop_requested());
    // A stop requested after the worker has returned still shows on the recorded token, so the
    // layer shares the caller's stop state rather than a snapshot of it.
    stop.request_stop();
    EXPECT_TRUE(limits->stop.stop_requested());
}

TEST(RequestWorkerTest, FailedOpenClosesWhatWasOpenedLatestFirstAndFailsUnmarked)
{
    struct Case
    {
        const char* what;
        RecordingHttpLayer::Script script;
        Calls calls;
        FetchFailure failure;
    };
    // A failed open closes only the handles opened before it, latest first, and a failed session
    // leaves nothing to close. A failed connection is reported as CannotConnect; a failed session
    // or request is reported as Broken.
    const Case cases[] = {
        {"session", {.sessionFails = true}, {openSessionCall()}, FetchFailure::Broken},
        {"connection",
         {.connectFails = true},
         {openSessionCall(), connectCall(), "closeHandle(1)"},
         FetchFailure::CannotConnect},
        {"request",
         {.requestFails = true},
         {openSessionCall(), connectCall(), openRequestCall(), "closeHandle(2)", "closeHandle(1)"},
         FetchFailure::Broken},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " fails to open");

        const WorkerRun run = runWorker(jobFor(), c.script);

        EXPECT_EQ(run.calls, c.calls);
        EXPECT_FALSE(run.replied());
        // The header text stays empty, because the header query is never reached.
        EXPECT_EQ(run.reply.headerText.bytes(), "");
        EXPECT_EQ(run.reply.outcome.failure, c.failure);
        EXPECT_TRUE(run.progress.empty());
    }
}

// One address for the host test. `name` labels the test; `host`, `port` and `secure` are checked
// only when `accepted` is true.
struct HostCase
{
    const char* name;
    const char* address;
    bool accepted;
    std::string host = "";
    int32_t port = 0;
    bool secure = false;
};

/** Names the case in test listings rather than dumping its bytes. */
void PrintTo(const HostCase& c, std::ostream* out)
{
    *out << c.name;
}

// A parameterised suite, so that each address gets its own test, named through PrintTo and the
// name lambda below.
class RequestWorkerHostTest : public testing::TestWithParam<HostCase>
{};

TEST_P(RequestWorkerHostTest, RefusedHostOpensNothingAndAcceptedOneGoesToItsHostPortAndScheme)
{
    const HostCase& c = GetParam();

    // A page is scripted so that an accepted host can be seen to run all the way to a reply with a
    // body.
    const WorkerRun run = runWorker(jobFor(c.address), scriptWith("HTTP/1.1 200 OK\r\n\r\n", {"page"}));

    if (!c.accepted) {
        EXPECT_TRUE(run.calls.empty());
        EXPECT_FALSE(run.replied());
        EXPECT_EQ(run.reply.outcome.failure, FetchFailure::RefusedAddress);
        EXPECT_EQ(run.reply.body.size(), 0);
        EXPECT_TRUE(run.progress.empty());
        return;
    }
    // Call 1 is the connect and call 2 is openRequest. Only the host, the port and the secure word
    // are checked, since the paths differ from case to case.
    ASSERT_GE(run.calls.size(), 3U);
    EXPECT_EQ(run.calls[1], connectCall(c.host, c.port));
    // The streamed text prints the actual openRequest call when the check fails.
    EXPECT_TRUE(run.calls[2].ends_with(c.secure ? ", secure, reload)" : ", plain, reload)")) << run.calls[2];
    EXPECT_TRUE(run.replied());
    EXPECT_EQ(run.reply.body.bytes(), "page");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Hosts, RequestWorkerHostTest, testing::Values(
    HostCase{"Http", "http://shop.example/list", true, "shop.example", 80},
    HostCase{"Https", "https://shop.example/list", true, "shop.example", 443, true},
    HostCase{"HttpsOnItsOwnPort", "https://shop.example:8443/list", true, "shop.example", 8443, true},
    HostCase{"MixedCaseHostWithDashAndUnderscore", "http://Shop-1_a.Example:1/", true, "shop-1_a.example", 1},
    HostCase{"AddressOnTheLastPortWithoutPath", "http://127.0.0.1:65535", true, "127.0.0.1", 65535},
    // A user name would make the request go to the host after the "@".
    HostCase{"UserName", "http://user@shop.example/", false},
    HostCase{"UserNameAndPassword", "https://user:pw@shop.example/", false},
    HostCase{"Space", "http://a b/", false},
    HostCase{"ControlCharacter", "http://a\x01" "b/", false},
    HostCase{"Tab", "http://a\tb/", false},
    HostCase{"GbkCharacter", "http://\xC4\xE3.example/", false},
    HostCase{"NoHost", "http:///path", false},
    HostCase{"Empty", "", false},
    HostCase{"PortZero", "http://shop.example:0/", false},
    HostCase{"PortPastTheLast", "http://shop.example:65536/", false},
    HostCase{"PortWithALetter", "http://shop.example:80x/", false},
    HostCase{"ColonWithoutPort", "http://shop.example:/", false},
    HostCase{"NegativePort", "http://shop.example:-80/", false},
    HostCase{"QueryRightAfterTheHost", "http://shop.example?q=1", false},
    HostCase{"Ipv6Address", "http://[::1]:80/", false}),
    [](const testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(RequestWorkerTest, StoresEachSetCookieLineInOrderForTheSchemeAndHostAfterClosingHandles)
{
    struct Case
    {
        const char* what;
        const char* address;
        const char* headerBlock;
        std::string cookieAddress;
        std::vector<std::pair<std::optional<std::string>, std::string>> cookies;
    };
    const Case cases[] = {
        {"any letter case, value after the first \"=\"",
         "http://WWW.Example.com:8080/Cart",
         "HTTP/1.1 200 OK\r\nSet-Cookie: sid=a=b; path=/\r\nContent-Type: text/html\r\nSET-COOKIE: "
         "flag\r\n\r\n",
         "http://www.example.com",
         // Without "=" the whole text is the data and the name is none.
         {{"sid", "a=b; path=/"}, {std::nullopt, "flag"}}},
        {"bare line feeds, last line unended",
         "http://www.example.com:8080/",
         "HTTP/1.1 200 OK\nSet-Cookie: a=1\nset-cookie: b=2",
         "http://www.example.com",
         {{"a", "1"}, {"b", "2"}}},
        {"spaces around the cookie, or none after the colon",
         "http://www.example.com/",
         "HTTP/1.1 200 OK\r\nSet-Cookie:a=1\r\nSet-Cookie:    b=2   \r\n\r\n",
         "http://www.example.com",
         {{"a", "1"}, {"b", "2"}}},
        {"the name must start the line",
         "http://www.example.com/",
         "HTTP/1.1 200 OK\r\nX-Set-Cookie: a=1\r\n Set-Cookie: b=2\r\nX: Set-Cookie: c=3\r\n"
         "Set-Cookie2: d=4\r\nSet-Cookie : e=5\r\nCookie: f=6\r\n\r\n",
         "http://www.example.com",
         {}},
        {"https keeps its scheme",
         "https://Shop.Example/cart",
         "HTTP/1.1 200 OK\r\nSet-Cookie: s=1; Secure\r\n\r\n",
         "https://shop.example",
         {{"s", "1; Secure"}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Calls cookieCalls;
        // The expected setCookie calls, in the order their lines stand in the header block.
        for (const auto& [name, data] : c.cookies)
            cookieCalls.push_back("setCookie(" + arg(c.cookieAddress) + ", " + arg(name) + ", " + arg(data) +
                                  ")");

        // No body reads are scripted, so the body is empty and only the header block matters.
        const WorkerRun run = runWorker(jobFor(c.address), scriptWith(c.headerBlock));

        EXPECT_TRUE(run.replied());
        // At least one call must come before the cookies for the closeHandle check below to index
        // a real entry.
        ASSERT_GE(run.calls.size(), cookieCalls.size() + 1);
        // Every cookie comes after the last handle is closed.
        EXPECT_EQ(run.calls[run.calls.size() - cookieCalls.size() - 1], "closeHandle(1)");
        EXPECT_EQ(Calls(run.calls.end() - static_cast<std::ptrdiff_t>(cookieCalls.size()), run.calls.end()),
                  cookieCalls);
    }
}

TEST(RequestWorkerTest, UndeliveredHeaderBlockLeaves1024SpacesNoLengthAndNoCookieButTheBodyIsRead)
{
    // One byte too many for the buffer with its NUL; what it holds must not be read.
    const std::string oversized =
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nSet-Cookie: a=1\r\nX-Filler: " + std::string(1024, 'x') +
        "\r\n\r\n";
    // The block is either too long for the 1024-byte buffer or not delivered at all. Either way
    // the header text must be 1024 spaces, the Content-Length and the Set-Cookie line inside the
    // block must be ignored, and the body must still be read.
    const std::optional<std::string> headerBlocks[] = {oversized, std::nullopt};

    for (const std::optional<std::string>& headerBlock : headerBlocks) {
        SCOPED_TRACE(headerBlock ? "header block too long" : "header query delivers nothing");

        const WorkerRun run = runWorker(jobFor(), scriptWith(headerBlock, {"hello", "world"}));

        EXPECT_TRUE(run.replied());
        // The default call list holds no setCookie call, which shows that the cookie in the
        // oversized block was not stored.
        EXPECT_EQ(run.calls, callsOf({.reads = {5, 5, 0}}));
        EXPECT_EQ(run.reply.headerText.bytes(), std::string(1024, ' '));
        EXPECT_EQ(run.reply.body.bytes(), "helloworld");
        // The expected length stays 0 without a readable header block. The received count runs 5,
        // then 10, and the final empty read reports 10 again.
        EXPECT_EQ(run.progress, (ProgressCalls{{0, 5}, {0, 10}, {0, 10}}));
    }
}

TEST(RequestWorkerTest, ExpectedLengthIsTheNumberAfterTheLastExactContentLength)
{
    struct Case
    {
        const char* headerBlock;
        intptr_t expected;
    };
    // Only "Content-Length: " written in that letter case counts, and a later line overrides an
    // earlier one: 10 and then 1300 gives 1300. A lower-case name, or no such line, gives 0.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\nX-A: b\r\nContent-Length: 1300\r\n\r\n", 1300},
        {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\ncontent-length: 99\r\n\r\n", 0},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "header block \"" << c.headerBlock << "\"");

        const WorkerRun run = runWorker(jobFor(), scriptWith(c.headerBlock, {"abc"}));

        // There are two progress calls: one after the 3-byte read and one after the empty read,
        // both reporting 3 bytes received.
        EXPECT_EQ(run.progress, (ProgressCalls{{c.expected, 3}, {c.expected, 3}}));
    }
}

TEST(RequestWorkerTest, ReadsTheBodyUntilAnEmptyReadWithOneProgressCallPerRead)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> reads;
        std::vector<int32_t> readCounts;
        ProgressCalls progress;
    };
    // Each read, the empty one included, is followed by a single progress call with the running
    // total. For 1300 bytes in reads of 512, 512 and 276, that gives 512, 1024, 1300 and then 1300
    // again.
    const Case cases[] = {
        {"1300 bytes in full reads",
         {std::string(512, 'a'), std::string(512, 'b'), std::string(276, 'c')},
         {512, 512, 276, 0},
         {{1300, 512}, {1300, 1024}, {1300, 1300}, {1300, 1300}}},
        {"short reads", {"abc", "de"}, {3, 2, 0}, {{1300, 3}, {1300, 5}, {1300, 5}}},
        {"empty body", {}, {0}, {{1300, 0}}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);

        const WorkerRun run =
            runWorker(jobFor(), scriptWith("HTTP/1.1 200 OK\r\nContent-Length: 1300\r\n\r\n", c.reads));

        std::string body;
        for (const std::string& read : c.reads)
            body += read;
        EXPECT_TRUE(run.replied());
        EXPECT_EQ(run.calls, callsOf({.reads = c.readCounts}));
        EXPECT_EQ(run.progress, c.progress);
        EXPECT_EQ(run.reply.body.bytes(), body);
    }
}

TEST(RequestWorkerTest, WithoutProgressRoutineTheBodyIsReadInFull)
{
    RecordingHttpLayer http(scriptWith("HTTP/1.1 200 OK\r\n\r\n", {"ab", "cd"}));

    // An empty ProgressRoutine is passed; reading the body must not depend on there being one to
    // call.
    const FetchReply reply = RequestWorker(jobFor(), http, SessionLimits{}, ProgressRoutine{});

    EXPECT_EQ(http.calls(), callsOf({.reads = {2, 2, 0}}));
    EXPECT_EQ(reply.body.bytes(), "abcd");
    EXPECT_EQ(reply.outcome.failure, FetchFailure::None);
}

TEST(RequestWorkerTest, FinalStatusOutside2xxFailsAsHttpStatusAndLayerFailuresStandWithTheBodyKept)
{
    struct Case
    {
        TransferOutcome layer;
        FetchFailure failure;
    };
    // Only an outcome with no layer failure and a status from 200 through 299 counts as loaded, so
    // 0, 199, 300 and up all fail as HttpStatus. A layer failure is kept as it is. The layer's
    // status is passed through in every case.
    const Case cases[] = {
        {{FetchFailure::None, 200}, FetchFailure::None},
        {{FetchFailure::None, 204}, FetchFailure::None},
        {{FetchFailure::None, 299}, FetchFailure::None},
        {{FetchFailure::None, 300}, FetchFailure::HttpStatus},
        {{FetchFailure::None, 199}, FetchFailure::HttpStatus},
        // A redirect the layer did not follow is not the page.
        {{FetchFailure::None, 301}, FetchFailure::HttpStatus},
        {{FetchFailure::None, 404}, FetchFailure::HttpStatus},
        {{FetchFailure::None, 503}, FetchFailure::HttpStatus},
        {{FetchFailure::None, 0}, FetchFailure::HttpStatus},
        // The layer's own failure is never taken for a status, even with a 2xx one.
        {{FetchFailure::TimedOut, 200}, FetchFailure::TimedOut},
        {{FetchFailure::Broken, 404}, FetchFailure::Broken},
        {{FetchFailure::Stopped, 0}, FetchFailure::Stopped},
        {{FetchFailure::Tls, 0}, FetchFailure::Tls},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << failureName(c.layer.failure) << ", status " << c.layer.status);
        RecordingHttpLayer::Script script =
            scriptWith("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n\r\n", {"page"});
        // Only the outcome changes between cases; the header block with its cookie and the 4-byte
        // page stay the same.
        script.outcome = c.layer;

        const WorkerRun run = runWorker(jobFor(), script);

        EXPECT_TRUE(run.replied());
        EXPECT_EQ(run.reply.outcome.failure, c.failure);
        EXPECT_EQ(run.reply.outcome.status, c.layer.status);
        EXPECT_EQ(run.reply.body.bytes(), "page");
        // Cookies of a response that went wrong are still the server's to set.
        EXPECT_EQ(run.calls, callsOf({.reads = {4, 0},
                                      .cookies = {"setCookie(\"http://www.example.com\", \"a\", \"1\")"}}));
    }
}

/** Plays reads of `kFull` bytes until the body reaches `cap`, then one read of `overshoot` bytes, then
 *  the end. */
RecordingHttpLayer::Script bodyUpTo(int64_t cap, int32_t overshoot)
{
    // Full reads of 512 bytes match the 512-byte buffer the worker reads into.
    constexpr int32_t kFull = 512;
    RecordingHttpLayer::Script script;
    // `read` counts the reads made before this one. For example, with a cap of 1024, reads 0 and 1
    // give 512 bytes each, read 2 gives `overshoot` bytes, and any later read gives 0.
    script.readRoutine = [cap, overshoot](int64_t read, std::span<char> buffer) {
        const int64_t fullReads = cap / kFull;
        const int32_t count = read < fullReads ? kFull : read == fullReads ? overshoot : 0;
        // Fills `count` bytes with 'z'. The buffer is never asked for more than 512 bytes, which
        // is the size the worker reads with.
        std::memset(buffer.data(), 'z', static_cast<size_t>(count));
        return count;
    };
    return script;
}

TEST(RequestWorkerTest, BodyUpToTheCapIsKeptAndOneByteMoreStopsTheReadsAsTooLarge)
{
    // The cap must be a whole number of 512-byte reads, so that the full reads end exactly at the
    // cap and the next read is the overshoot.
    static_assert(kBodyCap % 512 == 0, "the reads below fill the cap exactly");
    struct Case
    {
        int32_t overshoot;
        FetchFailure failure;
        int64_t reads;
        int64_t bodySize;
    };
    // With no overshoot, the read after the cap is the empty end read, so there are cap/512 data
    // reads plus one. With 1 or 512 bytes over, that same read stops the worker as TooLarge. The
    // body keeps exactly the cap, and the over-long read's bytes are not added.
    const Case cases[] = {
        {0, FetchFailure::None, kBodyCap / 512 + 1, kBodyCap},
        // The over-long read is the last one: no read is made after it.
        {1, FetchFailure::TooLarge, kBodyCap / 512 + 1, kBodyCap},
        {512, FetchFailure::TooLarge, kBodyCap / 512 + 1, kBodyCap},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.overshoot << " bytes past the cap");
        RecordingHttpLayer http(bodyUpTo(kBodyCap, c.overshoot));
        int64_t progressCalls = 0;
        intptr_t lastReceived = -1;

        const FetchReply reply = RequestWorker(jobFor(), http, SessionLimits{},
                                               [&](intptr_t, intptr_t received, intptr_t, intptr_t) {
                                                   ++progressCalls;
                                                   lastReceived = received;
                                                   return intptr_t{0};
                                               });

        EXPECT_EQ(reply.outcome.failure, c.failure);
        EXPECT_EQ(http.readCount(), c.reads);
        EXPECT_EQ(reply.body.size(), c.bodySize);
        // In every case the last progress call reports the full cap as received.
        EXPECT_EQ(lastReceived, static_cast<intptr_t>(c.bodySize));
        // No progress for the read that went past the cap.
        EXPECT_EQ(progressCalls, c.failure == FetchFailure::None ? c.reads : c.reads - 1);
        // The handles are closed on this path too.
        const Calls calls = http.calls();
        ASSERT_GE(calls.size(), 3U);
        // The last three calls are the handle closes from request to session, which shows the
        // TooLarge path closes every handle just like a normal end.
        EXPECT_EQ(Calls(calls.end() - 3, calls.end()),
                  (Calls{"closeHandle(3)", "closeHandle(2)", "closeHandle(1)"}));
    }
}

// An address-space limit is how Linux makes an allocation fail; Windows has no such per-process limit.
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) &&                   \
    !defined(__SANITIZE_MEMORY__)

/** The bytes of address space the process holds now, as Linux counts them against RLIMIT_AS. */
rlim_t addressSpaceInUse()
{
    // The first field of /proc/self/statm is the process's total size in pages.
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    // Multiplying by the page size gives bytes, the unit RLIMIT_AS is set in.
    return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

/** Runs a fetch of an endless body with the address space held to a little more than is in use:
 *  exits with 0 when it stops as too large, 1 on another outcome, 2 when no limit could be set. */
[[noreturn]] void fetchEndlessBodyWithinALimit()
{
    // Far below the cap, so that the body's growth runs into the limit first.
    const rlimit limit{addressSpaceInUse() + (rlim_t{48} << 20), RLIM_INFINITY};
    // Exit code 2 marks that no limit could be set, which keeps it apart from a wrong outcome.
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(2);
    // Without the limit, this body would run to the full cap. Under the limit, growing the body
    // fails long before that.
    RecordingHttpLayer http(bodyUpTo(kBodyCap, 0));
    const FetchReply reply = RequestWorker(jobFor(), http, SessionLimits{}, {});
    // Success means the worker stopped as TooLarge with less than the cap read, so the allocation
    // failure ended the body rather than the cap. std::_Exit ends the process at once, without
    // running destructors or atexit handlers.
    std::_Exit(reply.outcome.failure == FetchFailure::TooLarge && reply.body.size() < kBodyCap ? 0 : 1);
}

TEST(RequestWorkerDeathTest, BodyWhoseMemoryCannotBeHadStopsAsTooLargeInsteadOfEndingTheProcess)
{
    // The threadsafe style runs the death test in a fresh run of the test binary, so the child
    // starts single-threaded and the address-space limit applies only to it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only exit code 0 passes, and any text on standard error is accepted.
    EXPECT_EXIT(fetchEndlessBodyWithinALimit(), testing::ExitedWithCode(0), "");
}

#endif

} // namespace
} // namespace torvash
