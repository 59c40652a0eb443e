// SPDX-License-Identifier: MIT
#include "platform/CurlHttpLayer.h"

#include "fetch/Address.h"
#include "fetch/HandleObject.h"
#include "fetch/RequestHeaders.h"
#include "fetch/RequestWorker.h"
#include "platform/CurlCookieStore.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace torvash {

namespace {

constexpr long kMaxRedirects = 10;
constexpr size_t kHeaderBlockCeiling = 64 * 1024; // no caller's buffer comes near; beyond it, none is kept
constexpr long kReceiveBufferSize = 64 * 1024;    // fewer receives than the default, still from the heap
constexpr int kPollMilliseconds = 1000;           // libcurl's own timers and a stop's wake-up cut it short
constexpr size_t kPendingBound = 256 * 1024;      // body bytes waiting to be read, for a transfer that pauses

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

/** Sets an option; a failure leaves the transfer to fail where it matters, so it is only counted. */
template <typename Value> bool setOption(CURL* easy, CURLoption option, Value value)
{
    return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view start)
{
    return text.size() >= start.size() && lowered(text.substr(0, start.size())) == start;
}

/** Whether a header line names a transfer encoding that libcurl may decode: any but chunked. */
bool namesDecodedTransfer(std::string_view line)
{
    constexpr std::string_view kName = "transfer-encoding:";
    if (!startsWithIgnoringCase(line, kName))
        return false;
    std::string_view value = line.substr(kName.size());
    value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
    value = value.substr(0, value.find_last_not_of(" \t") + 1);
    return lowered(value) != "chunked";
}

/** The header lines of a block of text, each without its line end; blank lines left out. */
std::vector<std::string> headerLinesOf(std::string_view lines)
{
    std::vector<std::string> result;
    std::istringstream stream{std::string(lines)};
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            result.push_back(std::move(line));
    }
    return result;
}

FetchFailure failureOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK: return FetchFailure::None;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return FetchFailure::CannotResolve;
    case CURLE_COULDNT_CONNECT: return FetchFailure::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT: return FetchFailure::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED: return FetchFailure::Tls;
    case CURLE_URL_MALFORMAT: return FetchFailure::RefusedAddress;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FILESIZE_EXCEEDED: return FetchFailure::TooLarge;
    default: return FetchFailure::Broken;
    }
}

} // namespace

CurlGlobal::CurlGlobal()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

CurlGlobal::~CurlGlobal()
{
    curl_global_cleanup();
}

/**
 * Multi handles that are not in use, each with the connections its last session left open. A session
 * takes one for its requests and gives it back when it closes, so the next page of a run goes out on
 * the connection the last one came in on.
 */
class CurlHttpLayer::MultiPool
{
public:
    MultiPool() = default;
    ~MultiPool()
    {
        for (CURLM* multi : m_idle)
            curl_multi_cleanup(multi);
    }
    MultiPool(const MultiPool&) = delete;
    MultiPool& operator=(const MultiPool&) = delete;

    /** A multi handle of the caller's own until it gives it back; null when none can be made. */
    CURLM* take()
    {
        {
            const std::scoped_lock guard(m_lock);
            if (!m_idle.empty()) {
                CURLM* multi = m_idle.back();
                m_idle.pop_back();
                return multi;
            }
        }
        return curl_multi_init();
    }

    void giveBack(CURLM* multi)
    {
        const std::scoped_lock guard(m_lock);
        m_idle.push_back(multi);
    }

private:
    std::mutex m_lock;
    std::vector<CURLM*> m_idle;
};

namespace {

struct Session final : HandleObject
{
    Session() : HandleObject(Kind::Session) {}
    std::string userAgent;
    std::string proxy; // "" for a direct connection
    SessionLimits limits;
    CURLM* multi = nullptr;
};

struct Connection final : HandleObject
{
    Connection() : HandleObject(Kind::Connection) {}
    const Session* session = nullptr;
    std::string host;
    int32_t port = 80;
    std::optional<std::string> userName;
    std::optional<std::string> password;
};

/** What a request needs from the layer beside its connection. */
struct RequestSetting
{
    CurlCookieStore& cookies;
    const std::filesystem::path& certificateAuthorities;
};

/**
 * One request: a transfer on its session's multi handle, driven forward on the calling thread only
 * while the caller asks for something it does not have yet. Body bytes wait in `m_pending` until read.
 * A plain HTTP/1 transfer pauses once `kPendingBound` bytes wait, so they stay few and in the cache;
 * what libcurl holds back meanwhile is one receive at most. A decoded or HTTP/2 transfer never pauses:
 * libcurl would gather all that one receive decodes to and copy it whole again on every pause, which
 * takes quadratic time. There one round may bring many megabytes, but never past the body cap.
 */
class Request final : public HandleObject
{
public:
    Request(const Connection& connection, std::string verb, std::string path, RequestMode mode)
        : HandleObject(Kind::Request)
        , m_connection(connection)
        , m_multi(connection.session->multi)
        , m_verb(std::move(verb))
        , m_path(std::move(path))
        , m_mode(mode)
        , m_easy(curl_easy_init(), &curl_easy_cleanup)
    {}

