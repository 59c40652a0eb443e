// SPDX-License-Identifier: MIT
// What a server's response may make the real fetching stack do, and what it may not: cookies only for
// the host that answered and as the cookie engine allows, no request to a host an address does not
// plainly name, decoded bodies bounded, certificates checked, connections reused.
#include "support/Patience.h"
#include "support/RealFetchTest.h"
#include "support/TestCertificates.h"
#include "support/TestServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace torvash {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An expiry far in the future makes each cookie that carries it a lasting one, the kind
// storedCookies reads back from the store's file.
constexpr const char* kLasting = "; Expires=Fri, 01 Jan 2100 00:00:00 GMT";

/** A RawResponder's way with every request: the same reply, then the connection closes. */
RawResponder::Respond replyWith(std::string reply)
{
    // The request head and the stopping flag go unused: every connection gets the whole reply from
    // sendAll, and returning ends the exchange.
    return [reply = std::move(reply)](int socket, const std::string&, const std::atomic<bool>&) {
        RawResponder::sendAll(socket, reply);
    };
}

std::string okWithHeaders(const std::string& headerLines)
{
    // Each line in headerLines must end in "\r\n". The body "ok" matches Content-Length 2, and
    // Connection: close keeps the client from waiting on or reusing the socket. For example,
    // okWithHeaders("") gives a reply with only those two headers.
    return "HTTP/1.1 200 OK\r\n" + headerLines + "Content-Length: 2\r\nConnection: close\r\n\r\nok";
}

/** The "Cookie" header a request head carries, or "" without one. */
std::string cookieHeaderOf(const std::string& head)
{
    // Searching with the leading "\r\n" matches the name only at a line start, so neither the
    // request line nor a header such as "X-Cookie:" is taken for it. The match is case-sensitive.
    const size_t start = head.find("\r\nCookie: ");
    if (start == std::string::npos)
        return "";
    // 10 is the length of "\r\nCookie: ", so value points at the first byte of the header's value.
    const size_t value = start + 10;
    // If no "\r\n" follows, find gives npos, and npos - value is so large that substr takes the
    // rest of the head.
    return head.substr(value, head.find("\r\n", value) - value);
}

// One line of the cookie file, cut down to its domain and name. The defaulted == lets whole
// vectors be compared in EXPECT_EQ, and << prints "domain:name" when a comparison fails.
struct StoredCookie
{
    std::string domain;
    std::string name;
    friend bool operator==(const StoredCookie&, const StoredCookie&) = default;
    friend std::ostream& operator<<(std::ostream& out, const StoredCookie& cookie)
    {
        return out << cookie.domain << ":" << cookie.name;
    }
};

// Adds a way to read the cookie store to the real-fetch fixture. It relies on the base fixture's
// m_folder holding the cookies.txt that curlHttp saves to.
class CookieCheckTest : public RealFetchTest
{
protected:
    /** The lasting cookies of the store, as its file keeps them. */
    std::vector<StoredCookie> storedCookies()
    {
        // The store is written out first, so the file read below holds the cookies as they are at
        // this moment.
        curlHttp().saveCookies();
        std::vector<StoredCookie> cookies;
        std::ifstream in(m_folder.path() / "cookies.txt");
        // In the cookie-file format, an HttpOnly cookie's line starts with "#HttpOnly_" (10
        // bytes). Stripping that prefix turns it into an ordinary line; left as is, it would be
        // skipped as a comment.
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("#HttpOnly_"))
                line.erase(0, 10);
            else if (line.empty() || line[0] == '#')
                continue;
            // A cookie line has seven tab-separated fields: domain, subdomain flag, path, secure
            // flag, expiry, name and value. Only lines with exactly seven are kept, taking field 0
            // as the domain and field 5 as the name.
            std::vector<std::string> fields;
            std::istringstream stream(line);
            for (std::string field; std::getline(stream, field, '\t');)
                fields.push_back(field);
            if (fields.size() == 7)
                cookies.push_back({fields[0], fields[5]});
        }
        return cookies;
    }
};

