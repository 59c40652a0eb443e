// SPDX-License-Identifier: MIT
#pragma once

#include "text/Text.h"

#include <functional>
#include <optional>
#include <string>

namespace torvash {

/** Hands a web address to the user's browser; true when it could. Tests pass one that records. */
using AddressOpener = std::function<bool(const std::wstring& address)>;

/**
 * What may be handed to the browser for an address that a page or the program gives: web addresses
 * only (http or https in any letter case; "//host/..." taken as http; a bare host such as
 * "example.com/path" gets "http://"), in the platform's canonical form, and nothing at all otherwise,
 * so that no text from a page can make the shell run or open anything else.
 */
std::optional<std::wstring> webAddressOf(TextView address);
/** A result page's address as the browser must get it: the bytes its request sent, percent-encoded as
 *  they went out; nothing for an address whose host the fetch would refuse. */
std::optional<std::wstring> searchPageUrlOf(TextView address);

/** The shell's "open" action: the user's default browser gets the address. */
bool openInBrowser(const std::wstring& address);

} // namespace torvash
