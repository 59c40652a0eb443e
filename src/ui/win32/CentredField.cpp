// SPDX-License-Identifier: MIT
#include "ui/win32/CentredField.h"

#include "system/win32/Win32Handles.h"

#include <commctrl.h>

namespace torvash {

namespace {

/** The height of one line of the field's font, with the pixel above and below that the edit control
 *  keeps around its text. */
int lineHeight(HWND field)
{
    const WindowDc device(field);
    if (!device)
        return 0;
    const auto font = reinterpret_cast<HFONT>(SendMessageW(field, WM_GETFONT, 0, 0));
    const SelectResult selected(device.get(), font != nullptr ? font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(device.get(), &metrics);
    return metrics.tmHeight + 2;
}

/** Shrinks the client area the frame leaves (`client`, in the parent's coordinates) to one line. */
void centreClient(HWND field, RECT& client)
{
    const int spare = (client.bottom - client.top) - lineHeight(field);
    if (spare <= 0)
        return;
    client.top += spare / 2;
    client.bottom -= spare - spare / 2;
}

/** Paints the bands between the frame and the shrunken client area in the field's background. */
void paintBands(HWND field)
{
    RECT window{};
    RECT client{};
    GetWindowRect(field, &window);
    GetClientRect(field, &client);
    MapWindowPoints(field, nullptr, reinterpret_cast<POINT*>(&client), 2);
    OffsetRect(&client, -window.left, -window.top);
    OffsetRect(&window, -window.left, -window.top);
    const int edgeX = GetSystemMetrics(SM_CXEDGE);
    const int edgeY = GetSystemMetrics(SM_CYEDGE);
    RECT inside = {window.left + edgeX, window.top + edgeY, window.right - edgeX, window.bottom - edgeY};

    const WindowDc device = WindowDc::ofWholeWindow(field);
    if (!device)
        return;
    // The parent chooses the field's colours, as it does for the client area.
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(field), WM_CTLCOLOREDIT,
                                                       reinterpret_cast<WPARAM>(device.get()),
                                                       reinterpret_cast<LPARAM>(field)));
    if (brush == nullptr)
        brush = GetSysColorBrush(COLOR_WINDOW);
    ExcludeClipRect(device.get(), client.left, client.top, client.right, client.bottom);
    FillRect(device.get(), &inside, brush);
}

LRESULT CALLBACK centredFieldProcedure(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR)
{
    switch (message) {
    case WM_NCCALCSIZE: {
        const LRESULT result = DefSubclassProc(field, message, wParam, lParam);
        centreClient(field, wParam != FALSE ? reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                                            : *reinterpret_cast<RECT*>(lParam));
        return result;
    }
    case WM_NCPAINT: {
        const LRESULT result = DefSubclassProc(field, message, wParam, lParam);
        paintBands(field);
        return result;
    }
    case WM_NCHITTEST: {
        // A press on a band goes to the text, as a press beside the line would.
        const LRESULT hit = DefSubclassProc(field, message, wParam, lParam);
        return hit == HTBORDER || hit == HTNOWHERE ? HTCLIENT : hit;
    }
    case WM_SETFONT: {
        const LRESULT result = DefSubclassProc(field, message, wParam, lParam);
        // The line's height changed: the frame is worked out again.
        SetWindowPos(field, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        return result;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(field, &centredFieldProcedure, id);
        break;
    default:
        break;
    }
    return DefSubclassProc(field, message, wParam, lParam);
}

} // namespace

bool centreFieldLineVertically(HWND field)
{
    if (SetWindowSubclass(field, &centredFieldProcedure, 0, 0) == FALSE)
        return false;
    SetWindowPos(field, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return true;
}

} // namespace torvash
