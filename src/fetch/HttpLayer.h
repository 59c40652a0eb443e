// SPDX-License-Identifier: MIT
#pragma once

#include "fetch/FetchOutcome.h"
#include "text/Text.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>

namespace torvash {

/** A session, connection or request of the HTTP layer; the null handle stands for a failed open. */
class HttpHandle
{
public:
    HttpHandle() = default;
    explicit HttpHandle(void* object) : m_object(object) {}

    [[nodiscard]] void* object() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    friend bool operator==(HttpHandle, HttpHandle) = default;

private:
    void* m_object = nullptr;
};

inline constexpr int32_t kDefaultFetchTimeoutSeconds = 90;

/** What bounds every request of a session. */
struct SessionLimits
{
    std::chrono::seconds timeout{
        kDefaultFetchTimeoutSeconds}; // the longest a request may take, redirects included
    std::stop_token stop;             // a stop ends a request under way within 100 ms, as a failure
};

/** How a request goes out. */
struct RequestMode
{
    bool secure = false; // https, with the certificate and host name verified
    bool reload = true;  // never a cached response
};

/**
 * The operations one HTTP request is carried out with, in the order they are called. An absent
 * optional text is the null a caller passes for "none". The calls block until they are done; whether
 * they run on the asking thread or on a worker of its own is the caller's affair. Implementations are
 * safe to call from several threads at once, each thread on its own handles.
 */
class HttpLayer
{
public:
    virtual ~HttpLayer() = default;

    /** A session; with a proxy list "http=HOST:PORT" the requests go through that proxy. */
    virtual HttpHandle openSession(TextView userAgent, std::optional<TextView> proxyList,
                                   const SessionLimits& limits) = 0;
    /** `host` is a host name without port; credentials are given here and never taken from an address. */
    virtual HttpHandle connect(HttpHandle session, TextView host, int32_t port,
                               std::optional<TextView> userName, std::optional<TextView> password) = 0;
    /** An absent verb means GET. */
    virtual HttpHandle openRequest(HttpHandle connection, std::optional<TextView> verb, TextView path,
                                   TextView version, RequestMode mode) = 0;
    /** Returns once the final response's headers are in, or the request failed; failures show in what
     *  the queries and reads then deliver, and in the outcome. Header lines that areSendableHeaderLines
     *  refuses are not sent: the request fails as a refused address. An https request does not follow
     *  a redirect to plain http: it fails as an insecure redirect. */
    virtual void sendRequest(HttpHandle request, TextView headerLines, std::optional<TextView> body) = 0;
    /** The raw header block (status line and header lines, each ending CR LF, then an empty line),
     *  NUL-terminated, when it fits the buffer with its NUL; otherwise the buffer is left as it is. */
    virtual void queryRawHeaders(HttpHandle request, std::span<char> buffer) = 0;
    /** The next body bytes as they arrive, at most the buffer's size; 0 at the end or after a failure. */
    virtual int32_t readBody(HttpHandle request, std::span<char> buffer) = 0;
    /** How the request ended, once the reads have returned 0. */
    virtual TransferOutcome queryOutcome(HttpHandle request) = 0;
    virtual void closeHandle(HttpHandle handle) = 0;
    /** Hands a cookie that the response from `address` set to the platform's cookie store, whose own
     *  checks decide whether it is kept. */
    virtual void setCookie(TextView address, std::optional<TextView> name, TextView data) = 0;
};

} // namespace torvash
