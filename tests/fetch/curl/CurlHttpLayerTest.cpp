// SPDX-License-Identifier: MIT
// The libcurl layer under the real request worker and FetchPage, against servers on loopback.
#include "fetch/curl/CurlHttpLayer.h"
#include "fetch/FetchPage.h"
#include "support/RealFetchTest.h"
#include "support/TemporaryFolder.h"
#include "support/TestServers.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace torvash {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/** A loopback port that was free a moment ago and on which nothing listens. */
int unusedPort()
{
    // Leaving sin_port at zero lets the kernel pick a free loopback port at bind. getsockname
    // reads that port back. The socket is closed without ever listening, so a connect to the port
    // is refused rather than left waiting.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket);
    return ntohs(address.sin_port);
}

using CurlHttpLayerTest = RealFetchTest;

/** Far above what a fetch on loopback takes on the busiest machine, far below the default time-out that
 *  a fetch which missed its end would wait out. */
constexpr auto kPromptly = 10s;
// With the default at ninety seconds, any fetch that ends within kPromptly cannot have waited out
// the default time-out. The timing checks below depend on that gap.
static_assert(kPromptly < std::chrono::seconds(kDefaultFetchTimeoutSeconds) / 4);

/** Megabytes in which a byte lost, doubled or moved shows: no stretch of 251 bytes repeats in step. */
std::string patternedBody(size_t size)
{
    std::string body(size, '\0');
    // Byte i is (7i + i/251) mod 256. For example, i=1 gives 7, i=250 gives 1750 mod 256 = 214,
    // and i=251 gives (1757 + 1) mod 256 = 222. The i/251 term shifts the whole sequence by one
    // every 251 bytes, so a run that is copied, lost or moved no longer matches the byte at its
    // own offset.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>((i * 7 + i / 251) % 256);
    return body;
}

TEST_F(CurlHttpLayerTest, DeliversBodiesOfEveryFramingWholeAndThoseOfAnErrorStatus)
{
    // Far more than the layer keeps waiting before it holds the transfer back, and in pieces unlike its
    // reads.
    const std::string big = patternedBody((size_t{5} << 20) + 12345);
    // The body is 5 MiB plus 12345, which is 5255225 bytes. It is served three ways: with a
    // Content-Length, chunked, and ended only by the server closing the connection.
    HttpTestServer server;
    server.routes().Get("/length", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(big, "text/html");
    });
    server.routes().Get("/chunked", [&](const httplib::Request&, httplib::Response& response) {
        // httplib passes the count of bytes sent so far as offset. Each call writes at most 70001
        // bytes, so 75 full chunks cover 5250075 bytes and a last chunk of 5150 bytes follows.
        // That last call sees offset + 70001 >= size and ends the stream.
        response.set_chunked_content_provider("text/html", [&](size_t offset, httplib::DataSink& sink) {
            sink.write(big.data() + offset, std::min<size_t>(big.size() - offset, 70001));
            if (offset + 70001 >= big.size())
                sink.done();
            return true;
        });
    });
    server.routes().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("not here", "text/html");
    });
    server.start();
    // The response has neither a length nor chunking, and says Connection: close. Its body ends
    // only when the responder closes the socket.
    RawResponder closing([&](int socket, const std::string&, const std::atomic<bool>&) {
        RawResponder::sendAll(socket, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big);
    });

    // Twice each: a transfer held back to its end must still end, and leave its connection fit for the
    // next page.
    for (const std::string& address :
         {server.address("/length"), server.address("/chunked"), closing.address("/")}) {
        // The second round reuses whatever connection the first one left behind. A transfer that
        // did not finish cleanly would show up here.
        for (int time = 1; time <= 2; ++time) {
            SCOPED_TRACE(address + " time " + std::to_string(time));
            const FetchResult result = fetchResult(address);
            EXPECT_EQ(result.outcome.failure, FetchFailure::None) << failureName(result.outcome.failure);
            // The test compares with EXPECT_TRUE so that a mismatch prints only the size, not
            // megabytes of body.
            EXPECT_TRUE(result.body.bytes() == big) << result.body.size() << " bytes";
        }
    }
    const FetchResult missing = fetchResult(server.address("/missing"));
    // An error status does not throw the body away. The 404 page arrives together with an
    // HttpStatus failure and its code.
    EXPECT_EQ(missing.body, Bytes("not here"));
    EXPECT_EQ(missing.outcome.failure, FetchFailure::HttpStatus);
    EXPECT_EQ(missing.outcome.status, 404);
}