TEST_F(CookieCheckTest, APagesLinkOrACallersLineCannotNameAnotherHostForTheRequestOrItsCookies)
{
    struct Case
    {
        const char* what;
        std::string pathAfterPort;
        std::string extraHeaders;
        FetchFailure failure;
        size_t requests;
    };
    // The CR LF in the first path is expected to leave the request going out once with no extra
    // header line from it. The second case's own Host line is expected to stop the fetch before
    // anything is sent.
    const Case cases[] = {
        {"a link with a line break", "/next?p=2\r\nHost: www.victim.example\r\nX-A: 1", "",
         FetchFailure::None, 1},
        {"a caller's Host line", "/next?p=2", "Host: www.victim.example\r\n", FetchFailure::RefusedAddress,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawResponder server(replyWith(
            okWithHeaders(std::string("Set-Cookie: id=1; Domain=victim.example") + kLasting + "\r\n")));
        const std::string host = server.address("").substr(7); // after "http://"

        const FetchResult result =
            fetchResult(server.address(c.pathAfterPort), FetchOptions{.extraHeaders = Text(c.extraHeaders)});

        EXPECT_EQ(result.outcome.failure, c.failure) << failureName(result.outcome.failure);
        const std::vector<std::string> heads = server.requestHeads();
        // An ASSERT, because the loop below checks only the heads that actually arrived.
        ASSERT_EQ(heads.size(), c.requests);
        for (const std::string& head : heads) {
            // Each head must be free of any Host line naming the victim, and must carry exactly
            // one Host line, the responder's own.
            EXPECT_EQ(head.find("\r\nHost: www.victim"), std::string::npos) << head;
            EXPECT_NE(head.find("\r\nHost: " + host + "\r\n"), std::string::npos) << head;
        }
        EXPECT_EQ(storedCookies(), std::vector<StoredCookie>{});
    }
}

struct CookieCase
{
    const char* name;
    std::string setCookieLines; // header lines of the reply
    bool viaProxy;              // asked for as shop.example.co.uk through the responder as a proxy
    std::string path;           // of both requests
    // The cookies the store's file should hold after both fetches, in file order.
    std::vector<StoredCookie> stored;
    std::string sentBack; // the Cookie header of the next request to the same place
};

/** Names the case in test listings rather than dumping its bytes. */
void PrintTo(const CookieCase& c, std::ostream* out)
{
    *out << c.name;
}

class CookieCaseTest : public CookieCheckTest, public ::testing::WithParamInterface<CookieCase>
{};

// The first fetch takes in the Set-Cookie lines. The second fetch shows what the stack sends back
// for them, and the responder records its head.
TEST_P(CookieCaseTest, StoresAndSendsOnlyWhatTheCookieEngineAllowsForTheHostThatAnswered)
{
    const CookieCase& row = GetParam();
    RawResponder server(replyWith(okWithHeaders(row.setCookieLines)));
    // Through the proxy, the address names shop.example.co.uk, so the responder can answer as a
    // host under a public suffix. The proxy is asked for that name, and no name lookup on this
    // machine is needed.
    const std::string address =
        row.viaProxy ? "http://shop.example.co.uk" + row.path : server.address(row.path);
    const FetchOptions options{.proxy = row.viaProxy ? Text(server.address("").substr(7)) : Text()};

    ASSERT_EQ(fetch(address, options), Bytes("ok"));
    ASSERT_EQ(fetch(address, options), Bytes("ok"));

    EXPECT_EQ(storedCookies(), row.stored);
    // Two fetches must reach the responder before index 1 is read.
    ASSERT_EQ(server.requestHeads().size(), 2U);
    EXPECT_EQ(cookieHeaderOf(server.requestHeads()[1]), row.sentBack);
}

INSTANTIATE_TEST_SUITE_P(
    HostileServers, CookieCaseTest,
    ::testing::Values(
        CookieCase{"HostOnly",
                   std::string("Set-Cookie: mine=1") + kLasting + "\r\n",
                   false,
                   "/",
                   {{"127.0.0.1", "mine"}},
                   "mine=1"},
        CookieCase{"TopLevelDomain",
                   std::string("Set-Cookie: tld=1; Domain=.com") + kLasting + "\r\n",
                   false,
                   "/",
                   {},
                   ""},
        CookieCase{"LocalhostFromAnAddress",
                   std::string("Set-Cookie: lh=1; Domain=localhost") + kLasting + "\r\n",
                   false,
                   "/",
                   {},
                   ""},
        CookieCase{"AnotherHost",
                   std::string("Set-Cookie: other=1; Domain=example.org") + kLasting + "\r\n",
                   false,
                   "/",
                   {},
                   ""},
        CookieCase{"PublicSuffix",
                   std::string("Set-Cookie: psl=1; Domain=co.uk") + kLasting + "\r\nSet-Cookie: own=1; " +
                       "Domain=example.co.uk" + kLasting + "\r\n",
                   true,
                   "/",
                   {{".example.co.uk", "own"}},
                   "own=1"},
        CookieCase{"NameNotAtTheLineStart", "X-Set-Cookie: x=1\r\nSet-Cookiex: y=1\r\n", false, "/", {}, ""},
        CookieCase{"NoPathBelowTheRoot",
                   std::string("set-cookie: deep=1") + kLasting + "\r\n",
                   false,
                   "/shop/list",
                   {{"127.0.0.1", "deep"}},
                   "deep=1"}),
    [](const ::testing::TestParamInfo<CookieCase>& info) { return std::string(info.param.name); });

TEST_F(CookieCheckTest, ACookieThatARedirectTargetSetsIsStoredForThatTargetAlone)
{
    HttpTestServer target;
    std::vector<std::string> sentToTarget;
    // get_header_value gives "" when the request has no Cookie header. The first visit therefore
    // records "".
    target.routes().Get("/land", [&](const httplib::Request& request, httplib::Response& response) {
        sentToTarget.push_back(request.get_header_value("Cookie"));
        response.set_header("Set-Cookie", std::string("landed=1") + kLasting);
        response.set_content("landed", "text/html");
    });
    target.start();
    RawResponder origin(replyWith("HTTP/1.1 302 Found\r\nLocation: " + target.address("/land", "localhost") +
                                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));

    // The second fetch goes through the redirect again, so the target receives the cookie it set
    // the first time.
    ASSERT_EQ(fetch(origin.address("/go")), Bytes("landed"));
    ASSERT_EQ(fetch(origin.address("/go")), Bytes("landed"));

    EXPECT_EQ(storedCookies(), (std::vector<StoredCookie>{{"localhost", "landed"}}));
    EXPECT_EQ(sentToTarget, (std::vector<std::string>{"", "landed=1"}));
    ASSERT_EQ(origin.requestHeads().size(), 2U);
    // The origin's second request carries no Cookie header, although the redirect through it led
    // to the cookie.
    EXPECT_EQ(cookieHeaderOf(origin.requestHeads()[1]), "");
}

// Addresses whose host part is not a host name: nothing goes out, wherever they would have led.

struct RefusedAddress
{
    const char* name;
    // Addresses without PORT (NoHost, PortZero, PortPastTheLast) are used unchanged.
    const char* address; // PORT stands for the port of a server that must not be asked
};

/** Names the case in test listings rather than dumping its bytes. */
void PrintTo(const RefusedAddress& c, std::ostream* out)
{
    *out << c.name;
}

class RefusedAddressTest : public RealFetchTest, public ::testing::WithParamInterface<RefusedAddress>
{};

TEST_P(RefusedAddressTest, SendsNothingAndFailsAsARefusedAddress)
{
    RawResponder server(replyWith(okWithHeaders("")));
    std::string address = GetParam().address;
    // Only the first PORT is replaced, and each case has at most one. For example, "PORTx" with
    // port 40123 becomes "40123x".
    const size_t port = address.find("PORT");
    if (port != std::string::npos)
        address.replace(port, 4, server.address("").substr(17)); // "http://127.0.0.1:" is 17 bytes

    const FetchResult result = fetchResult(address);

    EXPECT_EQ(result.outcome.failure, FetchFailure::RefusedAddress) << failureName(result.outcome.failure);
    EXPECT_EQ(result.body, Bytes());
    // No request head at all: the refusal happens before any connection sends anything.
    EXPECT_TRUE(server.requestHeads().empty());
}

// The cases cover user info before the host, a space and a control byte in the host, a missing
// host, and ports outside 1 to 65535 or containing a letter.
INSTANTIATE_TEST_SUITE_P(
    HostileAddresses, RefusedAddressTest,
    ::testing::Values(RefusedAddress{"UserNameThatLooksLikeAHost", "http://localhost@127.0.0.1:PORT/search"},
                      RefusedAddress{"UserNameAndPassword", "http://user:pw@127.0.0.1:PORT/"},
                      RefusedAddress{"SpaceBeforeThePort", "http://127.0.0.1 :PORT/"},
                      RefusedAddress{"ControlCharacterInTheHost", "http://127.0.0.1\x01:PORT/"},
                      RefusedAddress{"NoHost", "http:///search"},
                      RefusedAddress{"PortWithoutHost", "http://:PORT/"},
                      RefusedAddress{"PortZero", "http://127.0.0.1:0/"},
                      RefusedAddress{"PortPastTheLast", "http://127.0.0.1:65536/"},
                      RefusedAddress{"PortWithALetter", "http://127.0.0.1:PORTx/"}),
    [](const ::testing::TestParamInfo<RefusedAddress>& info) { return std::string(info.param.name); });

// Connections: a run's pages share one, and a server that closes every one is followed all the same.

TEST_F(RealFetchTest, PagesInARowShareOneKeptAliveConnection)
{
    HttpTestServer server;
    // However long a busy machine takes between two pages, the server does not end the connection first.
    server.routes().set_keep_alive_timeout(kPatience.count());
    // Each connection the client opens has its own source port. One port across twenty pages
    // therefore means one connection.
    std::set<int> clientPorts;
    // Handlers may run on the server's worker threads, so inserts into the set are serialised.
    std::mutex lock;
    server.routes().Get("/page", [&](const httplib::Request& request, httplib::Response& response) {
        const std::scoped_lock guard(lock);
        clientPorts.insert(request.remote_port);
        response.set_content(std::string(150 * 1024, 'p'), "text/html");
    });
    server.start();
    {
        // Gone before the server stops, so that the server does not wait out the connection it keeps.
        SearchStack stack(SearchStackSettings{.cookieFile = m_folder.path() / "pages-cookies.txt"});
        // Each page must arrive whole, at 150 KiB, so that reusing the connection is not bought
        // with cut-off bodies.
        for (int page = 1; page <= 20; ++page)
            ASSERT_EQ(stack.fetchPage(Text(server.address("/page?s=" + std::to_string(page)))).body.size(),
                      150 * 1024);
    }

    EXPECT_EQ(clientPorts.size(), 1U);
}

TEST_F(RealFetchTest, AServerThatClosesEveryConnectionIsAskedAfreshEachTime)
{
    // The responder closes after each reply, so every fetch must open a new connection instead of
    // failing on the closed one.
    RawResponder server(replyWith(okWithHeaders("")));

    for (int page = 1; page <= 5; ++page)
        ASSERT_EQ(fetch(server.address("/page")), Bytes("ok")) << "page " << page;

    EXPECT_EQ(server.requestHeads().size(), 5U);
}

// Transfer encodings: the cap counts decoded bytes, and a body far past it is refused in time linear in
// what was decoded, not after the whole time-out.

std::string gzipOfZeros(size_t count)
{
    // Depends on the shell's head and gzip commands. gzip -1 compresses fastest, and zeros shrink
    // to a small fraction of count.
    const std::string command = "head -c " + std::to_string(count) + " /dev/zero | gzip -1 -c";
    std::string compressed;
    // A failed popen gives an empty string, which the test's ASSERT_FALSE turns into a failure.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return compressed;
    char buffer[65536];
    // Reads until fread returns 0, at end of stream or on an error.
    for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        compressed.append(buffer, read);
    ::pclose(pipe);
    return compressed;
}

struct EncodedCase
{
    const char* name;
    size_t decodedSize;
    FetchFailure failure;
};

/** Names the case in test listings rather than dumping its bytes. */
void PrintTo(const EncodedCase& c, std::ostream* out)
{
    *out << c.name;
}

class EncodedBodyTest : public RealFetchTest, public ::testing::WithParamInterface<EncodedCase>
{};

TEST_P(EncodedBodyTest, DecodesWithinTheCapAndRefusesPastIt)
{
    const EncodedCase& row = GetParam();
    const std::string compressed = gzipOfZeros(row.decodedSize);
    ASSERT_FALSE(compressed.empty());
    // The body is sent with Transfer-Encoding gzip and without a length, so it ends only when the
    // responder closes the connection.
    RawResponder server(
        replyWith("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nConnection: close\r\n\r\n" + compressed));
    const auto started = Clock::now();

    // Decoding to the cap takes seconds, ten and more on a busy machine; a fetch that decoded on past it
    // would run into its time-out.
    constexpr int32_t kTimeOutSeconds = 120;
    const FetchResult result =
        fetchResult(server.address("/"), FetchOptions{.timeoutSeconds = kTimeOutSeconds});

    // Finishing in under half the time-out shows the result came from decoding or the cap, not
    // from the time-out.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(kTimeOutSeconds) / 2);
    EXPECT_EQ(result.outcome.failure, row.failure) << failureName(result.outcome.failure);
    if (row.failure == FetchFailure::None) {
        ASSERT_EQ(result.body.size(), static_cast<int64_t>(row.decodedSize));
        // find_first_not_of('\0') giving npos means every decoded byte is zero, so the body was
        // decoded rather than passed on compressed.
        EXPECT_EQ(result.body.bytes().find_first_not_of('\0'), std::string_view::npos);
    } else {
        EXPECT_EQ(result.body, Bytes());
    }
}

// 1 << 20 is 1 MiB, expected to decode in full. 300 << 20 is 300 MiB, expected to be refused as
// TooLarge.
INSTANTIATE_TEST_SUITE_P(
    HostileServers, EncodedBodyTest,
    ::testing::Values(EncodedCase{"GzipOfAMegabyte", size_t{1} << 20, FetchFailure::None},
                      EncodedCase{"GzipPastTheCap", size_t{300} << 20, FetchFailure::TooLarge}),
    [](const ::testing::TestParamInfo<EncodedCase>& info) { return std::string(info.param.name); });

// https: the certificate is checked against the authorities the stack trusts, and http redirects there.

class SecureFetchTest : public ::testing::Test
{
protected:
    static std::unique_ptr<httplib::Server> tlsServer(const std::filesystem::path& certificate,
                                                      const std::filesystem::path& key)
    {
        // httplib's TLS server, handed back as its base class so that HttpTestServer can drive it
        // like a plain one.
        return std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str());
    }

    TestCertificates m_certificates;
    TemporaryFolder m_folder;
    // Members are built in declaration order, so m_certificates and m_folder exist before this
    // initializer uses them.
    SearchStack m_stack{SearchStackSettings{.cookieFile = m_folder.path() / "cookies.txt",
                                            .certificateAuthorities = m_certificates.authority()}};
};

