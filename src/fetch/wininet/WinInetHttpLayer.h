// SPDX-License-Identifier: MIT
#pragma once

#include "fetch/HttpLayer.h"

namespace torvash {

/**
 * The HTTP layer on WinINet, the platform's HTTP library, through its ANSI calls. Each session opens
 * its own root handle and connection; nothing is taken from WinINet's cache or written to it. https
 * requests are made with the platform's certificate checks, none of them waived; redirects are followed
 * as WinINet follows them, again with none of its checks waived (those of a change between http and
 * https included).
 *
 * WinINet keeps the cookies: it stores those a response sets, for the host that answered, and sends
 * them with later requests; what persists does so in the user's cookie store, for every program that
 * uses it.
 *
 * A stop of the session's limits makes the request fail as stopped: a call under way on its request is
 * aborted by closing the request's handle from the stopping thread, the way WinINet cancels a blocking
 * call. Any number of threads may use one instance, each on its own handles.
 */
class WinInetHttpLayer final : public HttpLayer
{
public:
    HttpHandle openSession(TextView userAgent, std::optional<TextView> proxyList,
                           const SessionLimits& limits) override;
    HttpHandle connect(HttpHandle session, TextView host, int32_t port, std::optional<TextView> userName,
                       std::optional<TextView> password) override;
    /** The path goes out percent-encoded where it cannot stand as it is (requestTarget): WinINet would
     *  otherwise pass its bytes of 0x80 and above through the system's ANSI code page. */
    HttpHandle openRequest(HttpHandle connection, std::optional<TextView> verb, TextView path,
                           TextView version, RequestMode mode) override;
    void sendRequest(HttpHandle request, TextView headerLines, std::optional<TextView> body) override;
    void queryRawHeaders(HttpHandle request, std::span<char> buffer) override;
    int32_t readBody(HttpHandle request, std::span<char> buffer) override;
    TransferOutcome queryOutcome(HttpHandle request) override;
    void closeHandle(HttpHandle handle) override;
    /** Stores the cookie for the address the last request this thread closed was answered from, which
     *  after a redirect is not what `address` names, so that it takes the place of the cookie WinINet
     *  stored from that response (same host, same default path) instead of adding a second one; for
     *  `address` when this thread closed no request. */
    void setCookie(TextView address, std::optional<TextView> name, TextView data) override;
};

} // namespace torvash
