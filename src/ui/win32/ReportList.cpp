// SPDX-License-Identifier: MIT
#include "ui/win32/ReportList.h"

#include "ui/win32/WindowTip.h"

#include <utility>

namespace torvash {

HWND createReportList(HWND parent, int id, HFONT font, DWORD style, RECT place)
{
    // With the default place the list starts with zero size, to be moved later. `style` is added
    // to the fixed styles.
    const HWND list = CreateWindowExW(
        WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | style,
        place.left, place.top, place.right - place.left, place.bottom - place.top, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (list == nullptr)
        return nullptr;
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const DWORD listStyle = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER;
    // The wParam is the mask, so only these two extended styles change.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, listStyle, listStyle);
    return list;
}

bool insertReportColumn(HWND list, size_t index, std::wstring caption, int width, int dpi)
{
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    // Scales the 96 DPI width; for example 200 at 144 DPI gives 300.
    column.cx = MulDiv(width, dpi, USER_DEFAULT_SCREEN_DPI);
    column.pszText = caption.data();
    column.iSubItem = static_cast<int>(index);
    // The list answers the new column's index, or -1 when refused.
    return SendMessageW(list, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column)) >= 0;
}

bool RowTip::create(HWND parent, HWND list, int dpi, TextOfRow textOf)
{
    m_parent = parent;
    m_list = list;
    m_textOf = std::move(textOf);
    m_tip = createWindowTip(parent, list, 600, dpi);
    return m_tip != nullptr;
}

int RowTip::rowUnderPointer() const
{
    LVHITTESTINFO hit{};
    GetCursorPos(&hit.pt);
    // The cursor position is in screen coordinates; the hit test needs the list's client
    // coordinates. It answers -1 below the rows.
    ScreenToClient(m_list, &hit.pt);
    return static_cast<int>(SendMessageW(m_list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

void RowTip::followPointer()
{
    // Only a change of row resends the text, so the tip does not flicker as the pointer moves
    // within a row.
    if (rowUnderPointer() != m_row)
        refresh();
}

void RowTip::refresh()
{
    if (m_tip == nullptr)
        return;
    // Remembered so that followPointer can tell when the row changes.
    m_row = rowUnderPointer();
    std::wstring text = m_textOf(m_row);
    SendMessageW(m_tip, TTM_POP, 0, 0);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = m_parent;
    tool.uId = reinterpret_cast<UINT_PTR>(m_list);
    tool.lpszText = text.data();
    SendMessageW(m_tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

} // namespace torvash