TEST_F(SecureFetchTest, FetchesFromAServerTheAuthorityVouchesForAndFollowsARedirectThere)
{
    HttpTestServer secure(tlsServer(m_certificates.serverCertificate(), m_certificates.serverKey()), "https");
    secure.routes().Get("/page", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secure page", "text/html");
    });
    secure.start();
    HttpTestServer plain;
    plain.routes().Get("/moved", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(secure.address("/page", "localhost"));
    });
    plain.start();

    // The https page is fetched directly and through a plain-http redirect. Both must yield the
    // same body with no failure.
    for (const std::string& address : {secure.address("/page"), plain.address("/moved")}) {
        const FetchResult result = FetchPage(m_stack.http(), Text(address));
        EXPECT_EQ(result.outcome.failure, FetchFailure::None)
            << address << ": " << failureName(result.outcome.failure);
        EXPECT_EQ(result.body, Bytes("secure page")) << address;
    }
}

TEST_F(SecureFetchTest, AnHttpsPageMovingToPlainHttpIsRefusedAndTheKeywordNeverGoesOutInClear)
{
    HttpTestServer plain;
    // Atomic, because the handler runs on the server's thread while the test thread reads the
    // count.
    std::atomic<int> plainAnswered = 0;
    plain.routes().Get("/page", [&](const httplib::Request&, httplib::Response& response) {
        ++plainAnswered;
        response.set_header("Set-Cookie", "clear=1; Path=/");
        response.set_content("page in clear", "text/html");
    });
    plain.start();
    HttpTestServer secure(tlsServer(m_certificates.serverCertificate(), m_certificates.serverKey()), "https");
    secure.routes().Get("/page", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secure page", "text/html");
    });
    secure.routes().Get("/to-plain", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(plain.address("/page"));
    });
    secure.routes().Get("/to-secure", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(secure.address("/page", "localhost"));
    });
    secure.start();
    struct Case
    {
        std::string path;
        FetchFailure failure;
        Bytes body;
    };
    // The query stands for a search keyword. Only the move that stays on https may be followed.
    const Case cases[] = {
        {"/to-plain?q=secret", FetchFailure::InsecureRedirect, Bytes()},
        {"/to-secure?q=secret", FetchFailure::None, Bytes("secure page")},
    };

    for (const Case& c : cases) {
        const FetchResult result = FetchPage(m_stack.http(), Text(secure.address(c.path)));
        EXPECT_EQ(result.outcome.failure, c.failure) << c.path << ": " << failureName(result.outcome.failure);
        EXPECT_EQ(result.body, c.body) << c.path;
    }
    // Zero means the plain server never received the request, so the query never travelled
    // unencrypted.
    EXPECT_EQ(plainAnswered.load(), 0);
}

TEST_F(SecureFetchTest, RefusesACertificateNobodyVouchesFor)
{
    HttpTestServer stranger(tlsServer(m_certificates.strangerCertificate(), m_certificates.strangerKey()),
                            "https");
    std::atomic<int> answered = 0;
    stranger.routes().Get("/page", [&](const httplib::Request&, httplib::Response& response) {
        ++answered;
        response.set_content("should not be read", "text/html");
    });
    stranger.start();
    // Default settings, so this stack trusts the system store rather than the test authority.
    SearchStack systemStore(SearchStackSettings{});

    // Both stacks must refuse the certificate: the one trusting only the test authority, and the
    // one using the system store.
    for (SearchStack* stack : {&m_stack, &systemStore}) {
        const FetchResult result = FetchPage(stack->http(), Text(stranger.address("/page")));
        EXPECT_EQ(result.outcome.failure, FetchFailure::Tls) << failureName(result.outcome.failure);
        EXPECT_EQ(result.body, Bytes());
    }
    // The handler never ran, because the handshake failed before any request was sent.
    EXPECT_EQ(answered.load(), 0);
}

} // namespace
} // namespace torvash
