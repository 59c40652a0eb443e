// SPDX-License-Identifier: MIT
#include "fetch/curl/CurlTransfer.h"

#include "fetch/Address.h"
#include "fetch/RequestHeaders.h"
#include "fetch/curl/BodyQueue.h"
#include "fetch/curl/CurlCookieStore.h"
#include "fetch/curl/CurlFailure.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <sstream>
#include <stop_token>
#include <vector>

namespace torvash {

struct CurlMulti
{
    CURLM* handle;
};

void CurlMultiRelease::operator()(CurlMulti* multi) const
{
    curl_multi_cleanup(multi->handle);
    delete multi;
}

CurlMultiHandle makeCurlMulti()
{
    CURLM* handle = curl_multi_init();
    if (handle == nullptr)
        return nullptr;
    return CurlMultiHandle(new CurlMulti{handle});
}

namespace {

constexpr long kMaxRedirects = 10;
constexpr size_t kHeaderBlockCeiling = 64 * 1024; // no caller's buffer comes near; beyond it, none is kept
constexpr long kReceiveBufferSize = 64 * 1024;    // fewer receives than the default, still from the heap
constexpr int kPollMilliseconds = 1000;           // libcurl's own timers and a stop's wake-up cut it short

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

} // namespace

/**
 * The easy handle, its options and callbacks, and the loop that drives it. Body bytes wait in the
 * queue until read; only a plain HTTP/1 transfer may pause for the reader (see BodyQueue), and what
 * libcurl holds back meanwhile is one receive at most.
 */
class CurlTransfer::State
{
public:
    State(const TransferConnection& connection, std::string verb, std::string path, RequestMode mode)
        : m_connection(connection)
        , m_multi(connection.session->multi->handle)
        , m_verb(std::move(verb))
        , m_path(std::move(path))
        , m_mode(mode)
        , m_easy(curl_easy_init(), &curl_easy_cleanup)
    {}

    ~State()
    {
        m_stopCallback.reset();
        if (m_added)
            curl_multi_remove_handle(m_multi, m_easy.get());
    }

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    [[nodiscard]] bool usable() const { return m_easy != nullptr; }

