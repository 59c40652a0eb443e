// SPDX-License-Identifier: MIT
#include "console/windows/WindowsConsole.h"

#include "text/win32/GbkText.h"

#include <windows.h>

namespace torvash {

namespace {

std::wstring utf16Of(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int size = static_cast<int>(utf8.size());
    std::wstring text(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), static_cast<int>(text.size()));
    return text;
}

} // namespace

std::string utf8Of(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    std::string utf8(
        static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), static_cast<int>(utf8.size()), nullptr,
                        nullptr);
    return utf8;
}

std::string WindowsConsoleText::utf8OfGbk(TextView gbk) const
{
    return utf8Of(decodeGbk(gbk));
}

std::optional<Text> WindowsConsoleText::gbkOfUtf8(std::string_view utf8) const
{
    return encodeGbk(utf16Of(utf8));
}

WindowsConsoleStream::WindowsConsoleStream(unsigned long which) : m_handle(GetStdHandle(which))
{
    DWORD mode = 0;
    m_console = GetConsoleMode(m_handle, &mode) != 0;
}

void WindowsConsoleStream::write(std::string_view utf8)
{
    if (m_failed || utf8.empty())
        return;
    DWORD written = 0;
    if (m_console) {
        const std::wstring text = utf16Of(utf8);
        m_failed =
            WriteConsoleW(m_handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) == 0;
        return;
    }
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
