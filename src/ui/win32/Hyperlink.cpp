// SPDX-License-Identifier: MIT
#include "ui/win32/Hyperlink.h"

#include <commctrl.h>

namespace torvash {

// The object's address becomes the subclass's reference data. It must therefore stay in place
// while the control exists, which is why copying is deleted.
bool Hyperlink::attach(HWND control, std::function<void()> follow)
{
    m_control = control;
    m_follow = std::move(follow);
    return SetWindowSubclass(control, &Hyperlink::procedure, 0, reinterpret_cast<DWORD_PTR>(this)) != FALSE;
}

COLORREF Hyperlink::textColour(HWND control) const
{
    // Every static control reaches this through the parent's one WM_CTLCOLORSTATIC handler, so the
    // others get the caption colour.
    if (control != m_control)
        return colourOf(kCaptionText);
    return m_hovered ? kHoverText : kText;
}

LRESULT CALLBACK Hyperlink::procedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR self)
{
    auto& link = *reinterpret_cast<Hyperlink*>(self);
    switch (message) {
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    case WM_MOUSEMOVE:
        // Only the first move after the pointer enters sets the hover state and asks for
        // WM_MOUSELEAVE. The leave message ends tracking, so the next entry sets it up again.
        if (!link.m_hovered) {
            link.m_hovered = true;
            TRACKMOUSEEVENT leaving{sizeof(TRACKMOUSEEVENT), TME_LEAVE, control, 0};
            TrackMouseEvent(&leaving);
            // The repaint makes the parent's WM_CTLCOLORSTATIC run again and pick up the new
            // colour.
            InvalidateRect(control, nullptr, TRUE);
        }
        break;
    case WM_MOUSELEAVE:
        link.m_hovered = false;
        InvalidateRect(control, nullptr, TRUE);
        break;
    case WM_LBUTTONDOWN:
        if (link.m_follow)
            link.m_follow();
        // The press is consumed here and never reaches the default procedure.
        return 0;
    case WM_NCDESTROY:
        // WM_NCDESTROY is the control's last message. Clearing m_control stops a later window that
        // reuses the handle from being coloured as the link.
        RemoveWindowSubclass(control, &Hyperlink::procedure, 0);
        link.m_control = nullptr;
        break;
    default:
        break;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

} // namespace torvash
