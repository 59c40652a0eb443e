// SPDX-License-Identifier: MIT
#pragma once

#include "text/Text.h"

#include <QUrl>

#include <functional>
#include <optional>

namespace torvash {

/** Hands a web address to the user's browser; true when it could. Tests pass one that records. */
using AddressOpener = std::function<bool(const QUrl&)>;

/**
 * What may be handed to the browser for an address that a page or the program gives: web addresses
 * only (http or https in any letter case; "//host/..." taken as http; a bare host such as
 * "example.com/path" gets "http://"), and nothing at all otherwise, so that no text from a page can
 * make the system run or open anything else.
 */
std::optional<QUrl> webAddressOf(TextView address);
/** A result page's address as the browser must get it: the bytes its request sent, percent-encoded as
 *  they went out; nothing for an address whose host the fetch would refuse. */
std::optional<QUrl> searchPageUrlOf(TextView address);

} // namespace torvash
