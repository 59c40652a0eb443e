// SPDX-License-Identifier: MIT
#include "ui/win32/TrackerList.h"

#include "system/win32/Win32Handles.h"
#include "text/win32/Utf8Text.h"
#include "ui/win32/RankChartPainter.h"

#include <algorithm>
#include <cmath>

namespace torvash {

namespace {

// Positions of the trend and last-check cells, used both as indexes into a row's `cells` and as
// list subitem numbers; `setRows` gives the trend cell no text because `drawSparkline` paints over
// it.
constexpr size_t kTrendColumn = static_cast<size_t>(TrackerColumn::Trend);
constexpr size_t kLastCheckColumn = static_cast<size_t>(TrackerColumn::LastCheck);
// Gap in pixels at 96 DPI between the trend cell's edges and its sparkline; `trendCell` scales it
// by `m_dpi`.
constexpr int kSparklineInset = 3;

} // namespace

// Spreads the entries evenly across the width by their position in `trend`, and down the height by
// rank between the best and worst ranked entries. Unranked entries close the current run. Example:
// ranks 3, 5, unranked, 7, 3 in a 100×20 area at 0,0 give best 3, worst 7 and last 4, so the runs
// are (0,0),(25,10) and (75,20),(100,0).
std::vector<std::vector<POINT>> sparklineRuns(const std::vector<SellerStanding>& trend, RECT area)
{
    std::vector<std::vector<POINT>> runs;
    if (trend.empty())
        return runs;
    // The first ranked entry replaces both starting values. When no entry is ranked they are never
    // read, because every entry then closes a run and no point is made.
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
    // Divisor for the horizontal position, kept at least 1 so a one-entry trend cannot divide by
    // zero. That entry is centred by the check below instead.
    const size_t last = std::max<size_t>(trend.size() - 1, 1);
    std::vector<POINT> run;
    for (size_t i = 0; i < trend.size(); ++i) {
        if (trend[i].standing != Standing::Ranked) {
            if (!run.empty())
                runs.push_back(std::move(run));
            // Clearing after the move puts `run` back into a known empty state before it is
            // reused.
            run.clear();
            continue;
        }
        // A lone entry sits mid-width; otherwise the first entry is at the left edge and the last
        // at the right.
        const double across = trend.size() == 1 ? 0.5 : static_cast<double>(i) / static_cast<double>(last);
        // Equal best and worst ranks, including a single ranked entry, put the line at mid-height
        // instead of dividing by zero.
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

// `m_dpi` is set first because `addColumns` and `trendCell` scale by it. Each step runs only if
// the previous one succeeded. The row tip gets its text through `tipTextOf`, and `this` is passed
// to the subclass so `procedure` can reach this object.
bool TrackerList::create(HWND parent, int id, int dpi, HFONT font)
{
    m_dpi = dpi;
    m_list = createReportList(parent, id, font, LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    return m_list != nullptr && addColumns(dpi) &&
           m_rowTip.create(parent, m_list, dpi, [this](int row) { return tipTextOf(row); }) &&
           SetWindowSubclass(m_list, &TrackerList::procedure, 0, reinterpret_cast<DWORD_PTR>(this)) != FALSE;
}

bool TrackerList::addColumns(int dpi)
{
    for (size_t index = 0; index < kTrackerColumns.size(); ++index) {
        if (!insertReportColumn(m_list, index, wideOfUtf8(kTrackerColumns[index].caption),
                                kTrackerColumns[index].width, dpi))
            return false;
    }
    return true;
}

LRESULT TrackerList::draw(NMLVCUSTOMDRAW& draw) const
{
    switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
        // The item spec is the row index. Rows beyond `m_rows` are left to the list's default
        // drawing.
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

// `LVM_GETSUBITEMRECT` reads the subitem number from `top` and the kind of rectangle from `left`.
// A failed call returns an empty rectangle, which `drawSparkline` skips. At 192 DPI the inset is
// `MulDiv(3, 192, 96)` = 6 pixels on each side.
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
    // The user's own shop uses the first series colour and a pen twice as wide as that of the
    // other sellers.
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

std::wstring TrackerList::tipTextOf(int row) const
{
    // Rows outside `m_rows` get no tip text.
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size())
        return {};
    return wideOfUtf8(m_rows[static_cast<size_t>(row)].tip);
}

// `self` is the `TrackerList` given to `SetWindowSubclass` in `create`.
LRESULT CALLBACK TrackerList::procedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR self)
{
    auto& list = *reinterpret_cast<TrackerList*>(self);
    switch (message) {
    case WM_MOUSEMOVE:
        list.m_rowTip.followPointer();
        break;
    // On the control's last message the subclass is removed and the handle cleared, so
    // `selectedTrackedId` returns 0 from then on and the tip drops the control.
    case WM_NCDESTROY:
        RemoveWindowSubclass(control, &TrackerList::procedure, 0);
        list.m_list = nullptr;
        list.m_rowTip.forget();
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
    // Read before the items are deleted, because deleting them also removes the selection.
    const int64_t selected = selectedTrackedId();
    // Redrawing is off while every item is rebuilt and is turned back on, with one full repaint,
    // at the end.
    SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(m_list, LVM_DELETEALLITEMS, 0, 0);
    m_rows = std::move(rows);
    for (size_t row = 0; row < m_rows.size(); ++row) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(row);
        std::wstring first = wideOfUtf8(m_rows[row].cells[0]);
        item.pszText = first.data();
        // The insert returns the new item's index. On any other result filling stops, leaving
        // `m_rows` longer than the list.
        if (SendMessageW(m_list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) !=
            static_cast<LRESULT>(row))
            break;
        for (size_t column = 1; column < kTrackerColumnCount; ++column) {
            if (column != kTrendColumn)
                setCell(static_cast<int>(row), column, m_rows[row].cells[column]);
        }
    }
    // 0 means nothing was selected. The keyword's first line is selected again only if it is still
    // listed.
    if (selected != 0)
        selectTracked(selected);
    SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(m_list, nullptr, TRUE);
    m_rowTip.refresh();
}

// A keyword may have several lines, one per seller. This returns the first of them, or −1 when it
// has none.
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
    // Searching from −1 for `LVNI_SELECTED` finds the first selected item, or −1 when none is
    // selected, and −1 maps to 0.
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
    // Setting the focus state together with the selection moves the keyboard focus to the same
    // line.
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    // `FALSE` asks for the line to be scrolled fully into view.
    SendMessageW(m_list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
    return true;
}

void TrackerList::setLastCheckText(int64_t trackedId, const std::string& text)
{
    const int row = firstRowOf(trackedId);
    if (row < 0)
        return;
    // Only the keyword's first line is changed, and `m_rows` is kept matching the cell so `rows()`
    // reports the same text.
    m_rows[static_cast<size_t>(row)].cells[kLastCheckColumn] = text;
    setCell(row, kLastCheckColumn, text);
}

} // namespace torvash
