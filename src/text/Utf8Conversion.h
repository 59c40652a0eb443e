// SPDX-License-Identifier: MIT
#pragma once

#include "text/Text.h"

#include <optional>
#include <string>
#include <string_view>

namespace torvash {

/**
 * The platform's conversions between the core's GBK bytes and UTF-8, for the edges that speak UTF-8: a
 * console, a history file, a CSV file.
 */
class Utf8Conversion
{
public:
    virtual ~Utf8Conversion() = default;

    /** GBK bytes as UTF-8; bytes that read as no character become U+FFFD. */
    [[nodiscard]] virtual std::string utf8OfGbk(TextView gbk) const = 0;
    /** The GBK form of UTF-8 text, or nothing when a character has none. */
    [[nodiscard]] virtual std::optional<Text> gbkOfUtf8(std::string_view utf8) const = 0;
};

} // namespace torvash