TEST_F(CurlHttpLayerTest, FollowsARedirectAndHandsBackTheFinalHeaders)
{
    HttpTestServer server;
    server.routes().Get(
        "/old", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/new"); });
    server.routes().Get("/new", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("X-Page", "new");
        response.set_content("moved here", "text/html");
    });
    server.start();
    Text headers;

    // The fetch starts at /old and ends at /new, and the headers passed back belong to /new. They
    // begin with its 200 status line and include its own header.
    EXPECT_EQ(fetch(server.address("/old"), FetchOptions{.responseHeaders = &headers}), Bytes("moved here"));
    EXPECT_TRUE(headers.bytes().starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(headers.bytes().find("X-Page: new\r\n"), std::string_view::npos);
    // The block keeps its blank-line terminator, so it is the complete header text of the final
    // response.
    EXPECT_TRUE(headers.bytes().ends_with("\r\n\r\n"));
}

TEST_F(CurlHttpLayerTest, SendsTheDefaultHeadersAndThePathAsGivenWithUnsafeBytesEncoded)
{
    HttpTestServer server;
    httplib::Headers seen;
    std::string target;
    server.routes().Get("/search", [&](const httplib::Request& request, httplib::Response& response) {
        seen = request.headers;
        target = request.target;
        response.set_content("ok", "text/html");
    });
    server.start();
    // The query holds a space, repeated '=', bytes above 0x7F and a '#'. The '#' is sent to the
    // server as part of the path; it is not cut off as a fragment.
    const std::string query = "/search?q=red tea&x=1=2&g=\xBA\xEC\xB2\xE8#part&tab=coefp";

    ASSERT_EQ(fetch(server.address(query)), Bytes("ok"));

    // decode_url with false leaves '+' alone. A match therefore means the layer only
    // percent-encoded bytes and changed nothing else in the path.
    EXPECT_EQ(httplib::detail::decode_url(target, false), query);
    EXPECT_EQ(seen.find("User-Agent")->second, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
    EXPECT_EQ(seen.find("Accept-Language")->second, "zh-cn");
    // The Referer is the page's own address.
    EXPECT_EQ(seen.find("Referer")->second, server.address(query)); // the server decodes it
    EXPECT_TRUE(seen.find("Accept")->second.starts_with("image/gif, "));
    // HTTP/1.1 keeps the connection for the next page unless a side says otherwise.
    EXPECT_EQ(seen.count("Connection"), 0U);
}

TEST_F(CurlHttpLayerTest, SendsTheCallersConnectionHeaderInsteadOfItsOwn)
{
    HttpTestServer server;
    httplib::Headers seen;
    server.routes().Get("/", [&](const httplib::Request& request, httplib::Response& response) {
        seen = request.headers;
        response.set_content("ok", "text/html");
    });
    server.start();

    // The caller's header is written in lower case, yet the server sees exactly one Connection
    // header, holding the caller's value. The layer's own header gives way to it whatever the case
    // of its name.
    ASSERT_EQ(fetch(server.address("/"), FetchOptions{.extraHeaders = "connection: Keep-Alive\r\n"}),
              Bytes("ok"));

    EXPECT_EQ(seen.count("Connection"), 1U);
    EXPECT_EQ(seen.find("Connection")->second, "Keep-Alive");
}

TEST_F(CurlHttpLayerTest, PostsAFormBody)
{
    HttpTestServer server;
    std::string body;
    std::string type;
    server.routes().Post("/form", [&](const httplib::Request& request, httplib::Response& response) {
        body = request.body;
        type = request.get_header_value("Content-Type");
        response.set_content("posted", "text/html");
    });
    server.start();

    // The verb is given in lower case. The form content type is added even though the caller did
    // not name one.
    EXPECT_EQ(fetch(server.address("/form"), FetchOptions{.verb = "post", .body = "a=1&b=2"}),
              Bytes("posted"));
    EXPECT_EQ(body, "a=1&b=2");
    EXPECT_EQ(type, "application/x-www-form-urlencoded");
}

TEST_F(CurlHttpLayerTest, SendsBackACookieThatAResponseSet)
{
    HttpTestServer server;
    std::string cookieSeen;
    server.routes().Get("/set", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "visit=42; Path=/");
        response.set_content("set", "text/html");
    });
    server.routes().Get("/check", [&](const httplib::Request& request, httplib::Response& response) {
        cookieSeen = request.get_header_value("Cookie");
        response.set_content("checked", "text/html");
    });
    server.start();

    // Both fetches go through the same layer. The cookie from the first response is therefore in
    // its store when the second request is built.
    fetch(server.address("/set"));
    fetch(server.address("/check"));

    EXPECT_EQ(cookieSeen, "visit=42");
}

