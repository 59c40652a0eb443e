// SPDX-License-Identifier: MIT
#include "ui/win32/TrackerList.h"

#include "system/win32/Win32Handles.h"
#include "text/win32/Utf8Text.h"
#include "ui/win32/RankChartPainter.h"

#include <algorithm>
#include <cmath>

namespace torvash {

namespace {

constexpr size_t kTrendColumn = static_cast<size_t>(TrackerColumn::Trend);
constexpr size_t kLastCheckColumn = static_cast<size_t>(TrackerColumn::LastCheck);
constexpr int kSparklineInset = 3;

} // namespace

std::vector<std::vector<POINT>> sparklineRuns(const std::vector<SellerStanding>& trend, RECT area)
{
    std::vector<std::vector<POINT>> runs;
    if (trend.empty())
        return runs;
    int32_t best = INT32_MAX;
    int32_t worst = 0;
    for (const SellerStanding& standing : trend) {
        if (standing.standing == Standing::Ranked) {
            best = std::min(best, standing.rank);
            worst = std::max(worst, standing.rank);
        }
    }
    const LONG width = area.right - area.left;
    const LONG height = area.bottom - area.top;
    const size_t last = std::max<size_t>(trend.size() - 1, 1);
    std::vector<POINT> run;
    for (size_t i = 0; i < trend.size(); ++i) {
        if (trend[i].standing != Standing::Ranked) {
            if (!run.empty())
                runs.push_back(std::move(run));
            run.clear();
            continue;
        }
        const double across = trend.size() == 1 ? 0.5 : static_cast<double>(i) / static_cast<double>(last);
        const double down =
            worst == best ? 0.5
                          : static_cast<double>(trend[i].rank - best) / static_cast<double>(worst - best);
        run.push_back({area.left + static_cast<LONG>(std::lround(across * width)),
                       area.top + static_cast<LONG>(std::lround(down * height))});
    }
    if (!run.empty())
        runs.push_back(std::move(run));
    return runs;
}

bool TrackerList::create(HWND parent, int id, int dpi, HFONT font)
{
    m_parent = parent;
    m_dpi = dpi;
    m_list = CreateWindowExW(
        WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 0, 0, 0,
        parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (m_list == nullptr)
        return false;
    SendMessageW(m_list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const DWORD listStyle = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER;
    SendMessageW(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, listStyle, listStyle);
    return addColumns(dpi) && addRowTip(dpi) &&
           SetWindowSubclass(m_list, &TrackerList::procedure, 0, reinterpret_cast<DWORD_PTR>(this)) != FALSE;
}

bool TrackerList::addColumns(int dpi)
{
    for (size_t index = 0; index < kTrackerColumns.size(); ++index) {
        std::wstring caption = wideOfUtf8(kTrackerColumns[index].caption);
        LVCOLUMNW column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = MulDiv(kTrackerColumns[index].width, dpi, USER_DEFAULT_SCREEN_DPI);
        column.pszText = caption.data();
        column.iSubItem = static_cast<int>(index);
        if (SendMessageW(m_list, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column)) < 0)
            return false;
    }
    return true;
}

bool TrackerList::addRowTip(int dpi)
{
    // As in the result list: one tool, the whole list, whose text follows the line under the pointer.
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

LRESULT TrackerList::draw(NMLVCUSTOMDRAW& draw) const
{
    switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
        const size_t row = draw.nmcd.dwItemSpec;
        if (row >= m_rows.size())
            return CDRF_DODEFAULT;
        if (m_rows[row].failed)
            draw.clrText = kFailedText;
        // The sparkline goes over the trend cell once the list has drawn the line.
        return CDRF_NEWFONT | CDRF_NOTIFYPOSTPAINT;
    }
    case CDDS_ITEMPOSTPAINT:
        drawSparkline(draw.nmcd.hdc, static_cast<int>(draw.nmcd.dwItemSpec));
        return CDRF_DODEFAULT;
    default:
        return CDRF_DODEFAULT;
    }
}

RECT TrackerList::trendCell(int row) const
{
    RECT cell{};
    cell.top = static_cast<LONG>(kTrendColumn);
    cell.left = LVIR_BOUNDS;
    if (SendMessageW(m_list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell)) ==
        0)
        return {};
    const int inset = MulDiv(kSparklineInset, m_dpi, USER_DEFAULT_SCREEN_DPI);
    InflateRect(&cell, -inset, -inset);
    return cell;
}

