// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace torvash {

/** Where the windows keep their places: HKEY_CURRENT_USER\Software\Torvash. */
inline constexpr const wchar_t* kProgramRegistryKey = L"Software\\Torvash";

/** The place kept under `value`, when there is one and it still shows on a monitor. */
std::optional<WINDOWPLACEMENT> keptWindowPlacement(const std::wstring& value);
/** Keeps the window's normal place and whether it is maximised under `value`; false when it cannot. */
bool keepWindowPlacement(const std::wstring& value, HWND window);

} // namespace torvash
