// SPDX-License-Identifier: MIT
#pragma once

#include "fetch/HttpLayer.h"

#include <filesystem>
#include <memory>

namespace torvash {

/** libcurl's global set-up for as long as it lives. */
class CurlGlobal
{
public:
    CurlGlobal();
    ~CurlGlobal();
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
};

struct CurlHttpSettings
{
    std::filesystem::path cookieFile{};             // empty: no file is read or written
    std::filesystem::path certificateAuthorities{}; // empty: the system's CA store
};

class CurlCookieStore;

/**
 * The HTTP layer on libcurl. A request is a transfer driven by libcurl's multi interface on the
 * calling thread, which sleeps in the poll until data comes, the session's time-out passes or its
 * stop is asked for. Connections are kept open and reused by the next session on any thread once a
 * session closes; redirects are followed (http and https only, certificates verified), chunked, gzip
 * and deflate transfer encodings decoded, nothing cached.
 *
 * libcurl's cookie engine alone stores and sends cookies, for the host that answered, with its domain
 * and public-suffix checks. Cookies with a future expiry are kept in the cookie file.
 */
class CurlHttpLayer final : public HttpLayer
{
public:
    explicit CurlHttpLayer(CurlHttpSettings settings);
    ~CurlHttpLayer() override;

    /** $XDG_DATA_HOME/torvash/cookies.txt, or ~/.local/share/torvash/cookies.txt. */
    static std::filesystem::path defaultCookieFile();

    HttpHandle openSession(TextView userAgent, std::optional<TextView> proxyList,
                           const SessionLimits& limits) override;
    HttpHandle connect(HttpHandle session, TextView host, int32_t port, std::optional<TextView> userName,
                       std::optional<TextView> password) override;
    HttpHandle openRequest(HttpHandle connection, std::optional<TextView> verb, TextView path,
                           TextView version, RequestMode mode) override;
    void sendRequest(HttpHandle request, TextView headerLines, std::optional<TextView> body) override;
    void queryRawHeaders(HttpHandle request, std::span<char> buffer) override;
    int32_t readBody(HttpHandle request, std::span<char> buffer) override;
    TransferOutcome queryOutcome(HttpHandle request) override;
    void closeHandle(HttpHandle handle) override;
    void setCookie(TextView address, std::optional<TextView> name, TextView data) override;

    /** Writes the cookie file now, if the cookies changed since it was last written. */
    void saveCookies();

private:
    class MultiPool;

    CurlHttpSettings m_settings;
    std::unique_ptr<CurlCookieStore> m_cookies;
    std::unique_ptr<MultiPool> m_multis; // after the cookies, so that it goes first
};

} // namespace torvash