    ~Request() override
    {
        m_stopCallback.reset();
        if (m_added)
            curl_multi_remove_handle(m_multi, m_easy.get());
    }

    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    [[nodiscard]] bool usable() const { return m_easy != nullptr; }

    void send(const RequestSetting& setting, std::string_view headerLines,
              std::optional<std::string_view> body)
    {
        m_cookies = &setting.cookies;
        if (!AreSendableHeaderLines(headerLines)) {
            finish(FetchFailure::RefusedAddress);
            return;
        }
        if (!configure(setting, headerLines, body)) {
            finish(FetchFailure::Broken);
            return;
        }
        if (curl_multi_add_handle(m_multi, m_easy.get()) != CURLM_OK) {
            finish(FetchFailure::Broken);
            return;
        }
        m_added = true;
        m_stopCallback.emplace(m_connection.session->limits.stop, WakeOnStop{this});
        runUntil([this] { return m_headersComplete; });
    }

    void queryRawHeaders(std::span<char> buffer) const
    {
        if (!m_finalHeadersKept || m_finalHeaders.size() + 1 > buffer.size())
            return;
        std::copy(m_finalHeaders.begin(), m_finalHeaders.end(), buffer.begin());
        buffer[m_finalHeaders.size()] = '\0';
    }

    int32_t read(std::span<char> buffer)
    {
        if (unread() == 0 && m_paused) {
            m_paused = false;
            curl_easy_pause(m_easy.get(), CURLPAUSE_CONT); // hands over what it held back, at once
        }
        if (unread() == 0)
            runUntil([this] { return unread() > 0; });
        if (unread() == 0)
            return 0;
        const std::string_view chunk = m_pending.front().bytes();
        const size_t count = std::min(buffer.size(), chunk.size() - m_pendingFrom);
        std::copy_n(chunk.begin() + static_cast<std::ptrdiff_t>(m_pendingFrom), count, buffer.begin());
        m_pendingFrom += count;
        if (m_pendingFrom == chunk.size()) {
            // A chunk read to its end goes, unless it is the only one: that one is used again.
            if (m_pending.size() > 1)
                m_pending.pop_front();
            else
                m_pending.front().clear();
            m_pendingFrom = 0;
        }
        return static_cast<int32_t>(count);
    }

    /** Body bytes kept and not read yet, in all chunks. */
    [[nodiscard]] size_t waiting() const
    {
        size_t total = 0;
        for (const Bytes& chunk : m_pending)
            total += chunk.bytes().size();
        return total - m_pendingFrom;
    }

    /** Body bytes kept and not read yet, in the first chunk. */
    [[nodiscard]] size_t unread() const
    {
        return m_pending.empty() ? 0 : m_pending.front().bytes().size() - m_pendingFrom;
    }

    [[nodiscard]] TransferOutcome outcome() const
    {
        long status = 0;
        curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &status);
        return {m_done ? m_failure : FetchFailure::Broken, static_cast<int32_t>(status)};
    }

private:
    struct WakeOnStop
    {
        Request* request;
        void operator()() const
        {
            request->m_stopped = true;
            curl_multi_wakeup(request->m_multi);
        }
    };

