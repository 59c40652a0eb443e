// SPDX-License-Identifier: MIT
#include "text/JsonLine.h"

namespace torvash {

std::string jsonLine(const nlohmann::json& value)
{
    // Indent -1 means no line breaks, and false keeps non-ASCII bytes unescaped.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace torvash