TEST_F(CurlHttpLayerTest, LastingCookiesOutliveTheStoreAndSessionCookiesDoNot)
{
    HttpTestServer server;
    std::string cookieSeen;
    server.routes().Get("/set", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "keep=1; Path=/; Expires=Fri, 01 Jan 2100 00:00:00 GMT");
        response.set_header("Set-Cookie", "brief=2; Path=/");
        response.set_content("set", "text/html");
    });
    server.routes().Get("/check", [&](const httplib::Request& request, httplib::Response& response) {
        cookieSeen = request.get_header_value("Cookie");
        response.set_content("checked", "text/html");
    });
    server.start();
    // The lasting folder is never created by the test. A cookie that reaches the second layer
    // means the first layer created the folder when it saved.
    const std::filesystem::path file = m_folder.path() / "lasting" / "cookies.txt";
    {
        // This layer is destroyed at the end of the block, before the second one opens the same
        // file.
        CurlHttpLayer first(CurlHttpSettings{file});
        FetchPage(first, Text(server.address("/set")));
    }
    CurlHttpLayer second(CurlHttpSettings{file});
    FetchPage(second, Text(server.address("/check")));

    // Only the cookie with an Expires date comes back; the session cookie did not survive the
    // first layer.
    EXPECT_EQ(cookieSeen, "keep=1");
}

TEST_F(CurlHttpLayerTest, CorruptOrMissingCookieFileIsIgnored)
{
    const std::filesystem::path file = m_folder.path() / "cookies.txt";
    {
        std::ofstream out(file, std::ios::binary);
        // The file holds control bytes, empty tab-separated fields, a comment line, blank lines, a
        // line with a bad flag and a 5000-tab line.
        out << "\x01\x02garbage\t\t\n#\n\n127.0.0.1\tnot-a-flag\n" << std::string(5000, '\t') << "\n";
    }
    HttpTestServer server;
    server.routes().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("fine", "text/html");
    });
    server.start();
    CurlHttpLayer corrupt(CurlHttpSettings{file});
    CurlHttpLayer missing(CurlHttpSettings{m_folder.path() / "nowhere" / "cookies.txt"});
    // The corrupt file and the path under a folder that does not exist both still let an ordinary
    // page load.
    for (CurlHttpLayer* layer : {&corrupt, &missing})
        EXPECT_EQ(FetchPage(*layer, Text(server.address("/"))).body, Bytes("fine"));
}

