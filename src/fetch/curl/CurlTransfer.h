// SPDX-License-Identifier: MIT
#pragma once

#include "fetch/HttpLayer.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace torvash {

class CurlCookieStore;

/** A libcurl multi handle: the connections its transfers leave open stay with it for the next one. */
struct CurlMulti;
struct CurlMultiRelease
{
    void operator()(CurlMulti* multi) const;
};
using CurlMultiHandle = std::unique_ptr<CurlMulti, CurlMultiRelease>;
/** Null when libcurl can make none. */
CurlMultiHandle makeCurlMulti();

/** What a session sets for each of its requests; its multi handle is its own while it lives. */
struct TransferSession
{
    std::string userAgent;
    std::string proxy; // "" for a direct connection
    SessionLimits limits;
    CurlMultiHandle multi;
};

/** Where a connection's requests go and as whom; its session outlives it. */
struct TransferConnection
{
    const TransferSession* session = nullptr;
    std::string host;
    int32_t port = 80;
    std::optional<std::string> userName;
    std::optional<std::string> password;
};

/** What a transfer needs from the layer beside its connection. */
struct TransferSetting
{
    CurlCookieStore& cookies;
    const std::filesystem::path& certificateAuthorities;
};

/**
 * One request: a transfer on its session's multi handle, driven forward on the calling thread only
 * while the caller asks for something it does not have yet, sleeping in the poll meanwhile. The
 * connection, and so its session, outlive it.
 */
class CurlTransfer
{
public:
    CurlTransfer(const TransferConnection& connection, std::string verb, std::string path, RequestMode mode);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    /** False when libcurl could not make the transfer's handle. */
    [[nodiscard]] bool usable() const;

    /** Returns once the final response's headers are in, or the transfer failed. */
    void send(const TransferSetting& setting, std::string_view headerLines,
              std::optional<std::string_view> body);
    void queryRawHeaders(std::span<char> buffer) const;
    /** Body bytes as HttpLayer::readBody hands them over; 0 at the end or on a failure. */
    int32_t read(std::span<char> buffer);
    [[nodiscard]] TransferOutcome outcome() const;

private:
    class State;
    std::unique_ptr<State> m_state;
};

} // namespace torvash