void TrackerList::drawSparkline(HDC device, int row) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size())
        return;
    const TrackerRow& line = m_rows[static_cast<size_t>(row)];
    const RECT area = trendCell(row);
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    const size_t series = line.userShop ? 0 : 1;
    const int width = MulDiv(line.userShop ? 2 : 1, m_dpi, USER_DEFAULT_SCREEN_DPI);
    const UniquePen linePen(CreatePen(PS_SOLID, width, colourOf(seriesColour(series))));
    const SelectResult pen(device, linePen.get());
    for (const std::vector<POINT>& run : sparklineRuns(line.trend, area)) {
        if (run.size() == 1) {
            // A ranked check alone between gaps: a dot, as a line needs two.
            Rectangle(device, run[0].x - width, run[0].y - width, run[0].x + width + 1, run[0].y + width + 1);
            continue;
        }
        Polyline(device, run.data(), static_cast<int>(run.size()));
    }
}

int TrackerList::rowUnderPointer() const
{
    LVHITTESTINFO hit{};
    GetCursorPos(&hit.pt);
    ScreenToClient(m_list, &hit.pt);
    return static_cast<int>(SendMessageW(m_list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

void TrackerList::updateRowTip()
{
    m_rowTipRow = rowUnderPointer();
    std::wstring text;
    if (m_rowTipRow >= 0 && static_cast<size_t>(m_rowTipRow) < m_rows.size())
        text = wideOfUtf8(m_rows[static_cast<size_t>(m_rowTipRow)].tip);
    SendMessageW(m_rowTip, TTM_POP, 0, 0);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = m_parent;
    tool.uId = reinterpret_cast<UINT_PTR>(m_list);
    tool.lpszText = text.data();
    SendMessageW(m_rowTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

LRESULT CALLBACK TrackerList::procedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR self)
{
    auto& list = *reinterpret_cast<TrackerList*>(self);
    switch (message) {
    case WM_MOUSEMOVE:
        if (list.rowUnderPointer() != list.m_rowTipRow)
            list.updateRowTip();
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(control, &TrackerList::procedure, 0);
        list.m_list = nullptr;
        list.m_rowTip = nullptr;
        break;
    default:
        break;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

void TrackerList::setCell(int row, size_t column, const std::string& text)
{
    std::wstring cell = wideOfUtf8(text);
    LVITEMW item{};
    item.iSubItem = static_cast<int>(column);
    item.pszText = cell.data();
    SendMessageW(m_list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

void TrackerList::setRows(std::vector<TrackerRow> rows)
{
    const int64_t selected = selectedTrackedId();
    SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(m_list, LVM_DELETEALLITEMS, 0, 0);
    m_rows = std::move(rows);
    for (size_t row = 0; row < m_rows.size(); ++row) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(row);
        std::wstring first = wideOfUtf8(m_rows[row].cells[0]);
        item.pszText = first.data();
        if (SendMessageW(m_list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) !=
            static_cast<LRESULT>(row))
            break;
        for (size_t column = 1; column < kTrackerColumnCount; ++column) {
            if (column != kTrendColumn)
                setCell(static_cast<int>(row), column, m_rows[row].cells[column]);
        }
    }
    if (selected != 0)
        selectTracked(selected);
    SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(m_list, nullptr, TRUE);
    updateRowTip();
}

int TrackerList::firstRowOf(int64_t trackedId) const
{
    for (size_t row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].trackedId == trackedId)
            return static_cast<int>(row);
    }
    return -1;
}

int64_t TrackerList::selectedTrackedId() const
{
    if (m_list == nullptr)
        return 0;
    const auto row =
        static_cast<int>(SendMessageW(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    return row >= 0 && static_cast<size_t>(row) < m_rows.size() ? m_rows[static_cast<size_t>(row)].trackedId
                                                                : 0;
}

bool TrackerList::selectTracked(int64_t trackedId)
{
    const int row = firstRowOf(trackedId);
    if (row < 0)
        return false;
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    SendMessageW(m_list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    return true;
}

void TrackerList::setLastCheckText(int64_t trackedId, const std::string& text)
{
    const int row = firstRowOf(trackedId);
    if (row < 0)
        return;
    m_rows[static_cast<size_t>(row)].cells[kLastCheckColumn] = text;
    setCell(row, kLastCheckColumn, text);
}

} // namespace torvash
