// SPDX-License-Identifier: MIT
#include "fetch/wininet/WinInetHttpLayer.h"

#include "fetch/Address.h"
#include "fetch/HandleObject.h"
#include "fetch/RequestHeaders.h"
#include "system/win32/Win32Handles.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace torvash {

namespace {

std::string stringOf(TextView text)
{
    return std::string(text.bytes());
}

/** A C string for an optional argument: null stands for "none". */
const char* orNull(const std::optional<std::string>& text)
{
    return text ? text->c_str() : nullptr;
}

std::optional<std::string> optionalString(std::optional<TextView> text)
{
    return text ? std::optional<std::string>(stringOf(*text)) : std::nullopt;
}

FetchFailure failureOf(DWORD error)
{
    switch (error) {
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
        return FetchFailure::CannotResolve;
    case ERROR_INTERNET_CANNOT_CONNECT:
    case ERROR_INTERNET_SERVER_UNREACHABLE:
    case ERROR_INTERNET_PROXY_SERVER_UNREACHABLE:
        return FetchFailure::CannotConnect;
    case ERROR_INTERNET_TIMEOUT:
    case WSAETIMEDOUT:
        return FetchFailure::TimedOut; // Wine's reads report the socket's own error
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_NO_REV:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
    case ERROR_INTERNET_SEC_INVALID_CERT:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
    case ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED:
        return FetchFailure::Tls;
    case ERROR_INTERNET_OPERATION_CANCELLED:
        return FetchFailure::Stopped;
    case ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR:
        return FetchFailure::InsecureRedirect;
    case ERROR_INTERNET_INVALID_URL:
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
        return FetchFailure::RefusedAddress;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return FetchFailure::TooLarge;
    default:
        return FetchFailure::Broken;
    }
}

/** Every limit WinINet knows, in milliseconds; the session's time-out bounds each. */
void setTimeouts(HINTERNET handle, std::chrono::seconds timeout)
{
    DWORD milliseconds = static_cast<DWORD>(std::clamp<int64_t>(timeout.count(), 1, INT32_MAX / 1000) * 1000);
    for (const DWORD option :
         {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT})
        InternetSetOptionA(handle, option, &milliseconds, sizeof milliseconds);
}

/**
 * Handle values closed by an abort while their request's thread may be on its way into WinINet with
 * them: between reading the value and WinINet taking hold of it, the thread cannot be interrupted, and
 * WinINet hands a freed value out again at once, so its late call could act on somebody else's handle.
 * An open that gets such a value back closes that new handle again and waits until the late call has
 * returned (which, finding nothing behind the value, it does at once) before it opens anew. Opens that
 * meet no such value never wait. Process-wide, as WinINet's handle table is.
 */
class AbortedValues
{
public:
    /** Never destroyed: a worker that a fetch left behind may still be in WinINet while the process
     *  ends, and must not find it gone. */
    static AbortedValues& instance()
    {
        static auto* values = new AbortedValues;
        return *values;
    }

    /** Before the value is closed, so that no open can be handed it unnoticed in between. */
    void add(HINTERNET value)
    {
        const std::scoped_lock guard(m_lock);
        m_values.push_back(value);
    }

    /** The call that held the value has returned. */
    void release(HINTERNET value)
    {
        {
            const std::scoped_lock guard(m_lock);
            const auto found = std::find(m_values.begin(), m_values.end(), value);
            if (found != m_values.end())
                m_values.erase(found);
        }
        m_released.notify_all();
    }

    /** A handle from `open` whose value no aborted call may still use; null when `open` fails. */
    template <typename Open> HINTERNET open(Open open)
    {
        for (;;) {
            UniqueInternetHandle handle(open());
            if (!handle)
                return nullptr;
            std::unique_lock guard(m_lock);
            if (!held(handle.get()))
                return handle.release();
            const HINTERNET value = handle.get();
            handle.reset();
            m_released.wait(guard, [&] { return !held(value); });
        }
    }

private:
    bool held(HINTERNET value) const
    {
        return std::find(m_values.begin(), m_values.end(), value) != m_values.end();
    }

    std::mutex m_lock;
    std::condition_variable m_released;
    std::vector<HINTERNET> m_values;
};

struct Request;

struct Session final : HandleObject
{
    Session() : HandleObject(Kind::Session) {}

