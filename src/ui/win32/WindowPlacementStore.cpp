// SPDX-License-Identifier: MIT
#include "ui/win32/WindowPlacementStore.h"

namespace torvash {

// Keeps a window's WINDOWPLACEMENT as a binary value under the program's key in HKEY_CURRENT_USER,
// and reads it back. A kept place is returned only when the value and its length field both match
// the structure, and its normal rectangle is at least 100 by 100 pixels and lies on a monitor.
std::optional<WINDOWPLACEMENT> keptWindowPlacement(const std::wstring& value)
{
    WINDOWPLACEMENT placement{};
    DWORD size = sizeof placement;
    // A value of another size is refused whole rather than partly read into the structure.
    if (RegGetValueW(HKEY_CURRENT_USER, kProgramRegistryKey, value.c_str(), RRF_RT_REG_BINARY, nullptr,
                     &placement, &size) != ERROR_SUCCESS ||
        size != sizeof placement || placement.length != sizeof placement)
        return std::nullopt;
    const RECT& normal = placement.rcNormalPosition;
    // A monitor that has gone since would leave the window out of sight.
    if (normal.right - normal.left < 100 || normal.bottom - normal.top < 100 ||
        MonitorFromRect(&normal, MONITOR_DEFAULTTONULL) == nullptr)
        return std::nullopt;
    return placement;
}

bool keepWindowPlacement(const std::wstring& value, HWND window)
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window, &placement))
        return false;
    return RegSetKeyValueW(HKEY_CURRENT_USER, kProgramRegistryKey, value.c_str(), REG_BINARY, &placement,
                           sizeof placement) == ERROR_SUCCESS;
}

} // namespace torvash