TEST_F(CurlHttpLayerTest, RefusedConnectionFailsQuicklyWithItsReason)
{
    const int port = unusedPort();
    const auto started = Clock::now();
    // Nothing listens on the port, so the connection is refused. No body comes back and the fetch
    // ends well inside kPromptly.
    const FetchResult refused = fetchResult("http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(refused.body, Bytes());
    EXPECT_EQ(refused.outcome.failure, FetchFailure::CannotConnect);
    EXPECT_LT(Clock::now() - started, kPromptly);
    // The empty address is rejected as an address before any connection is tried.
    EXPECT_EQ(fetchResult("").outcome.failure, FetchFailure::RefusedAddress);
    // A name with an empty label fails in the resolver itself: no query leaves the machine.
    EXPECT_EQ(fetchResult("http://no-such..host/").outcome.failure, FetchFailure::CannotResolve);
}

TEST_F(CurlHttpLayerTest, StalledServerTimesOutAfterTheTimeOut)
{
    RawResponder stalling([](int, const std::string&, const std::atomic<bool>& stopping) {
        while (!stopping)
            std::this_thread::sleep_for(10ms);
    });
    const auto started = Clock::now();

    // The responder reads the request and then sends nothing until the test stops it.
    const FetchResult stalled = fetchResult(stalling.address("/"), FetchOptions{.timeoutSeconds = 1});

    const auto waited = Clock::now() - started;
    EXPECT_EQ(stalled.body, Bytes());
    EXPECT_EQ(stalled.outcome.failure, FetchFailure::TimedOut);
    // The 50 ms allowance under one second leaves room for clock and timer granularity.
    EXPECT_GE(waited, 950ms);
    // The given second, not the default ninety.
    EXPECT_LT(waited, 1s + kPromptly);
}

TEST_F(CurlHttpLayerTest, AStopEndsAWaitingFetchAtOnceAndAStopBeforehandSendsNothing)
{
    RawResponder stalling([](int socket, const std::string&, const std::atomic<bool>& stopping) {
        RawResponder::sendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart");
        while (!stopping)
            std::this_thread::sleep_for(10ms);
    });
    // Promised within 100 ms. A stop left to the poll's own time-out would end each of these fetches up
    // to a second late; a busy machine delays one of them now and then, not all of them, so the quickest
    // stands for the layer.
    constexpr size_t kStops = 3;
    Clock::duration quickest = Clock::duration::max();
    // Each attempt opens a new connection to the same responder.
    for (size_t attempt = 0; attempt < kStops; ++attempt) {
        SCOPED_TRACE("stop " + std::to_string(attempt + 1));
        std::stop_source stop;
        Clock::time_point stopAsked;
        std::thread stopper([&] {
            // requestHeads grows by one for each request received. Waiting until its size exceeds
            // attempt means this attempt's own request has arrived; for example, attempt 0 waits
            // for the first head.
            while (stalling.requestHeads().size() <= attempt)
                std::this_thread::sleep_for(5ms);
            std::this_thread::sleep_for(100ms); // into the wait for the rest of the body
            stopAsked = Clock::now();
            stop.request_stop();
        });

        const FetchResult stopped =
            fetchResult(stalling.address("/"), FetchOptions{.stop = stop.get_token()});
        const Clock::time_point ended = Clock::now();
        stopper.join();
        const Clock::duration afterStop = ended - stopAsked;

        EXPECT_EQ(stopped.outcome.failure, FetchFailure::Stopped);
        // The four bytes of "part" had already arrived, but a stopped fetch hands back no partial
        // body.
        EXPECT_EQ(stopped.body, Bytes());
        // A stop that went unheard would leave the fetch waiting out the default time-out.
        EXPECT_LT(afterStop, kPromptly);
        quickest = std::min(quickest, afterStop);
    }
    EXPECT_LT(quickest, 500ms);

    // The token is stopped before the fetch starts. The request count staying at kStops shows that
    // no request reached the responder.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(fetchResult(stalling.address("/"), FetchOptions{.stop = stopped.get_token()}).outcome.failure,
              FetchFailure::Stopped);
    EXPECT_EQ(stalling.requestHeads().size(), kStops);
}

TEST_F(CurlHttpLayerTest, ResetMidBodyIsABrokenFetchWithoutItsPartOfAPage)
{
    RawResponder resetting([](int socket, const std::string&, const std::atomic<bool>&) {
        // The response promises 1000 bytes but sends only 100, then resets the connection after
        // 100 ms.
        RawResponder::sendAll(socket,
                              "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'b'));
        std::this_thread::sleep_for(100ms);
        RawResponder::reset(socket);
    });

    const FetchResult broken = fetchResult(resetting.address("/"));
    EXPECT_EQ(broken.outcome.failure, FetchFailure::Broken);
    EXPECT_EQ(broken.body, Bytes());
}

TEST_F(CurlHttpLayerTest, APollThatFailsEndsTheTransferAsBrokenInsteadOfWaitingOutTheTimeOut)
{
    RawResponder stalling([](int socket, const std::string&, const std::atomic<bool>& stopping) {
        RawResponder::sendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart");
        while (!stopping)
            std::this_thread::sleep_for(10ms);
    });
    const std::string address = stalling.address("");
    // The port is the text after the last ':' of the responder's address.
    const int port = std::stoi(address.substr(address.rfind(':') + 1));
    HttpLayer& http = m_stack.http();
    const HttpHandle session =
        http.openSession("Torvash test", std::nullopt, SessionLimits{.timeout = 5s, .stop = {}});
    const HttpHandle connection = http.connect(session, "127.0.0.1", port, std::nullopt, std::nullopt);
    const HttpHandle request = http.openRequest(connection, std::nullopt, "/", "HTTP/1.1", RequestMode{});
    ASSERT_TRUE(request);
    http.sendRequest(request, "", std::nullopt);
    std::array<char, 100> buffer{};
    // The first read returns the four body bytes already sent.
    ASSERT_EQ(http.readBody(request, buffer), 4);

    // poll() refuses more descriptors than the process may open, so every poll from here on fails;
    // the wait for the rest of the body must end there rather than retry until the time-out.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const rlimit one{1, saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &one), 0);
    // The limits are restored right after the outcome is read, before any EXPECT runs. Test
    // reporting might otherwise need descriptors it can no longer open.
    const int32_t count = http.readBody(request, buffer);
    const TransferOutcome outcome = http.queryOutcome(request);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_EQ(count, 0);
    // The names are compared rather than the values, so a mismatch prints a readable reason.
    EXPECT_EQ(failureName(outcome.failure), std::string(failureName(FetchFailure::Broken)));
    http.closeHandle(request);
    http.closeHandle(connection);
    http.closeHandle(session);
}

TEST_F(CurlHttpLayerTest, HeaderBlockOverTheBufferIsNotHandedBackButTheBodyIs)
{
    HttpTestServer server;
    server.routes().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("X-Long", std::string(1100, 'h'));
        response.set_header("Set-Cookie", "lost=1");
        response.set_content("body", "text/html");
    });
    server.start();
    Text headers;

    EXPECT_EQ(fetch(server.address("/"), FetchOptions{.responseHeaders = &headers}), Bytes("body"));
    // The X-Long header alone is 1100 bytes. Instead of the header block, the caller gets 1024
    // spaces, while the body still arrives whole.
    EXPECT_EQ(headers, Text(std::string(1024, ' ')));
}

