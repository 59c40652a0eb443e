// SPDX-License-Identifier: MIT
#include "ui/win32/ResultList.h"

#include "text/win32/GbkText.h"

#include <string>

namespace torvash {

bool ResultList::create(HWND parent, int id, RECT place, int dpi, HFONT font, HFONT boldFont)
{
    m_parent = parent;
    m_boldFont = boldFont;
    m_list = CreateWindowExW(
        WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL,
        place.left, place.top, place.right - place.left, place.bottom - place.top, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (m_list == nullptr)
        return false;
    SendMessageW(m_list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const DWORD listStyle = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER; // rows are selected whole
    SendMessageW(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, listStyle, listStyle);
    return addColumns(dpi) && addRowTip(dpi) &&
           SetWindowSubclass(m_list, &ResultList::procedure, 0, reinterpret_cast<DWORD_PTR>(this)) != FALSE;
}

bool ResultList::addColumns(int dpi)
{
    for (size_t index = 0; index < kResultColumns.size(); ++index) {
        std::wstring title = decodeGbk(kResultColumns[index].title);
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = MulDiv(kResultColumns[index].width, dpi, USER_DEFAULT_SCREEN_DPI);
        column.pszText = title.data();
        column.iSubItem = static_cast<int>(index);
        if (SendMessageW(m_list, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column)) < 0)
            return false;
    }
    return true;
}

bool ResultList::addRowTip(int dpi)
{
    // The rows' tips come from a tooltip of the parent's own rather than from the list's info tips,
    // which not every implementation of the list view has. The whole list is one tool whose text follows
    // the row under the pointer.
    m_rowTip = CreateWindowExW(
        WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (m_rowTip == nullptr)
        return false;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_parent;
    tool.uId = reinterpret_cast<UINT_PTR>(m_list);
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(m_rowTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(m_rowTip, TTM_SETMAXTIPWIDTH, 0, MulDiv(600, dpi, USER_DEFAULT_SCREEN_DPI));
    return true;
}

LRESULT ResultList::drawRow(NMLVCUSTOMDRAW& draw) const
{
    switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
        const size_t row = draw.nmcd.dwItemSpec;
        if (row >= m_rows.size())
            return CDRF_DODEFAULT;
        switch (m_rows[row].status) {
        case RowStatus::Found:
            draw.clrTextBk = kFoundBackground;
            // The list selects its own font back before the next row; the bold one is not this
            // function's to restore.
            if (m_boldFont != nullptr)
                SelectObject(draw.nmcd.hdc, m_boldFont);
            return CDRF_NEWFONT;
        case RowStatus::Failed:
        case RowStatus::Empty: // a page without any listing is as much a warning as one that did not load
            draw.clrText = kFailedText;
            return CDRF_NEWFONT;
        case RowStatus::Absent:
        case RowStatus::Unlisted:
            return CDRF_DODEFAULT;
        }
        return CDRF_DODEFAULT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

int ResultList::rowUnderPointer() const
{
    LVHITTESTINFO hit{};
    GetCursorPos(&hit.pt);
    ScreenToClient(m_list, &hit.pt);
    return static_cast<int>(SendMessageW(m_list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

void ResultList::updateRowTip()
{
    m_rowTipRow = rowUnderPointer();
    std::wstring text;
    if (m_rowTipRow >= 0 && static_cast<size_t>(m_rowTipRow) < m_rows.size())
        text = decodeGbk(rowTipText(m_rows[static_cast<size_t>(m_rowTipRow)]));
    // A tip with an empty text does not show: "没有找到" rows and the space below the rows have none.
    SendMessageW(m_rowTip, TTM_POP, 0, 0);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = m_parent;
    tool.uId = reinterpret_cast<UINT_PTR>(m_list);
    tool.lpszText = text.data();
    SendMessageW(m_rowTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

LRESULT CALLBACK ResultList::procedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR self)
{
    auto& list = *reinterpret_cast<ResultList*>(self);
    switch (message) {
    case WM_MOUSEMOVE:
        if (list.rowUnderPointer() != list.m_rowTipRow)
            list.updateRowTip();
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(control, &ResultList::procedure, 0);
        // The tip goes with its owner, the parent, which is being destroyed too.
        list.m_list = nullptr;
        list.m_rowTip = nullptr;
        break;
    default:
        break;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

int32_t ResultList::selectedRow() const
{
    if (m_list == nullptr)
        return -1;
    return static_cast<int32_t>(
        SendMessageW(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

Text ResultList::cellText(int32_t row, int32_t column) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size() || column < 0 ||
        column >= static_cast<int32_t>(kResultColumns.size()))
        return {};
    return m_rows[static_cast<size_t>(row)].cell(column);
}

void ResultList::clear()
{
    SendMessageW(m_list, LVM_DELETEALLITEMS, 0, 0);
    m_rows.clear();
    updateRowTip();
}

void ResultList::append(const ResultRow& row)
{
    m_rows.push_back(row);
    const int index = static_cast<int>(m_rows.size()) - 1;
    std::wstring cell = decodeGbk(row.page);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = cell.data();
    if (SendMessageW(m_list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) != index) {
        m_rows.pop_back();
        return;
    }
    for (const int32_t column : {kTitleColumn, kLinkColumn}) {
        cell = decodeGbk(row.cell(column));
        item.iSubItem = column;
        item.pszText = cell.data();
        SendMessageW(m_list, LVM_SETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
    }
}

void ResultList::append(std::span<const ResultRow> rows)
{
    SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
    for (const ResultRow& row : rows)
        append(row);
    SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(m_list, nullptr, FALSE);
}

} // namespace torvash