    /** Runs on the thread that asks for the stop. */
    void abort();

    UniqueInternetHandle root;
    std::chrono::seconds timeout{};
    std::mutex lock;
    bool aborted = false;           // under `lock`
    std::vector<Request*> requests; // the open ones, under `lock`

    struct AbortOnStop
    {
        Session* session;
        void operator()() const { session->abort(); }
    };
    std::optional<std::stop_callback<AbortOnStop>> stopCallback;
};

struct Connection final : HandleObject
{
    Connection() : HandleObject(Kind::Connection) {}
    Session* session = nullptr;
    UniqueInternetHandle handle;
};

/** What a call on a request's handle did. */
struct CallResult
{
    bool called = false; // false: the session was stopped before it, and nothing was called
    bool succeeded = false;
    DWORD error = 0; // GetLastError() right after a failed call
};

struct Request final : HandleObject
{
    Request() : HandleObject(Kind::Request) {}

    /**
     * Runs `call` with the request's handle unless the session was stopped. The handle is the session
     * lock's while no call runs on it; during the call the stopping thread may close it (an abort),
     * and the value is given back once the call has returned.
     */
    template <typename Call> CallResult run(Call call)
    {
        HINTERNET value = nullptr;
        {
            const std::scoped_lock guard(session->lock);
            if (session->aborted || !handle)
                return {};
            inCall = true;
            value = handle.get();
        }
        CallResult result{true, call(value) != FALSE, 0};
        if (!result.succeeded)
            result.error = GetLastError();
        const std::scoped_lock guard(session->lock);
        inCall = false;
        if (closedByAbort && !valueGivenBack) {
            AbortedValues::instance().release(value);
            valueGivenBack = true;
        }
        return result;
    }

    /** Notes why the request failed, the first reason kept. */
    void fail(const CallResult& result)
    {
        if (failure != FetchFailure::None)
            return;
        failure = result.called ? failureOf(result.error) : FetchFailure::Stopped;
    }

    Session* session = nullptr;
    UniqueInternetHandle handle; // under the session's lock
    bool inCall = false;         // under the session's lock
    bool closedByAbort = false;  // under the session's lock
    bool valueGivenBack = false; // under the session's lock
    bool sent = false;
    bool secure = false; // the request went out as https
    FetchFailure failure = FetchFailure::None;
    uint64_t received = 0;
};

void Session::abort()
{
    const std::scoped_lock guard(lock);
    aborted = true;
    for (Request* request : requests) {
        if (!request->inCall || !request->handle)
            continue;
        HINTERNET value = request->handle.get();
        AbortedValues::instance().add(value);
        request->handle.reset(); // unblocks the call
        request->closedByAbort = true;
    }
}

/** A header's value as text, or nothing when the response has none. */
std::optional<std::string> headerValue(Request& request, DWORD query)
{
    std::array<char, 64> buffer{};
    DWORD length = buffer.size();
    const CallResult result = request.run(
        [&](HINTERNET handle) { return HttpQueryInfoA(handle, query, buffer.data(), &length, nullptr); });
    if (!result.succeeded || length >= buffer.size())
        return std::nullopt;
    return std::string(buffer.data(), length);
}

/** Whether fewer body bytes came than the response's Content-Length announced. */
bool cutShort(Request& request)
{
    const std::optional<std::string> length = headerValue(request, HTTP_QUERY_CONTENT_LENGTH);
    uint64_t announced = 0;
    if (!length ||
        std::from_chars(length->data(), length->data() + length->size(), announced).ec != std::errc())
        return false;
    return request.received < announced;
}

/**
 * The address the last request this thread closed was answered from, after any redirects. Handing a
 * cookie to InternetSetCookieA with it gives the cookie the same host and default path as WinINet gave
 * it when it stored it from the response, so the two are one cookie rather than a second one for
 * another path.
 */
thread_local std::string t_answeringAddress;

std::string answeringAddressOf(HINTERNET request)
{
    std::vector<char> url(INTERNET_MAX_URL_LENGTH + 1);
    DWORD length = static_cast<DWORD>(url.size());
    if (!InternetQueryOptionA(request, INTERNET_OPTION_URL, url.data(), &length)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return {};
        url.resize(length + 1);
        length = static_cast<DWORD>(url.size());
        if (!InternetQueryOptionA(request, INTERNET_OPTION_URL, url.data(), &length))
            return {};
    }
    return std::string(url.data(), std::min<size_t>(length, url.size()));
}

} // namespace

