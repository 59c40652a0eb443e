// SPDX-License-Identifier: MIT
#pragma once

#include "text/Text.h"

#include <optional>
#include <string>
#include <string_view>

namespace torvash {

/**
 * What the command line needs of the platform's text conversions. Texts are GBK bytes in the core and
 * UTF-8 on a console's way out.
 */
class ConsoleText
{
public:
    virtual ~ConsoleText() = default;

    /** GBK bytes as UTF-8; bytes that read as no character become U+FFFD. */
    [[nodiscard]] virtual std::string utf8OfGbk(TextView gbk) const = 0;
    /** The GBK form of UTF-8 text, or nothing when a character has none. */
    [[nodiscard]] virtual std::optional<Text> gbkOfUtf8(std::string_view utf8) const = 0;
};

/** Where the command line's output goes: standard output or standard error. */
class ConsoleStream
{
public:
    virtual ~ConsoleStream() = default;

    virtual void write(std::string_view utf8) = 0;
    /** Pushes out what was written; false once anything could not be written. */
    virtual bool flush() = 0;
};

} // namespace torvash
