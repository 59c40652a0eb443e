// SPDX-License-Identifier: MIT
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace torvash {

/**
 * The one way the programs write JSON, so that both builds print the same bytes: compact, on one line
 * of its own (the line end included), an object's names in sorted order, text as UTF-8 as it is. Bytes
 * that are not well-formed UTF-8 become U+FFFD rather than failing the line.
 */
std::string jsonLine(const nlohmann::json& value);

} // namespace torvash
