// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstddef>
#include <functional>
#include <string>

namespace torvash {

/** A report list view as the windows use them: rows selected whole, drawn through a buffer, in `font`;
 *  `style` adds to the child, visible, tab-stop report style. Nothing when it cannot be made. */
HWND createReportList(HWND parent, int id, HFONT font, DWORD style, RECT place = {});

/** Inserts column `index` with its caption and its width in pixels at 96 DPI; false when refused. */
bool insertReportColumn(HWND list, size_t index, std::wstring caption, int width, int dpi);

/**
 * A tip over a whole list whose text follows the row under the pointer. It is a tooltip of the parent's
 * own rather than the list's info tips, which not every implementation of the list view has; one tool,
 * the whole list. A tip with an empty text does not show.
 */
class RowTip
{
public:
    /** The text of a row, -1 for the space below the rows. */
    using TextOfRow = std::function<std::wstring(int row)>;

    bool create(HWND parent, HWND list, int dpi, TextOfRow textOf);
    /** On the list's mouse moves: takes the text of the row under the pointer when it is another row. */
    void followPointer();
    /** Takes the text of the row under the pointer again, after the rows changed. */
    void refresh();
    /** The tip goes with its owner, the parent, as the list is destroyed. */
    void forget() { m_tip = nullptr; }

private:
    [[nodiscard]] int rowUnderPointer() const;

    HWND m_parent = nullptr;
    HWND m_list = nullptr;
    HWND m_tip = nullptr;
    TextOfRow m_textOf;
    int m_row = -1; // the row whose text the tip has
};

} // namespace torvash
