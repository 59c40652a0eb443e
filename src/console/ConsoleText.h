// SPDX-License-Identifier: MIT
#pragma once

#include "text/Text.h"
#include "text/Utf8Conversion.h"

#include <optional>
#include <string>
#include <string_view>

namespace torvash {

/** What the command line needs of the platform's text conversions. Texts are GBK bytes in the core and
 *  UTF-8 on a console's way out. */
class ConsoleText : public Utf8Conversion
{};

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
