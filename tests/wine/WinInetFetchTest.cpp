// SPDX-License-Identifier: MIT
// The Windows build's HTTP path, WinINet under Wine, seen from servers on this side: torvash-fetch.exe
// runs under Wine's 64-bit loader in the prefix the environment names (WINEPREFIX, with its wineserver
// kept running by whoever made it) and connects to servers on 127.0.0.1. Where the Linux build can
// fetch the same address, its request is the measure.
#include "fetch/Address.h"
#include "stack/SearchStack.h"
#include "support/ChildProcess.h"
#include "support/TestCertificates.h"
#include "support/TestServers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace torvash {
namespace {

using namespace std::chrono_literals;

constexpr const char* kUserAgentLine = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr const char* kAcceptLine = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
                                    "application/x-shockwave-flash, application/vnd.ms-excel, "
                                    "application/vnd.ms-powerpoint, application/msword, */*";
constexpr const char* kOkResponse = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

struct FetchRun
{
    int exitCode = -1;
    std::vector<std::string> lines; // what it printed, one line per fetch
    std::chrono::milliseconds took{};
};

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

/** torvash-fetch.exe with `arguments` under Wine, to its end or for a minute at most. */
FetchRun runFetch(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {TORVASH_WINE64, TORVASH_WINDOWS_FETCH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ProgramRun run = runProgram(argv);
    return FetchRun{run.exitCode, linesOf(run.out), run.took};
}

/** The request line and header lines of a request head, without their line ends. */
std::vector<std::string> headLines(const std::string& head)
{
    std::vector<std::string> lines = linesOf(head);
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

/** The port of an address "http://127.0.0.1:PORT...". */
int portOf(const std::string& address)
{
    return std::stoi(address.substr(address.rfind(':') + 1));
}

bool holds(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

/** An address the user types (UTF-8 on the command line) and the GBK bytes a search builds of it. */
struct TypedPath
{
    const char* typed;
    const char* gbk;
};

/** The same run of tests twice would find the cookies of the first in the prefix; a fresh one each
 *  time is the script's affair. Without a prefix there is no Wine to run in. */
class WinInetFetchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* prefix = std::getenv("WINEPREFIX");
        if (prefix == nullptr || *prefix == '\0')
            GTEST_SKIP() << "WINEPREFIX names no Wine prefix to run the Windows build in";
    }
};

TEST_F(WinInetFetchTest, TheRequestGoesOutAsTheLinuxBuildSendsItAndTheResponseHeadersComeBack)
{
    const TypedPath cases[] = {
        {"/page", "/page"},
        {"/search?q=\xE8\x8C\xB6\xE5\x8F\xB6&tab=coefp", "/search?q=\xB2\xE8\xD2\xB6&tab=coefp"}, // 茶叶
        {"/a b/\xE6\x97\xBA", "/a b/\xCD\xFA"},                                                   // 旺
        {"/search?q=%B2%E8%D2%B6", "/search?q=%B2%E8%D2%B6"},
        // A next-page link with a line break: it must not start a header line of its own.
        {"/next?p=2\r\nHost: www.victim.example", "/next?p=2\r\nHost: www.victim.example"},
    };
    for (const TypedPath& c : cases) {
        SCOPED_TRACE(c.gbk);
        RawResponder server([](int socket, const std::string&, const std::atomic<bool>&) {
            RawResponder::sendAll(socket, kOkResponse);
        });
        const std::string host = "127.0.0.1:" + std::to_string(portOf(server.address("")));

        const FetchRun run = runFetch({server.address(c.typed), "--headers"});
        SearchStack linuxStack(SearchStackSettings{});
        const FetchResult linuxResult = linuxStack.fetchPage(Text(server.address(c.gbk)));

        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.lines, (std::vector<std::string>{"failure=None status=200 bytes=2", "HTTP/1.1 200 OK",
                                                       "Content-Length: 2", "Connection: close", ""}))
            << "the result, then the response's header block";
        ASSERT_TRUE(linuxResult.loaded());
        const std::vector<std::string> heads = server.requestHeads();
        ASSERT_EQ(heads.size(), 2U);
        const std::vector<std::string> windows = headLines(heads[0]);
        const std::vector<std::string> reference = headLines(heads[1]);
        ASSERT_FALSE(windows.empty());
        EXPECT_EQ(windows[0], reference[0]) << "the request line";
        for (const std::string& line :
             {std::string("Host: ") + host, std::string(kUserAgentLine), std::string(kAcceptLine),
              "Referer: " + requestedAddress(Text(server.address(c.gbk))).value_or("none"),
              std::string("Accept-Language: zh-cn")}) {
            EXPECT_TRUE(holds(windows, line)) << line;
            EXPECT_TRUE(holds(reference, line)) << line;
        }
        EXPECT_FALSE(holds(windows, "Host: www.victim.example"));
        EXPECT_FALSE(holds(reference, "Host: www.victim.example"));
    }
}

/** What a server does with a request, and the line the fetch prints for it. */
struct OutcomeCase
{
    const char* what;
    RawResponder::Respond respond;
    const char* path;
    const char* line;
    int exitCode;
    bool requested; // whether the server sees a request
};

TEST_F(WinInetFetchTest, EachWayARequestEndsGivesItsReason)
{
    // clang-format off
    const OutcomeCase cases[] = {
        {"a page",
         [](int socket, const std::string&, const std::atomic<bool>&) {
             RawResponder::sendAll(socket, kOkResponse);
         },
         "/", "failure=None status=200 bytes=2", 0, true},
        {"a missing page, whose body still comes back",
         [](int socket, const std::string&, const std::atomic<bool>&) {
             RawResponder::sendAll(socket, "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone");
         },
         "/missing", "failure=HttpStatus status=404 bytes=4", 1, true},
        {"a body cut short of its length",
         [](int socket, const std::string&, const std::atomic<bool>&) {
             RawResponder::sendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b");
         },
         "/cut", "failure=Broken status=200 bytes=0", 1, true},
        {"a user name before the host, which could take the request elsewhere", {}, "",
         "failure=RefusedAddress status=0 bytes=0", 1, false},
    };
    // clang-format on
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.what);
        RawResponder server(c.respond ? c.respond : [](int, const std::string&, const std::atomic<bool>&) {});
        const std::string address =
            c.requested ? server.address(c.path) : "http://user@" + server.address("/").substr(7);

