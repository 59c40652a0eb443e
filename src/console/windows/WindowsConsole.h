// SPDX-License-Identifier: MIT
#pragma once

#include "console/ConsoleText.h"

#include <string>

namespace torvash {

/** The console's conversions through the platform's code pages. */
class WindowsConsoleText final : public ConsoleText
{
public:
    [[nodiscard]] std::string utf8OfGbk(TextView gbk) const override;
    [[nodiscard]] std::optional<Text> gbkOfUtf8(std::string_view utf8) const override;
};

/** UTF-16 text, as the platform hands over the command line, in UTF-8. */
std::string utf8Of(std::wstring_view text);

/**
 * Standard output or error. A console gets the characters through the console's own Unicode calls,
 * whatever its code page; a pipe or file gets the UTF-8 bytes as they are, the same as on Linux.
 */
class WindowsConsoleStream final : public ConsoleStream
{
public:
    /** `which` is STD_OUTPUT_HANDLE or STD_ERROR_HANDLE. */
    explicit WindowsConsoleStream(unsigned long which);

    void write(std::string_view utf8) override;
    bool flush() override;

    /** Whether the stream is a console window rather than a pipe or file. */
    [[nodiscard]] bool isConsole() const { return m_console; }

private:
    void* m_handle;
    bool m_console;
    bool m_failed = false;
};

} // namespace torvash