    bool configure(const RequestSetting& setting, std::string_view headerLines,
                   std::optional<std::string_view> body)
    {
        CURL* easy = m_easy.get();
        const Session& session = *m_connection.session;
        const std::string url = (m_mode.secure ? "https://" : "http://") + m_connection.host + ":" +
                                std::to_string(m_connection.port) + RequestTarget(m_path.c_str());
        for (const std::string& line : headerLinesOf(headerLines))
            appendHeader(line);
        appendHeader("Expect:"); // no "100-continue" round trip before a body

        bool ok = setOption(easy, CURLOPT_ERRORBUFFER, m_error.data());
        ok = ok && setOption(easy, CURLOPT_NOSIGNAL, 1L);
        ok = ok && setOption(easy, CURLOPT_URL, url.c_str());
        ok = ok && setOption(easy, CURLOPT_PATH_AS_IS, 1L);
        ok = ok && setOption(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // An https page may move only to another https address: a plain one would carry the address,
        // its keyword and the Referer in clear.
        ok = ok && setOption(easy, CURLOPT_REDIR_PROTOCOLS_STR, m_mode.secure ? "https" : "http,https");
        ok = ok && setOption(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        ok = ok && setOption(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!setting.certificateAuthorities.empty())
            ok = ok && setOption(easy, CURLOPT_CAINFO, setting.certificateAuthorities.c_str());
        ok = ok && setOption(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
        ok = ok && setOption(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
        ok = ok && setOption(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(session.limits.timeout.count() * 1000));
        ok = ok && setOption(easy, CURLOPT_USERAGENT, session.userAgent.c_str());
        ok = ok && setOption(easy, CURLOPT_PROXY, session.proxy.c_str()); // "" also ignores proxy variables
        ok = ok && setOption(easy, CURLOPT_FOLLOWLOCATION, 1L);
        ok = ok && setOption(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
        ok = ok && setOption(easy, CURLOPT_HTTPHEADER, m_headers.get());
        ok = ok && setOption(easy, CURLOPT_HEADERFUNCTION, &Request::onHeaderLine);
        ok = ok && setOption(easy, CURLOPT_HEADERDATA, this);
        ok = ok && setOption(easy, CURLOPT_WRITEFUNCTION, &Request::onBody);
        ok = ok && setOption(easy, CURLOPT_WRITEDATA, this);
        if (m_connection.userName || m_connection.password) {
            ok = ok && setOption(easy, CURLOPT_USERNAME, m_connection.userName.value_or("").c_str());
            ok = ok && setOption(easy, CURLOPT_PASSWORD, m_connection.password.value_or("").c_str());
            ok = ok && setOption(easy, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
        }
        const std::string verb = lowered(m_verb);
        if (verb.empty() || verb == "get") {
            ok = ok && setOption(easy, CURLOPT_HTTPGET, 1L);
        } else if (verb == "post") {
            m_body = std::string(body.value_or(""));
            ok = ok && setOption(easy, CURLOPT_POST, 1L);
            ok = ok && setOption(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
            ok = ok && setOption(easy, CURLOPT_POSTFIELDS, m_body.c_str());
        } else {
            ok = ok && setOption(easy, CURLOPT_CUSTOMREQUEST, m_verb.c_str());
        }
        setting.cookies.attach(easy);
        return ok;
    }

    void appendHeader(const std::string& line)
    {
        curl_slist* list = curl_slist_append(m_headers.get(), line.c_str());
        if (list != nullptr) {
            (void)m_headers.release();
            m_headers.reset(list);
        }
    }

    void finish(FetchFailure failure)
    {
        m_done = true;
        m_failure = failure;
    }

    /** Runs the transfer until `ready` holds or the transfer ends, sleeping in the poll meanwhile. */
    template <typename Ready> void runUntil(Ready ready)
    {
        while (!ready() && !m_done) {
            if (m_stopped) {
                finish(FetchFailure::Stopped);
                return;
            }
            if (m_tooLarge) {
                // Refused while libcurl handed over what a pause held back, which does not end the
                // transfer: the bytes it still waits for may never come.
                finish(FetchFailure::TooLarge);
                return;
            }
            int running = 0;
            if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
                finish(FetchFailure::Broken);
                return;
            }
            int queued = 0;
            while (const CURLMsg* message = curl_multi_info_read(m_multi, &queued))
                if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy.get())
                    finish(failureOfEnd(message->data.result));
            if (ready() || m_done)
                return;
            curl_multi_poll(m_multi, nullptr, 0, kPollMilliseconds, nullptr);
        }
    }

    /** Why the transfer ended; an end the callbacks asked for has their reason. */
    [[nodiscard]] FetchFailure failureOfEnd(CURLcode code) const
    {
        if (code != CURLE_OK && m_tooLarge)
            return FetchFailure::TooLarge;
        if (code != CURLE_OK && m_stopped)
            return FetchFailure::Stopped;
        // The start was https, so only a redirect can have named a protocol it may not use.
        if (code == CURLE_UNSUPPORTED_PROTOCOL && m_mode.secure)
            return FetchFailure::InsecureRedirect;
        return failureOf(code);
    }

    static size_t onHeaderLine(char* data, size_t size, size_t count, void* user)
    {
        auto* request = static_cast<Request*>(user);
        std::string_view line(data, size * count);
        if (request->m_stopped)
            return 0;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.empty()) {
            request->endHeaderBlock();
            return size * count;
        }
        if (startsWithIgnoringCase(line, "set-cookie:"))
            request->m_cookies->markChanged(); // the file is written again when the session closes
        if (namesDecodedTransfer(line))
            request->m_blockDecoded = true;
        if (!request->m_blockTooLarge)
            request->m_block.append(line).append("\r\n");
        if (request->m_block.size() > kHeaderBlockCeiling) {
            request->m_blockTooLarge = true;
            request->m_block.clear();
        }
        return size * count;
    }

    /** An empty line ended a header block: the final response's, unless one is still to come. */
    void endHeaderBlock()
    {
        long status = 0;
        curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &status);
        const bool interim = status / 100 == 1;
        const bool followed = (status == 301 || status == 302 || status == 303 || status == 307 ||
                               status == 308) &&
                              lowered(m_block).find("\r\nlocation:") != std::string::npos;
        if (!interim && !followed) {
            // A block past the ceiling is not kept, so it is not delivered, as one too big for the
            // caller's buffer would not be; the body still follows.
            m_finalHeadersKept = !m_blockTooLarge;
            m_finalHeaders = m_finalHeadersKept ? m_block + "\r\n" : std::string();
            m_headersComplete = true;
            long version = 0;
            curl_easy_getinfo(m_easy.get(), CURLINFO_HTTP_VERSION, &version);
            m_mayPause =
                !m_blockDecoded && (version == CURL_HTTP_VERSION_1_0 || version == CURL_HTTP_VERSION_1_1);
        }
        m_block.clear();
        m_blockTooLarge = false;
        m_blockDecoded = false;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user)
    {
        auto* request = static_cast<Request*>(user);
        const size_t length = size * count;
        if (request->m_stopped)
            return 0; // ends the transfer
        request->m_headersComplete = true; // a body comes only after the final headers
        if (request->m_mayPause && request->waiting() >= kPendingBound) {
            request->m_paused = true;
            return CURL_WRITEFUNC_PAUSE; // libcurl keeps these bytes and hands them over again
        }
        request->m_delivered += length;
        if (request->m_delivered > static_cast<uint64_t>(kBodyCap)) {
            request->m_tooLarge = true;
            return 0;
        }
        try {
            request->keep(std::string_view(data, length));
        } catch (const std::bad_alloc&) {
            request->m_tooLarge = true;
            return 0;
        }
        return length;
    }

    /** Keeps body bytes until read: in the last chunk while it has room, else in a new one twice its
     *  size, up to 8 MiB; those of 2 MiB and more lie in large pages of their own, handed back whole
     *  once read. */
    void keep(std::string_view bytes)
    {
        constexpr size_t kFirstChunk = 64 * 1024;
        constexpr size_t kLargestChunk = 8 << 20;
        if (m_pending.empty() || m_pending.back().capacity() - m_pending.back().bytes().size() < bytes.size()) {
            const size_t last = m_pending.empty() ? kFirstChunk / 2 : m_pending.back().capacity();
            m_pending.emplace_back().reserve(std::max(bytes.size(), std::min(last * 2, kLargestChunk)));
        }
        m_pending.back().append(bytes);
    }

    const Connection& m_connection;
    CURLM* m_multi;
    CurlCookieStore* m_cookies = nullptr;
    std::string m_verb;
    std::string m_path;
    RequestMode m_mode;
    std::string m_body;
    EasyHandle m_easy;
    HeaderList m_headers{nullptr, &curl_slist_free_all};
    std::array<char, CURL_ERROR_SIZE> m_error{};
    bool m_added = false;
    bool m_done = false;
    FetchFailure m_failure = FetchFailure::None;
    std::atomic<bool> m_stopped = false;
    std::optional<std::stop_callback<WakeOnStop>> m_stopCallback;

    std::string m_block; // the header lines of the response being received
    bool m_blockTooLarge = false;
    bool m_blockDecoded = false; // it names a transfer encoding that libcurl may decode
    std::string m_finalHeaders;
    bool m_finalHeadersKept = false; // the final block is in m_finalHeaders, whole
    bool m_headersComplete = false;
    bool m_mayPause = false; // decided by the final headers
    bool m_paused = false;
    // Chunks as libcurl hands them over, each freed once read: one round of a transfer may decode many
    // megabytes, and a queue of chunks never copies them again to make room.
    std::deque<Bytes> m_pending;
    size_t m_pendingFrom = 0; // in the first chunk
    uint64_t m_delivered = 0; // decoded body bytes, the cap's measure
    bool m_tooLarge = false;
};

} // namespace

CurlHttpLayer::CurlHttpLayer(CurlHttpSettings settings)
    : m_settings(std::move(settings))
    , m_cookies(std::make_unique<CurlCookieStore>(m_settings.cookieFile))
    , m_multis(std::make_unique<MultiPool>())
{}

CurlHttpLayer::~CurlHttpLayer() = default;

std::filesystem::path CurlHttpLayer::defaultCookieFile()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && *dataHome == '/')
        return std::filesystem::path(dataHome) / "torvash" / "cookies.txt";
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0')
        return {};
    return std::filesystem::path(home) / ".local" / "share" / "torvash" / "cookies.txt";
}