    void send(const TransferSetting& setting, std::string_view headerLines,
              std::optional<std::string_view> body)
    {
        m_cookies = &setting.cookies;
        if (!areSendableHeaderLines(headerLines)) {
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
        if (m_body.takeResume())
            curl_easy_pause(m_easy.get(), CURLPAUSE_CONT); // hands over what it held back, at once
        if (!m_body.hasUnread())
            runUntil([this] { return m_body.hasUnread(); });
        return static_cast<int32_t>(m_body.read(buffer));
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
        State* state;
        void operator()() const
        {
            state->m_stopped = true;
            curl_multi_wakeup(state->m_multi);
        }
    };

    bool configure(const TransferSetting& setting, std::string_view headerLines,
                   std::optional<std::string_view> body)
    {
        CURL* easy = m_easy.get();
        const TransferSession& session = *m_connection.session;
        const std::string url = (m_mode.secure ? "https://" : "http://") + m_connection.host + ":" +
                                std::to_string(m_connection.port) + requestTarget(m_path.c_str());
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
        ok = ok &&
             setOption(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(session.limits.timeout.count() * 1000));
        ok = ok && setOption(easy, CURLOPT_USERAGENT, session.userAgent.c_str());
        ok = ok && setOption(easy, CURLOPT_PROXY, session.proxy.c_str()); // "" also ignores proxy variables
        ok = ok && setOption(easy, CURLOPT_FOLLOWLOCATION, 1L);
        ok = ok && setOption(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
        ok = ok && setOption(easy, CURLOPT_HTTPHEADER, m_headers.get());
        ok = ok && setOption(easy, CURLOPT_HEADERFUNCTION, &State::onHeaderLine);
        ok = ok && setOption(easy, CURLOPT_HEADERDATA, this);
        ok = ok && setOption(easy, CURLOPT_WRITEFUNCTION, &State::onBody);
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
            m_requestBody = std::string(body.value_or(""));
            ok = ok && setOption(easy, CURLOPT_POST, 1L);
            ok = ok &&
                 setOption(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_requestBody.size()));
            ok = ok && setOption(easy, CURLOPT_POSTFIELDS, m_requestBody.c_str());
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
            if (m_body.refused()) {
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
                    finish(failureOf(TransferEnd{.code = message->data.result,
                                                 .bodyRefused = m_body.refused(),
                                                 .stopped = m_stopped,
                                                 .secure = m_mode.secure}));
            if (ready() || m_done)
                return;
            // A poll that fails fails again at once: looping on it would spin until the time-out.
            if (curl_multi_poll(m_multi, nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK) {
                finish(FetchFailure::Broken);
                return;
            }
        }
    }

    static size_t onHeaderLine(char* data, size_t size, size_t count, void* user)
    {
        auto* state = static_cast<State*>(user);
        std::string_view line(data, size * count);
        if (state->m_stopped)
            return 0;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.empty()) {
            state->endHeaderBlock();
            return size * count;
        }
        if (startsWithIgnoringCase(line, "set-cookie:"))
            state->m_cookies->markChanged(); // the file is written again when the session closes
        if (namesDecodedTransfer(line))
            state->m_blockDecoded = true;
        if (!state->m_blockTooLarge)
            state->m_block.append(line).append("\r\n");
        if (state->m_block.size() > kHeaderBlockCeiling) {
            state->m_blockTooLarge = true;
            state->m_block.clear();
        }
        return size * count;
    }

    /** An empty line ended a header block: the final response's, unless one is still to come. */
    void endHeaderBlock()
    {
        long status = 0;
        curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &status);
        const bool interim = status / 100 == 1;
        const bool followed =
            (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
            lowered(m_block).find("\r\nlocation:") != std::string::npos;
        if (!interim && !followed) {
            // A block past the ceiling is not kept, so it is not delivered, as one too big for the
            // caller's buffer would not be; the body still follows.
            m_finalHeadersKept = !m_blockTooLarge;
            m_finalHeaders = m_finalHeadersKept ? m_block + "\r\n" : std::string();
            m_headersComplete = true;
            long version = 0;
            curl_easy_getinfo(m_easy.get(), CURLINFO_HTTP_VERSION, &version);
            m_body.allowPausing(!m_blockDecoded &&
                                (version == CURL_HTTP_VERSION_1_0 || version == CURL_HTTP_VERSION_1_1));
        }
        m_block.clear();
        m_blockTooLarge = false;
        m_blockDecoded = false;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user)
    {
        auto* state = static_cast<State*>(user);
        const size_t length = size * count;
        if (state->m_stopped)
            return 0;                    // ends the transfer
        state->m_headersComplete = true; // a body comes only after the final headers
        switch (state->m_body.deliver(std::string_view(data, length))) {
        case BodyQueue::Delivery::Kept:
            return length;
        case BodyQueue::Delivery::Pause:
            return CURL_WRITEFUNC_PAUSE; // libcurl hands these over again
        case BodyQueue::Delivery::Refused:
            return 0;
        }
        return 0;
    }

    const TransferConnection& m_connection;
    CURLM* m_multi;
    CurlCookieStore* m_cookies = nullptr;
    std::string m_verb;
    std::string m_path;
    RequestMode m_mode;
    std::string m_requestBody;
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
    BodyQueue m_body;
};

CurlTransfer::CurlTransfer(const TransferConnection& connection, std::string verb, std::string path,
                           RequestMode mode)
    : m_state(std::make_unique<State>(connection, std::move(verb), std::move(path), mode))
{}

CurlTransfer::~CurlTransfer() = default;

bool CurlTransfer::usable() const
{
    return m_state->usable();
}

void CurlTransfer::send(const TransferSetting& setting, std::string_view headerLines,
                        std::optional<std::string_view> body)
{
    m_state->send(setting, headerLines, body);
}

void CurlTransfer::queryRawHeaders(std::span<char> buffer) const
{
    m_state->queryRawHeaders(buffer);
}

int32_t CurlTransfer::read(std::span<char> buffer)
{
    return m_state->read(buffer);
}

TransferOutcome CurlTransfer::outcome() const
{
    return m_state->outcome();
}

} // namespace torvash
