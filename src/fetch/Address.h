// SPDX-License-Identifier: MIT
#pragma once

#include "text/Text.h"

#include <cstdint>
#include <optional>
#include <string>

/*
 * Splitting a web address into the host, path and port that a request needs. "http://" and "https://"
 * are known; an address without either is taken to begin with the host.
 */
namespace torvash {

/** The host, lower-cased; with its ":" and port when `keepPort` is true. */
Text HostOfAddress(TextView address, bool keepPort);
/** The path with any query, beginning with "/"; "/" when the address has none. */
Text PathOfAddress(TextView address);
/** The port after the host's ":"; 80 (443 for https) when there is none, 0 when no number follows. */
int32_t PortOfAddress(TextView address);
/** Whether the address asks for https. */
bool isSecureAddress(TextView address);
/**
 * Whether the host part ("host" or "host:port", as HostOfAddress keeps it) names a host a request may
 * go to: letters, digits, ".", "-" and "_" only, and a port from 1 to 65535 when one is given. Anything
 * else ("@" with a user name before it, spaces, control bytes, nothing at all) would make the request
 * go somewhere the address does not plainly say.
 */
bool isAcceptableHost(TextView hostAndPort);
/**
 * The path as it goes out in a request line: the bytes that cannot stand there (controls, space, bytes
 * of 0x80 and above) and "#", which would end the address, percent-encoded, so the server decodes
 * exactly the caller's bytes. A browser shown the page opens the same bytes through it.
 */
std::string requestTarget(TextView path);
/** The text as a value in an address's query: every byte but the unreserved ASCII ones (A-Z a-z 0-9
 *  "-" "." "_" "~") percent-encoded, so "&", "+", "%", "=" and "#" reach the server as themselves. */
Text queryValue(TextView value);
/** The whole address as its request goes out, for a browser to open the same page: scheme, host part
 *  and requestTarget of the path; nothing for an address whose host a fetch refuses. */
std::optional<std::string> requestedAddress(TextView address);

} // namespace torvash
