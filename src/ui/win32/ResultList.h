// SPDX-License-Identifier: MIT
#pragma once

#include "run/RunFrontEnd.h"
#include "ui/win32/LayoutToWin32.h"
#include "ui/win32/ReportList.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace torvash {

/**
 * The report-view list of a search's rows, with its three columns: found rows on green and in bold,
 * failed rows and pages without listings in red, and a tip under the pointer telling a found row's
 * place and rank or a failed row's reason. It keeps the rows as the run handed them over, in GBK.
 */
class ResultList
{
public:
    static constexpr COLORREF kFoundBackground = colourOf(kFoundRowBackground);
    static constexpr COLORREF kFailedText = colourOf(kFailedRowText);

    ResultList() = default;
    ResultList(const ResultList&) = delete;
    ResultList& operator=(const ResultList&) = delete;

    /** Makes the list as the child `id` of `parent` at the given place (already scaled), in `font`, its
     *  found rows in `boldFont` (none: in `font`); false when it cannot be made. */
    bool create(HWND parent, int id, RECT place, int dpi, HFONT font, HFONT boldFont);
    /** Null before `create` and once the list has been destroyed. */
    [[nodiscard]] HWND handle() const { return m_list; }

    /** The parent's answer to the list's NM_CUSTOMDRAW. */
    LRESULT drawRow(NMLVCUSTOMDRAW& draw) const;

    /** The first selected row, or -1. */
    [[nodiscard]] int32_t selectedRow() const;
    /** The cell's whole text; empty for a row or column that does not exist, row -1 included. */
    [[nodiscard]] Text cellText(int32_t row, int32_t column) const;

    void clear();
    void append(const ResultRow& row);
    /** Rows added with the list's drawing held until the last is in. */
    void append(std::span<const ResultRow> rows);

private:
    static LRESULT CALLBACK procedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR subclass, DWORD_PTR self);
    bool addColumns(int dpi);
    [[nodiscard]] std::wstring tipTextOf(int row) const;

    HWND m_list = nullptr;
    RowTip m_rowTip;
    HFONT m_boldFont = nullptr;
    std::vector<ResultRow> m_rows;
};

} // namespace torvash