TEST_F(CurlHttpLayerTest, GoesThroughTheProxyAndAuthenticatesToTheServer)
{
    RawResponder proxy([](int socket, const std::string&, const std::atomic<bool>&) {
        RawResponder::sendAll(socket,
                              "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\nproxied");
    });
    HttpTestServer server;
    server.routes().Get("/private", [](const httplib::Request& request, httplib::Response& response) {
        // "user:secret" in Basic form
        if (request.get_header_value("Authorization") != "Basic dXNlcjpzZWNyZXQ=") {
            response.status = 401;
            response.set_header("WWW-Authenticate", "Basic realm=\"shop\"");
            return;
        }
        response.set_content("welcome", "text/html");
    });
    server.start();
    const std::string proxyAddress = proxy.address("");

    EXPECT_EQ(fetch("http://shop.test/p?q=1", FetchOptions{.proxy = Text(proxyAddress.substr(7))}),
              Bytes("proxied"));
    ASSERT_EQ(proxy.requestHeads().size(), 1U);
    // Through the proxy, the request line carries the full absolute URL. The proxy answers it
    // itself, so shop.test is never resolved or contacted.
    EXPECT_TRUE(proxy.requestHeads()[0].starts_with("GET http://shop.test/p?q=1 HTTP/1.1\r\n"))
        << proxy.requestHeads()[0];
    // The server answers 401 with a challenge unless the request carries the expected credentials.
    // "welcome" shows that the user name and password were sent.
    EXPECT_EQ(fetch(server.address("/private"), FetchOptions{.userName = "user", .password = "secret"}),
              Bytes("welcome"));
}

} // namespace
} // namespace torvash

namespace torvash {
namespace {

TEST(CurlHttpLayerCookieFile, LivesUnderTheUsersDataFolder)
{
    // Only the path is asked for: nothing here reads or writes the user's home.
    const char* savedDataHome = std::getenv("XDG_DATA_HOME");
    // getenv's pointer may not stay valid once setenv changes the same variable. A copy is
    // therefore kept for the restore.
    const std::string saved = savedDataHome != nullptr ? savedDataHome : "";
    ::setenv("XDG_DATA_HOME", "/tmp/torvash-data-home", 1);
    // An absolute XDG_DATA_HOME is used as the base, with torvash/cookies.txt appended.
    EXPECT_EQ(CurlHttpLayer::defaultCookieFile(),
              std::filesystem::path("/tmp/torvash-data-home/torvash/cookies.txt"));
    ::setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
    const char* home = std::getenv("HOME");
    // A relative XDG_DATA_HOME is ignored, and the path falls back to HOME under .local/share. The
    // check only runs when HOME is set and not empty.
    if (home != nullptr && *home != '\0') {
        EXPECT_EQ(CurlHttpLayer::defaultCookieFile(),
                  std::filesystem::path(home) / ".local" / "share" / "torvash" / "cookies.txt");
    }
    // The variable is put back as it was before the test: restored if it was set, removed if it
    // was not.
    if (savedDataHome != nullptr)
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

} // namespace
} // namespace torvash
