// SPDX-License-Identifier: MIT
#include "ui/win32/WebAddress.h"

#include "fetch/Address.h"
#include "system/win32/Win32Handles.h"
#include "text/win32/GbkText.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <urlmon.h>

#include <string_view>

namespace torvash {

namespace {

/** One part of a parsed address; empty when the address has none. */
std::wstring partOf(IUri& uri, HRESULT (STDMETHODCALLTYPE IUri::*get)(BSTR*))
{
    BSTR raw = nullptr;
    if (FAILED((uri.*get)(&raw)))
        return {};
    const UniqueBstr part(raw);
    return part ? std::wstring(part.get(), SysStringLen(part.get())) : std::wstring();
}

bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

/**
 * Characters that would let an address reach the browser as more than one argument of its command
 * line, or as something else than the address: the shell hands it over in quotes.
 */
bool breaksOutOfAnArgument(std::wstring_view address)
{
    for (const wchar_t c : address)
        if (c <= L' ' || c == L'"' || c == 0x7F)
            return true;
    return false;
}

} // namespace

std::optional<std::wstring> webAddressOf(TextView address)
{
    constexpr std::wstring_view kSpace = L" \t\n\v\f\r";
    std::wstring candidate = decodeGbk(address);
    const size_t first = candidate.find_first_not_of(kSpace);
    if (first == std::wstring::npos)
        return std::nullopt;
    candidate = candidate.substr(first, candidate.find_last_not_of(kSpace) - first + 1);
    if (candidate.find_first_of(L"\r\n") != std::wstring::npos)
        return std::nullopt;
    if (candidate.starts_with(L"//"))
        candidate.insert(0, L"http:");
    else if (candidate.find(L"://") == std::wstring::npos)
        candidate.insert(0, L"http://");

    IUri* parsed = nullptr;
    if (FAILED(CreateUri(candidate.c_str(), Uri_CREATE_CANONICALIZE, 0, &parsed)) || parsed == nullptr)
        return std::nullopt;
    const UniqueComPtr<IUri> uri(parsed);
    const std::wstring scheme = partOf(*uri, &IUri::GetSchemeName);
    if (!equalsIgnoringCase(scheme, L"http") && !equalsIgnoringCase(scheme, L"https"))
        return std::nullopt;
    // A user name before the host ("localhost@127.0.0.1") makes the browser go to a host other than
    // the one the address seems to name, and hand it credentials made up by the page.
    if (partOf(*uri, &IUri::GetHost).empty() ||
        partOf(*uri, &IUri::GetAuthority).find(L'@') != std::wstring::npos)
        return std::nullopt;
    std::wstring canonical = partOf(*uri, &IUri::GetAbsoluteUri);
    if (canonical.empty() || breaksOutOfAnArgument(canonical))
        return std::nullopt;
    return canonical;
}

std::optional<std::wstring> searchPageUrlOf(TextView address)
{
    const std::optional<std::string> encoded = requestedAddress(address);
    // What the request line could carry but an address may not hold unencoded; encoding it here would
    // open other bytes than were fetched.
    if (!encoded || encoded->find_first_of("\"<>\\^`{|}") != std::string::npos)
        return std::nullopt;
    // Only ASCII is left after the percent-encoding.
    return std::wstring(encoded->begin(), encoded->end());
}

bool openInBrowser(const std::wstring& address)
{
    // The shell's open action may hand the address to a handler that needs COM on this thread. It is
    // started here, at the first open, rather than at start, so that COM loads only when it is used;
    // it stays for the thread's life.
    [[maybe_unused]] thread_local const HRESULT com =
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

} // namespace torvash