HttpHandle WinInetHttpLayer::openSession(TextView userAgent, std::optional<TextView> proxyList,
                                         const SessionLimits& limits)
{
    const std::string agent = stringOf(userAgent);
    const std::optional<std::string> proxy = optionalString(proxyList);
    auto session = std::make_unique<Session>();
    session->timeout = limits.timeout;
    session->root.reset(AbortedValues::instance().open([&] {
        return InternetOpenA(agent.c_str(), proxy ? INTERNET_OPEN_TYPE_PROXY : INTERNET_OPEN_TYPE_DIRECT,
                             orNull(proxy), nullptr, 0);
    }));
    if (!session->root)
        return {};
    setTimeouts(session->root.get(), limits.timeout);
    session->stopCallback.emplace(limits.stop, Session::AbortOnStop{session.get()});
    return HttpHandle(session.release());
}

HttpHandle WinInetHttpLayer::connect(HttpHandle session, TextView host, int32_t port,
                                     std::optional<TextView> userName, std::optional<TextView> password)
{
    auto* owner = objectOf<Session>(session, HandleObject::Kind::Session);
    if (owner == nullptr || port < 0 || port > 65535)
        return {};
    const std::string hostName = stringOf(host);
    const std::optional<std::string> user = optionalString(userName);
    const std::optional<std::string> secret = optionalString(password);
    auto connection = std::make_unique<Connection>();
    connection->session = owner;
    connection->handle.reset(AbortedValues::instance().open([&] {
        return InternetConnectA(owner->root.get(), hostName.c_str(), static_cast<INTERNET_PORT>(port),
                                orNull(user), orNull(secret), INTERNET_SERVICE_HTTP, 0, 0);
    }));
    if (!connection->handle)
        return {};
    return HttpHandle(connection.release());
}

HttpHandle WinInetHttpLayer::openRequest(HttpHandle connection, std::optional<TextView> verb, TextView path,
                                         TextView version, RequestMode mode)
{
    auto* owner = objectOf<Connection>(connection, HandleObject::Kind::Connection);
    if (owner == nullptr)
        return {};
    const std::optional<std::string> method = optionalString(verb);
    const std::string target = requestTarget(path);
    const std::string protocol = stringOf(version);
    DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE;
    if (mode.reload)
        flags |= INTERNET_FLAG_RELOAD;
    if (mode.secure)
        flags |= INTERNET_FLAG_SECURE;
    auto request = std::make_unique<Request>();
    request->session = owner->session;
    request->secure = mode.secure;
    request->handle.reset(AbortedValues::instance().open([&] {
        return HttpOpenRequestA(owner->handle.get(), orNull(method), target.c_str(), protocol.c_str(),
                                nullptr, nullptr, flags, 0);
    }));
    if (!request->handle)
        return {};
    // Wine takes the limits from the request alone; Windows also from the root handle it inherits them
    // from.
    setTimeouts(request->handle.get(), owner->session->timeout);
    const std::scoped_lock guard(owner->session->lock);
    owner->session->requests.push_back(request.get());
    return HttpHandle(request.release());
}

void WinInetHttpLayer::sendRequest(HttpHandle request, TextView headerLines, std::optional<TextView> body)
{
    auto* transfer = objectOf<Request>(request, HandleObject::Kind::Request);
    if (transfer == nullptr)
        return;
    if (!areSendableHeaderLines(headerLines.bytes())) {
        transfer->failure = FetchFailure::RefusedAddress;
        return;
    }
    const std::string headers = stringOf(headerLines);
    std::string content = body ? stringOf(*body) : std::string();
    const CallResult result = transfer->run([&](HINTERNET handle) {
        return HttpSendRequestA(handle, headers.empty() ? nullptr : headers.c_str(),
                                static_cast<DWORD>(headers.size()), body ? content.data() : nullptr,
                                static_cast<DWORD>(content.size()));
    });
    if (!result.succeeded) {
        transfer->fail(result);
        return;
    }
    transfer->sent = true;
    // WinINet refuses an https page's move to plain http unless told to ignore it, which Torvash never
    // does; should a WinINet follow one all the same, the page it brought is not taken.
    if (transfer->secure) {
        const CallResult answered = transfer->run([&](HINTERNET handle) {
            const std::string address = answeringAddressOf(handle);
            return address.empty() || address.starts_with("https://") ? TRUE : FALSE;
        });
        if (answered.called && !answered.succeeded)
            transfer->failure = FetchFailure::InsecureRedirect;
    }
}

