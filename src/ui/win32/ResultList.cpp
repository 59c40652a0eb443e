// SPDX-License-Identifier: MIT
#include "ui/win32/ResultList.h"

#include "text/win32/GbkText.h"

#include <string>

namespace torvash {

bool ResultList::create(HWND parent, int id, RECT place, int dpi, HFONT font, HFONT boldFont)
{
    m_boldFont = boldFont;
    m_list = createReportList(parent, id, font, LVS_SINGLESEL, place);
    // Steps run in order and stop at the first failure. The subclass comes last and carries
    // `this`, so the object must stay where it is while the list lives, which the deleted copy
    // helps keep.
    return m_list != nullptr && addColumns(dpi) &&
           m_rowTip.create(parent, m_list, dpi, [this](int row) { return tipTextOf(row); }) &&
           SetWindowSubclass(m_list, &ResultList::procedure, 0, reinterpret_cast<DWORD_PTR>(this)) != FALSE;
}

bool ResultList::addColumns(int dpi)
{
    for (size_t index = 0; index < kResultColumns.size(); ++index) {
        // Columns go in as kResultColumns lists them, their titles held in GBK and decoded for the
        // list.
        if (!insertReportColumn(m_list, index, decodeGbk(kResultColumns[index].title),
                                kResultColumns[index].width, dpi))
            return false;
    }
    return true;
}

LRESULT ResultList::drawRow(NMLVCUSTOMDRAW& draw) const
{
    switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        // Asks the list for the item stage of each row, where the colours are chosen.
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
        // dwItemSpec is the item's index, the same as its place in m_rows. A row the list has but
        // m_rows lacks is drawn plainly.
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
            // CDRF_NEWFONT makes the list use the colours and font changed in `draw`.
            return CDRF_NEWFONT;
        case RowStatus::Failed:
        case RowStatus::Empty: // a page without any listing is as much a warning as one that did not load
            draw.clrText = kFailedText;
            return CDRF_NEWFONT;
        case RowStatus::Absent:
        case RowStatus::Unlisted:
            return CDRF_DODEFAULT;
        }
        // Reached only for a status value outside the enumerators above.
        return CDRF_DODEFAULT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

std::wstring ResultList::tipTextOf(int row) const
{
    // A found row's place and rank, a failed row's reason; nothing for other rows, which then have no tip.
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size())
        return {};
    // rowTipText gives GBK text, which is decoded for the tooltip.
    return decodeGbk(rowTipText(m_rows[static_cast<size_t>(row)]));
}

LRESULT CALLBACK ResultList::procedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR self)
{
    // `self` is the pointer given to SetWindowSubclass in create.
    auto& list = *reinterpret_cast<ResultList*>(self);
    switch (message) {
    case WM_MOUSEMOVE:
        list.m_rowTip.followPointer();
        break;
    case WM_NCDESTROY:
        // The subclass is removed at the list's last message. Nulling m_list makes handle() null
        // and selectedRow answer -1 afterwards.
        RemoveWindowSubclass(control, &ResultList::procedure, 0);
        list.m_list = nullptr;
        list.m_rowTip.forget();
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
    // Starting from -1 searches from the first item; the list answers -1 when nothing is selected.
    return static_cast<int32_t>(
        SendMessageW(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

Text ResultList::cellText(int32_t row, int32_t column) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size() || column < 0 ||
        column >= static_cast<int32_t>(kResultColumns.size()))
        return {};
    // Indexes m_rows directly because append keeps it in step with the list's items.
    return m_rows[static_cast<size_t>(row)].cell(column);
}

void ResultList::clear()
{
    SendMessageW(m_list, LVM_DELETEALLITEMS, 0, 0);
    m_rows.clear();
    // Refreshing lets the tip drop the text of a row that is gone: out-of-range rows get an empty
    // text and so no tip.
    m_rowTip.refresh();
}

void ResultList::append(const ResultRow& row)
{
    // The row is stored before the item is inserted, and taken back if the insertion fails, so
    // m_rows and the list's items keep the same count and order.
    m_rows.push_back(row);
    const int index = static_cast<int>(m_rows.size()) - 1;
    std::wstring cell = decodeGbk(row.page);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    item.pszText = cell.data();
    // The list answers the new item's index, which must be the last one.
    if (SendMessageW(m_list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) != index) {
        m_rows.pop_back();
        return;
    }
    // The page cell came with the insertion; the title and link subitems are set after it.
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
    // Turning redraw back on does not repaint by itself, so the list is invalidated.
    InvalidateRect(m_list, nullptr, FALSE);
}

} // namespace torvash