HttpHandle CurlHttpLayer::openSession(TextView userAgent, std::optional<TextView> proxyList,
                                      const SessionLimits& limits)
{
    auto session = std::make_unique<Session>();
    session->userAgent = std::string(userAgent.bytes());
    if (proxyList) {
        // "http=HOST:PORT": the proxy for the requests, reached over plain HTTP.
        std::string_view list = proxyList->bytes();
        if (list.starts_with("http="))
            list.remove_prefix(5);
        session->proxy = "http://" + std::string(list.substr(0, list.find(' ')));
    }
    session->limits = limits;
    session->multi = m_multis->take();
    if (session->multi == nullptr)
        return {};
    return HttpHandle(session.release());
}

HttpHandle CurlHttpLayer::connect(HttpHandle session, TextView host, int32_t port,
                                  std::optional<TextView> userName, std::optional<TextView> password)
{
    const auto* owner = objectOf<Session>(session, HandleObject::Kind::Session);
    if (owner == nullptr)
        return {};
    auto connection = std::make_unique<Connection>();
    connection->session = owner;
    connection->host = std::string(host.bytes());
    connection->port = port;
    if (userName)
        connection->userName = std::string(userName->bytes());
    if (password)
        connection->password = std::string(password->bytes());
    return HttpHandle(connection.release());
}