void WinInetHttpLayer::queryRawHeaders(HttpHandle request, std::span<char> buffer)
{
    auto* transfer = objectOf<Request>(request, HandleObject::Kind::Request);
    // The headers of a page an insecure redirect brought are not handed on, nor the cookies in them.
    if (transfer == nullptr || !transfer->sent || transfer->failure == FetchFailure::InsecureRedirect ||
        buffer.empty())
        return;
    // Into a buffer of our own: the caller's is left as it is when the block does not fit.
    std::vector<char> block(buffer.size());
    DWORD length = static_cast<DWORD>(block.size());
    const CallResult result = transfer->run([&](HINTERNET handle) {
        return HttpQueryInfoA(handle, HTTP_QUERY_RAW_HEADERS_CRLF, block.data(), &length, nullptr);
    });
    if (!result.succeeded || length + 1 > buffer.size())
        return;
    std::copy_n(block.begin(), length, buffer.begin());
    buffer[length] = '\0';
}

int32_t WinInetHttpLayer::readBody(HttpHandle request, std::span<char> buffer)
{
    auto* transfer = objectOf<Request>(request, HandleObject::Kind::Request);
    if (transfer == nullptr || !transfer->sent || transfer->failure != FetchFailure::None || buffer.empty())
        return 0;
    DWORD count = 0;
    const auto size = static_cast<DWORD>(std::min<size_t>(buffer.size(), INT32_MAX));
    const CallResult result = transfer->run(
        [&](HINTERNET handle) { return InternetReadFile(handle, buffer.data(), size, &count); });
    if (!result.succeeded) {
        transfer->fail(result);
        return 0;
    }
    count = std::min(count, size);
    transfer->received += count;
    return static_cast<int32_t>(count);
}

TransferOutcome WinInetHttpLayer::queryOutcome(HttpHandle request)
{
    auto* transfer = objectOf<Request>(request, HandleObject::Kind::Request);
    if (transfer == nullptr)
        return {FetchFailure::Broken, 0};
    int32_t status = 0;
    if (transfer->sent) {
        DWORD code = 0;
        DWORD length = sizeof code;
        const CallResult result = transfer->run([&](HINTERNET handle) {
            return HttpQueryInfoA(handle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &length,
                                  nullptr);
        });
        if (result.succeeded)
            status = static_cast<int32_t>(code);
    }
    {
        const std::scoped_lock guard(transfer->session->lock);
        if (transfer->session->aborted)
            return {FetchFailure::Stopped, status};
    }
    if (transfer->failure != FetchFailure::None)
        return {transfer->failure, status};
    if (status == 0 || cutShort(*transfer))
        return {FetchFailure::Broken, status};
    return {FetchFailure::None, status};
}

void WinInetHttpLayer::closeHandle(HttpHandle handle)
{
    auto* object = static_cast<HandleObject*>(handle.object());
    if (object == nullptr)
        return;
    switch (object->kind) {
    case HandleObject::Kind::Session: {
        auto* session = static_cast<Session*>(object);
        // First, outside the lock: this waits for a stop under way on another thread, which takes it.
        session->stopCallback.reset();
        break;
    }
    case HandleObject::Kind::Connection:
        break;
    case HandleObject::Kind::Request: {
        auto* request = static_cast<Request*>(object);
        const std::scoped_lock guard(request->session->lock);
        std::erase(request->session->requests, request);
        t_answeringAddress = request->handle ? answeringAddressOf(request->handle.get()) : std::string();
        request->handle.reset();
        break;
    }
    }
    delete object;
}

void WinInetHttpLayer::setCookie(TextView address, std::optional<TextView> name, TextView data)
{
    const std::string site = t_answeringAddress.empty() ? stringOf(address) : t_answeringAddress;
    const std::optional<std::string> cookieName = optionalString(name);
    const std::string cookieData = stringOf(data);
    InternetSetCookieA(site.c_str(), orNull(cookieName), cookieData.c_str());
}

} // namespace torvash
