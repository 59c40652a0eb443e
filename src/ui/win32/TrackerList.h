// SPDX-License-Identifier: MIT
#pragma once

#include "ui/TrackerView.h"
#include "ui/win32/ReportList.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace torvash {

/**
 * The tracker's report-view list: a line per seller of each tracked keyword, the latest failed ones in
 * red, the trend column drawn as a sparkline (a failed check is a gap in it), and a tip under the
 * pointer with the line's rank and place. Selecting any line of a keyword selects the keyword.
 */
class TrackerList
{
public:
    static constexpr COLORREF kFailedText =
        RGB(kFailedLineText.red, kFailedLineText.green, kFailedLineText.blue);

    TrackerList() = default;
    TrackerList(const TrackerList&) = delete;
    TrackerList& operator=(const TrackerList&) = delete;

    /** Makes the list as the child `id` of `parent`; false when it cannot be made. */
    bool create(HWND parent, int id, int dpi, HFONT font);
    [[nodiscard]] HWND handle() const { return m_list; }

    /** The parent's answer to the list's NM_CUSTOMDRAW. */
    LRESULT draw(NMLVCUSTOMDRAW& draw) const;

    /** Shows these lines, the selected keyword kept selected while it is among them. */
    void setRows(std::vector<TrackerRow> rows);
    [[nodiscard]] const std::vector<TrackerRow>& rows() const { return m_rows; }
    /** The keyword of the selected line; 0 when none is selected. */
    [[nodiscard]] int64_t selectedTrackedId() const;
    /** Selects the keyword's first line and shows it; false when it is not listed. */
    bool selectTracked(int64_t trackedId);
    /** Puts `text` (UTF-8) in the keyword's last-check cell, as a check in progress says where it is. */
    void setLastCheckText(int64_t trackedId, const std::string& text);
    /** The sparkline's place in the line's trend cell, in the list's client area. */
    [[nodiscard]] RECT trendCell(int row) const;

private:
    static LRESULT CALLBACK procedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR subclass, DWORD_PTR self);
    bool addColumns(int dpi);
    [[nodiscard]] std::wstring tipTextOf(int row) const;
    void setCell(int row, size_t column, const std::string& text);
    [[nodiscard]] int firstRowOf(int64_t trackedId) const;
    void drawSparkline(HDC device, int row) const;

    HWND m_list = nullptr;
    RowTip m_rowTip;
    int m_dpi = USER_DEFAULT_SCREEN_DPI;
    std::vector<TrackerRow> m_rows;
};

/**
 * The sparkline's points for a seller's recent standings within `area`: best rank at the top, the
 * worst seen at the bottom; one run of points per stretch between checks that did not rank it.
 */
std::vector<std::vector<POINT>> sparklineRuns(const std::vector<SellerStanding>& trend, RECT area);

} // namespace torvash
