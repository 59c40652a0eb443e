// SPDX-License-Identifier: MIT
#include "console/windows/WindowsConsole.h"

#include "text/win32/GbkText.h"
#include "text/win32/Utf8Text.h"

#include <windows.h>

namespace torvash {

std::string utf8Of(std::wstring_view text)
{
    return utf8OfWide(text);
}

std::string WindowsConsoleText::utf8OfGbk(TextView gbk) const
{
    // GBK goes through UTF-16 on its way to UTF-8.
    return utf8OfWide(decodeGbk(gbk));
}

std::optional<Text> WindowsConsoleText::gbkOfUtf8(std::string_view utf8) const
{
    return Win32Utf8Conversion().gbkOfUtf8(utf8);
}

WindowsConsoleStream::WindowsConsoleStream(unsigned long which) : m_handle(GetStdHandle(which))
{
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so its result alone tells a console window
    // from a pipe or file; the mode it fills in is not used.
    m_console = GetConsoleMode(m_handle, &mode) != 0;
}

void WindowsConsoleStream::write(std::string_view utf8)
{
    // A failure sticks: after the first failed write, every later write is dropped and flush
    // reports false.
    if (m_failed || utf8.empty())
        return;
    DWORD written = 0;
    if (m_console) {
        // The text is widened to UTF-16 because WriteConsoleW takes UTF-16 characters.
        const std::wstring text = wideOfUtf8(utf8);
        m_failed =
            WriteConsoleW(m_handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) == 0;
        return;
    }
    // WriteFile may take fewer bytes than asked, so each pass drops what was written and retries
    // the rest.
    while (!utf8.empty() && !m_failed) {
        m_failed = WriteFile(m_handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) == 0;
        utf8.remove_prefix(written);
    }
}

bool WindowsConsoleStream::flush()
{
    // Nothing is held back: every write went straight to the handle.
    return !m_failed;
}

} // namespace torvash