        const FetchRun run = runFetch({address});

        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.lines, std::vector<std::string>{c.line});
        EXPECT_EQ(server.requestHeads().size(), c.requested ? 1U : 0U);
    }
}

TEST_F(WinInetFetchTest, NobodyListeningIsCannotConnect)
{
    int port = 0;
    {
        RawResponder closed([](int, const std::string&, const std::atomic<bool>&) {});
        port = portOf(closed.address(""));
    }

    const FetchRun run = runFetch({"http://127.0.0.1:" + std::to_string(port) + "/"});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.lines, std::vector<std::string>{"failure=CannotConnect status=0 bytes=0"});
}

TEST_F(WinInetFetchTest, AChunkedBodyComesBackWhole)
{
    HttpTestServer server;
    const std::string body(100000, 'b');
    server.routes().Get("/chunked", [&body](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/html", [&body](size_t offset, httplib::DataSink& sink) {
            const size_t count = std::min<size_t>(7000, body.size() - offset);
            sink.write(body.data() + offset, count);
            if (offset + count == body.size())
                sink.done();
            return true;
        });
    });
    server.start();

    const FetchRun run = runFetch({server.address("/chunked")});

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines, std::vector<std::string>{"failure=None status=200 bytes=100000"});
}

TEST_F(WinInetFetchTest, AServerWithACertificateNobodyVouchesForIsATlsFailure)
{
    TestCertificates certificates;
    HttpTestServer server(std::make_unique<httplib::SSLServer>(certificates.strangerCertificate().c_str(),
                                                               certificates.strangerKey().c_str()),
                          "https");
    server.routes().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secret", "text/plain");
    });
    server.start();

    const FetchRun run = runFetch({server.address("/")});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.lines, std::vector<std::string>{"failure=Tls status=0 bytes=0"});
}

TEST_F(WinInetFetchTest, AServerThatStallsTimesOutAtTheTimeOutAndTheNextFetchIsNotDisturbed)
{
    struct Case
    {
        const char* what;
        const char* before; // sent before the stall
    };
    const Case cases[] = {
        {"no answer", ""},
        {"headers and part of the body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nsome"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first request stalls until the server stops; the second one is answered.
        std::atomic<int> served = 0;
        RawResponder server([&](int socket, const std::string&, const std::atomic<bool>& stopping) {
            if (served++ > 0) {
                RawResponder::sendAll(socket, kOkResponse);
                return;
            }
            RawResponder::sendAll(socket, c.before);
            while (!stopping)
                std::this_thread::sleep_for(20ms);
        });

        const FetchRun run = runFetch({server.address("/stall"), "--timeout", "2", "--times", "2"});

        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.lines, (std::vector<std::string>{"failure=TimedOut status=0 bytes=0",
                                                       "failure=None status=200 bytes=2"}));
        // Two seconds of waiting, then Wine's start and a quick second fetch.
        EXPECT_GE(run.took, 2s);
        EXPECT_LT(run.took, 6s);
    }
}

