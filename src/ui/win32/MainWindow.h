// SPDX-License-Identifier: MIT
#pragma once

#include "run/PageAddressList.h"
#include "run/RunFrontEnd.h"
#include "system/win32/Win32Handles.h"
#include "ui/MainWindowLayout.h"
#include "ui/win32/BaseWindow.h"
#include "ui/win32/ChineseFont.h"
#include "ui/win32/Hyperlink.h"
#include "ui/win32/ResultList.h"
#include "ui/win32/WebAddress.h"

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace torvash {

class WindowFrontEnd;

/**
 * The program's window: the keyword and seller fields with their captions, the search button, the
 * hyperlink, and the result list, which follows the window's size. Everything here runs on the thread
 * that created the window, but `controls()`, the run's front end, which may be called from any thread.
 */
class MainWindow : public BaseWindow<MainWindow>
{
public:
    /** The window's title when no run is in progress. */
    [[nodiscard]] static std::wstring title();
    /** Found rows stand out on green and in bold; failed rows are red. */
    static constexpr COLORREF kFoundBackground = ResultList::kFoundBackground;
    static constexpr COLORREF kFailedText = ResultList::kFailedText;
    static constexpr COLORREF kHyperlinkHover = Hyperlink::kHoverText;

    MainWindow(PageAddressList& addresses, AddressOpener opener);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    /** Makes the window and its controls, centred on the screen and not yet shown; false when it
     *  cannot be made. */
    bool create();
    void show(int showCommand = SW_SHOWNORMAL);
    [[nodiscard]] HWND control(ControlId id) const;

    /** The run's front end on this window; safe from any thread, and inert once the window closes. */
    RunFrontEnd& controls();

    /** Called on the button's click, once both fields have a GBK form. */
    void setSearchStarter(std::function<void()> start) { m_startSearch = std::move(start); }
    /** Called while the window is destroyed, after the controls have gone inert: ends a run in progress
     *  without waiting for it (a run may be holding on to a message box further up this stack). */
    void setClosingStep(std::function<void()> step) { m_closing = std::move(step); }

    /** Gives the window's system menu, after a separator, the item that calls `open`. */
    void setTrackerOpener(std::function<void()> open);
    /** Gives the row menu, after a separator below its items, the item that calls `track` with the last
     *  search's keyword and seller (GBK). */
    void setSearchTracker(std::function<void(const Text& keyword, const Text& seller)> track)
    {
        m_trackSearch = std::move(track);
    }

    /**
     * The keys the window handles before a message is dispatched: a plain Esc closes it, and Tab moves
     * among the list, the fields and the button. Every loop that gets this thread's messages while the
     * window is open passes each one here first; true when it was used up.
     */
    bool translateWindowKeys(MSG& message);

    /** Fits the result list to the client area as `resultListPlace` says (0 x 0 while minimised). */
    void FitResultList();
    /** The first selected row, or -1. */
    [[nodiscard]] int32_t SelectedResultRow() const;
    /** The cell's whole text; empty for a row or column that does not exist, row -1 included. */
    [[nodiscard]] Text ResultCellText(int32_t row, int32_t column) const;
    /** The row menu, offered at the pointer for the selected row when its page cell is filled; its
     *  command comes afterwards, as a message of its own. */
    void ShowRowMenu();
    void OpenSearchPage();
    void OpenItemPage();
    void OpenAddress(TextView address);

    // The operations of the run's front end, on the window's thread.
    [[nodiscard]] std::wstring fieldText(InputField field) const;
    void setRunning(bool running);
    void clearRows();
    void appendRow(const ResultRow& row);
    /** Rows added with the list's drawing held until the last is in. */
    void appendRows(std::span<const ResultRow> rows);
    void setCaption(const std::wstring& caption);

private:
    friend class BaseWindow<MainWindow>;

    static constexpr const wchar_t* kClassName = L"TorvashMainWindow";
    static WindowClassLook classLook() { return {IDC_ARROW, GetSysColorBrush(COLOR_BTNFACE)}; }
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleNotification(const NMHDR& notification);
    bool buildControls();
    void startSearch();
    void closing();
    [[nodiscard]] int scaled(int pixels) const;

    PageAddressList& m_addresses;
    AddressOpener m_opener;
    std::function<void()> m_startSearch;
    std::function<void()> m_closing;
    std::function<void()> m_openTracker;
    std::function<void(const Text&, const Text&)> m_trackSearch;
    std::optional<std::pair<Text, Text>> m_lastSearch; // its keyword and seller, once one has started
    std::unique_ptr<WindowFrontEnd> m_controls;

    HWND m_focusBeforeDeactivation = nullptr;
    int m_dpi = USER_DEFAULT_SCREEN_DPI;
    std::optional<ChineseFont> m_font; // chosen once the DPI is known
    UniqueIcon m_bigIcon;
    UniqueIcon m_smallIcon;
    ResultList m_results;
    Hyperlink m_hyperlink;
};

} // namespace torvash
