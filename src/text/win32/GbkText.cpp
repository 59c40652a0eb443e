// SPDX-License-Identifier: MIT
#include "text/win32/GbkText.h"

#include <windows.h>

#include <climits>
#include <string>

namespace torvash {

namespace {

constexpr UINT kGbkCodePage = 936;

/** A length the conversion calls take, or -1 when it is too long for them. */
int callLength(size_t length)
{
    return length > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(length);
}

/** The GBK bytes of a string; `exact` asks for nothing where a character has no GBK form. */
std::optional<std::string> encoded(std::wstring_view string, bool exact)
{
    const int length = callLength(string.size());
    if (length <= 0)
        return length == 0 ? std::optional<std::string>(std::string()) : std::nullopt;
    // Without this flag, Windows maps a character it has no form for to a look-alike (best fit).
    const DWORD flags = WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = exact ? &usedDefault : nullptr;
    const int size =
        WideCharToMultiByte(kGbkCodePage, flags, string.data(), length, nullptr, 0, nullptr, usedDefaultOut);
    if (size <= 0)
        return std::nullopt;
    std::string bytes(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(kGbkCodePage, flags, string.data(), length, bytes.data(), size, nullptr,
                            usedDefaultOut) != size ||
        usedDefault)
        return std::nullopt;
    return bytes;
}

} // namespace

std::wstring decodeGbk(TextView text)
{
    const std::string_view bytes = text.bytes();
    const int length = callLength(bytes.size());
    if (length <= 0)
        return {};
    const int size = MultiByteToWideChar(kGbkCodePage, 0, bytes.data(), length, nullptr, 0);
    if (size <= 0)
        return {};
    std::wstring string(static_cast<size_t>(size), L'\0');
    if (MultiByteToWideChar(kGbkCodePage, 0, bytes.data(), length, string.data(), size) != size)
        return {};
    return string;
}

std::optional<Text> encodeGbk(std::wstring_view string)
{
    if (string.find(L'\0') != std::wstring_view::npos)
        return std::nullopt;
    std::optional<std::string> bytes = encoded(string, true);
    if (!bytes)
        return std::nullopt;
    return Text(std::string_view(*bytes));
}

Text encodeGbkLossy(std::wstring_view string)
{
    const std::optional<std::string> bytes = encoded(string, false);
    return bytes ? Text(std::string_view(*bytes)) : Text();
}

} // namespace torvash
