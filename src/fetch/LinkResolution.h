// SPDX-License-Identifier: MIT
#pragma once

#include "text/Text.h"

#include <cstdint>
#include <optional>

/*
 * Following a link on a page as a browser does (RFC 3986 section 5, with a browser's reading of http
 * and https addresses): tabs and line breaks left out, spaces and control bytes at either end
 * trimmed, "\" read as "/" before the query, any run of slashes before an authority, a reference with
 * the base's own scheme and no authority read as relative, "%2e" read as "." in dot segments, and the
 * fragment dropped.
 */
namespace torvash {

/** An http or https address taken apart: the scheme and host lower-cased, the port a number. */
struct ResolvedLink
{
    Text scheme; // "http" or "https"
    Text host;
    int32_t port = 0;  // the default one of the scheme where none is written
    Text pathAndQuery; // beginning with "/"

    friend bool operator==(const ResolvedLink&, const ResolvedLink&) = default;
};

/**
 * The address `reference` leads to from the page at `base` (an http or https address). Nothing when
 * the result is no http or https address with a plain host: a user name before the host, a host of
 * other characters than letters, digits, ".", "-" and "_", a port that is not a number from 1 to
 * 65535, another scheme.
 */
std::optional<ResolvedLink> resolveLink(TextView base, TextView reference);

/** scheme://host[:port]path?query, the port written only where it is not the scheme's default. */
Text addressOf(const ResolvedLink& link);

/**
 * The address of the page a next-page link leads to, from the page at `pageAddress` on the site at
 * `siteRoot` ("http[s]://host[:port]"): a link that begins with a single "/" appended to the root, any
 * other resolved; nothing when it leads off the root's scheme, host and port.
 */
std::optional<Text> siteLinkAddress(TextView siteRoot, TextView pageAddress, TextView link);

} // namespace torvash
