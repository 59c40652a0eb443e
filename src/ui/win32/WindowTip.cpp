// SPDX-License-Identifier: MIT
#include "ui/win32/WindowTip.h"

#include <commctrl.h>

namespace torvash {

// Creates a topmost tooltip owned by `owner` whose one tool is `area`'s whole window, subclassed
// so the tip sees its mouse, starting with empty text. The wrap width is scaled from 96 DPI: 600
// at 144 DPI gives 900 pixels.
HWND createWindowTip(HWND owner, HWND area, int maxWidth, int dpi)
{
    const HWND tip = CreateWindowExW(
        WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (tip == nullptr)
        return nullptr;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(area);
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, MulDiv(maxWidth, dpi, USER_DEFAULT_SCREEN_DPI));
    return tip;
}

} // namespace torvash