std::string expiresTomorrow()
{
    const std::time_t tomorrow = std::time(nullptr) + 24 * 60 * 60;
    std::tm parts{};
    gmtime_r(&tomorrow, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

/** The cookies of a request head's Cookie line that have one of `names`, sorted; none without one.
 *  Cookies belong to a host whatever its port, and the prefix is shared by the tests of a run, so
 *  another test's cookies for 127.0.0.1 may come along. */
std::vector<std::string> cookiesOf(const std::string& head, const std::vector<std::string>& names)
{
    std::vector<std::string> cookies;
    for (const std::string& line : headLines(head)) {
        if (!line.starts_with("Cookie: "))
            continue;
        std::istringstream list(line.substr(8));
        for (std::string cookie; std::getline(list, cookie, ';');) {
            cookie = cookie.substr(cookie.find_first_not_of(' '));
            if (std::find(names.begin(), names.end(), cookie.substr(0, cookie.find('='))) != names.end())
                cookies.push_back(cookie);
        }
    }
    std::sort(cookies.begin(), cookies.end());
    return cookies;
}

TEST_F(WinInetFetchTest, CookiesAreSentOnceEachAndOnlyThoseWithAnExpiryOutliveTheRun)
{
    // Both for the whole site. Wine 8 sends a cookie for a narrower path no more once the process that
    // stored it has ended, and it stores one without a path twice (from the response for the request's
    // path, from InternetSetCookieA for its folder), both copies always alike.
    const std::string response = "HTTP/1.1 200 OK\r\nSet-Cookie: kept=yes; expires=" + expiresTomorrow() +
                                 "; path=/\r\nSet-Cookie: passing=once; path=/\r\n"
                                 "Content-Length: 2\r\nConnection: close\r\n\r\nok";
    RawResponder server([&](int socket, const std::string&, const std::atomic<bool>&) {
        RawResponder::sendAll(socket, response);
    });

    const FetchRun setting = runFetch({server.address("/cookie-jar/set"), "--times", "2"});
    const FetchRun later = runFetch({server.address("/cookie-jar/look")});

    EXPECT_EQ(setting.exitCode, 0);
    EXPECT_EQ(later.exitCode, 0);
    const std::vector<std::string> heads = server.requestHeads();
    ASSERT_EQ(heads.size(), 3U);
    const std::vector<std::string> names = {"kept", "passing"};
    EXPECT_EQ(cookiesOf(heads[1], names), (std::vector<std::string>{"kept=yes", "passing=once"})) << heads[1];
    EXPECT_EQ(cookiesOf(heads[2], names), std::vector<std::string>{"kept=yes"}) << heads[2];
}

TEST_F(WinInetFetchTest, ACookieSetAfterARedirectBelongsToTheHostThatAnsweredNotTheOneAsked)
{
    RawResponder answering([](int socket, const std::string&, const std::atomic<bool>&) {
        RawResponder::sendAll(socket,
                              "HTTP/1.1 200 OK\r\nSet-Cookie: landed=yes; expires=" + expiresTomorrow() +
                                  "; path=/\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    });
    const std::string landing = "http://localhost:" + std::to_string(portOf(answering.address(""))) + "/land";
    RawResponder asked([&](int socket, const std::string& head, const std::atomic<bool>&) {
        if (head.starts_with("GET /hop "))
            RawResponder::sendAll(socket, "HTTP/1.1 302 Found\r\nLocation: " + landing +
                                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        else
            RawResponder::sendAll(socket, kOkResponse);
    });

    const FetchRun redirected = runFetch({asked.address("/hop")});
    const FetchRun again = runFetch({asked.address("/again"), "--times", "1"});
    const FetchRun there = runFetch({landing});

    EXPECT_EQ(redirected.lines, std::vector<std::string>{"failure=None status=200 bytes=2"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(there.exitCode, 0);
    const std::vector<std::string> askedHeads = asked.requestHeads();
    const std::vector<std::string> answeringHeads = answering.requestHeads();
    ASSERT_EQ(askedHeads.size(), 2U);
    ASSERT_EQ(answeringHeads.size(), 2U);
    EXPECT_EQ(cookiesOf(askedHeads[1], {"landed"}), std::vector<std::string>{}) << askedHeads[1];
    EXPECT_EQ(cookiesOf(answeringHeads[1], {"landed"}), std::vector<std::string>{"landed=yes"})
        << answeringHeads[1];
}

} // namespace
} // namespace torvash
