// SPDX-License-Identifier: MIT
#pragma once

#include "ui/win32/LayoutToWin32.h"

#include <windows.h>

#include <functional>

namespace torvash {

/**
 * A static control made a hyperlink: the hand pointer over it, a left press follows it, and its text
 * turns red while the pointer is over it. The parent colours it in WM_CTLCOLORSTATIC with
 * `textColour()`.
 */
class Hyperlink
{
public:
    static constexpr COLORREF kHoverText = colourOf(kHyperlinkHoverText);
    static constexpr COLORREF kText = colourOf(kHyperlinkText); // followed too

    Hyperlink() = default;
    Hyperlink(const Hyperlink&) = delete;
    Hyperlink& operator=(const Hyperlink&) = delete;

    /** Makes `control` this hyperlink, followed with `follow`; false when it cannot be. */
    bool attach(HWND control, std::function<void()> follow);
    /** The colour of `control`'s text: this hyperlink's, or a caption's for another control. */
    [[nodiscard]] COLORREF textColour(HWND control) const;

private:
    static LRESULT CALLBACK procedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR subclass, DWORD_PTR self);

    HWND m_control = nullptr;
    std::function<void()> m_follow;
    bool m_hovered = false;
};

} // namespace torvash