HttpHandle CurlHttpLayer::openRequest(HttpHandle connection, std::optional<TextView> verb, TextView path,
                                      TextView, RequestMode mode)
{
    // libcurl keeps no cache, so `reload` asks for nothing more; the version is HTTP/1.1, or HTTP/2
    // where a TLS server offers it.
    const auto* owner = objectOf<Connection>(connection, HandleObject::Kind::Connection);
    if (owner == nullptr)
        return {};
    auto request = std::make_unique<Request>(*owner, std::string(verb.value_or("").bytes()),
                                             std::string(path.bytes()), mode);
    if (!request->usable())
        return {};
    return HttpHandle(request.release());
}

void CurlHttpLayer::sendRequest(HttpHandle request, TextView headerLines, std::optional<TextView> body)
{
    if (auto* transfer = objectOf<Request>(request, HandleObject::Kind::Request)) {
        transfer->send(RequestSetting{*m_cookies, m_settings.certificateAuthorities}, headerLines.bytes(),
                       body ? std::optional<std::string_view>(body->bytes()) : std::nullopt);
    }
}

void CurlHttpLayer::queryRawHeaders(HttpHandle request, std::span<char> buffer)
{
    if (const auto* transfer = objectOf<Request>(request, HandleObject::Kind::Request))
        transfer->queryRawHeaders(buffer);
}

int32_t CurlHttpLayer::readBody(HttpHandle request, std::span<char> buffer)
{
    auto* transfer = objectOf<Request>(request, HandleObject::Kind::Request);
    return transfer == nullptr ? 0 : transfer->read(buffer);
}

TransferOutcome CurlHttpLayer::queryOutcome(HttpHandle request)
{
    const auto* transfer = objectOf<Request>(request, HandleObject::Kind::Request);
    return transfer == nullptr ? TransferOutcome{FetchFailure::Broken, 0} : transfer->outcome();
}

void CurlHttpLayer::closeHandle(HttpHandle handle)
{
    auto* object = static_cast<HandleObject*>(handle.object());
    if (object == nullptr)
        return;
    if (object->kind == HandleObject::Kind::Session) {
        m_multis->giveBack(static_cast<Session*>(object)->multi);
        m_cookies->save(CurlCookieStore::Save::Unless);
    }
    delete object;
}

void CurlHttpLayer::setCookie(TextView, std::optional<TextView>, TextView)
{
    // libcurl's engine stored every cookie of the response while the transfer ran, redirects' included,
    // each for the host that answered and only where its domain and public-suffix checks allowed it.
    // Adding them again here would store them twice, and for the first host rather than the answering
    // one.
}

void CurlHttpLayer::saveCookies()
{
    m_cookies->save(CurlCookieStore::Save::Now);
}

} // namespace torvash
