// SPDX-License-Identifier: MIT
#include "text/win32/Utf8Text.h"

#include "text/win32/GbkText.h"

#include <windows.h>

#include <climits>

namespace torvash {

// Converts in two passes: the first call, given no buffer, returns the number of UTF-16 units
// needed, and the second fills a buffer of that size. Resizing to the second call's result leaves
// the string empty when that call reports failure with 0.
std::wstring wideOfUtf8(std::string_view utf8)
{
    // An empty view returns at once because the calls take a length of 0 as an error, and a view
    // longer than INT_MAX cannot be passed as their int length.
    if (utf8.empty() || utf8.size() > static_cast<size_t>(INT_MAX))
        return {};
    const int size = static_cast<int>(utf8.size());
    std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0)),
                      L'\0');
    wide.resize(static_cast<size_t>(
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), static_cast<int>(wide.size()))));
    return wide;
}

// The same two-pass shape as wideOfUtf8, in the other direction, with the same empty result for
// empty or overlong input.
std::string utf8OfWide(std::wstring_view wide)
{
    if (wide.empty() || wide.size() > static_cast<size_t>(INT_MAX))
        return {};
    const int size = static_cast<int>(wide.size());
    std::string utf8(
        static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr)),
        '\0');
    utf8.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(),
                                                        static_cast<int>(utf8.size()), nullptr, nullptr)));
    return utf8;
}

std::string Win32Utf8Conversion::utf8OfGbk(TextView gbk) const
{
    return utf8OfWide(decodeGbk(gbk));
}

// Empty UTF-8 gives an empty wide string, and encodeGbk turns that into the empty text rather than
// nothing. A NUL byte survives into the wide string, so encodeGbk refuses it.
std::optional<Text> Win32Utf8Conversion::gbkOfUtf8(std::string_view utf8) const
{
    return encodeGbk(wideOfUtf8(utf8));
}

} // namespace torvash
