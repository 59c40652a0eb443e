// SPDX-License-Identifier: MIT
#pragma once

#include "ui/TrackerSession.h"
#include "ui/win32/BaseWindow.h"
#include "ui/win32/ChineseFont.h"
#include "ui/win32/RankChartView.h"
#include "ui/win32/TrackerList.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace torvash {

/** The tracker's controls besides its buttons (whose identifiers are TrackerButton's). */
enum class TrackerControl : int
{
    List = 210,
    FirstRange = 220, // one per chart range, in kChartRanges' order
    Chart = 230,
    Checks = 240,
    Status = 250,
    Message = 260,
};

struct TrackerWindowOptions
{
    /** The value under HKCU\Software\Torvash that keeps the window's size and place (a WINDOWPLACEMENT);
     *  empty: neither read nor kept. */
    std::wstring placementValue = L"TrackerWindowPlacement";
};

/**
 * The tracker window: its five buttons along the top, the list of tracked keywords and their sellers,
 * the chart's range buttons, the chart of the selected keyword, the table of its checks, and a status
 * line. The list's place shows the empty state's message, or why the history could not be opened.
 * Check runs go on in the session's thread; their events come back as messages of this window, and
 * none runs once the window is gone. Everything here runs on the thread that made the window.
 */
class TrackerWindow : public BaseWindow<TrackerWindow>
{
public:
    [[nodiscard]] static std::wstring title();

    TrackerWindow(TrackerSetup setup, TrackerWindowOptions options = {});
    ~TrackerWindow();
    TrackerWindow(const TrackerWindow&) = delete;
    TrackerWindow& operator=(const TrackerWindow&) = delete;

    /** Makes the window at its remembered place, not yet shown; false when it cannot be made. */
    bool create();
    /** Shows the window, then opens the history: the loading message shows until it is read. */
    void show(int showCommand = SW_SHOWNORMAL);
    /** Called while the window is destroyed, after the session has ended. */
    void setClosingStep(std::function<void()> step) { m_closing = std::move(step); }

    [[nodiscard]] HWND button(TrackerButton id) const;
    [[nodiscard]] HWND control(TrackerControl id) const;
    [[nodiscard]] HWND rangeButton(ChartRange range) const;
    /** Null once the window is closing. */
    [[nodiscard]] TrackerSession* session() { return m_session.get(); }
    [[nodiscard]] const TrackerList& list() const { return m_list; }
    [[nodiscard]] const RankChartView& chart() const { return m_chart; }
    /** The state's message in the list's place; empty while the list shows. */
    [[nodiscard]] const std::wstring& message() const { return m_message; }
    [[nodiscard]] const std::wstring& statusText() const { return m_status; }
    [[nodiscard]] ChartRange range() const { return m_range; }

    [[nodiscard]] int64_t selectedTrackedId() const { return m_list.selectedTrackedId(); }
    void selectTracked(int64_t trackedId);
    /** Adds a keyword and selects it; its id, or 0 when it was not kept (the status says why). A keyword
     *  already tracked with the same first seller is selected instead. While the keywords are still read,
     *  it is added once they are in (0 meanwhile). */
    int64_t track(TrackedKeyword tracked);

    // What the buttons do.
    void addKeyword();
    void editSelected();
    void removeSelected();
    void checkNow();
    void exportCsv();
    /** Writes the history's CSV to FILE.partial and renames it over `file`; false when it could not. */
    bool exportCsvTo(const std::wstring& file);
    void setRange(ChartRange range);

private:
    friend class BaseWindow<TrackerWindow>;
    static constexpr const wchar_t* kClassName = L"TorvashTrackerWindow";
    static WindowClassLook classLook() { return {IDC_ARROW, GetSysColorBrush(COLOR_BTNFACE)}; }
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleNotification(const NMHDR& notification);
    void handleCommand(int id, int code);
    bool buildControls();
    HWND addControl(const wchar_t* className, const std::wstring& text, DWORD style, int id);
    bool addChecksTable();
    void layOut();
    void openHistory();
    void refreshAll();
    void refreshSelection();
    void fillChecksTable(const CheckTable& table);
    LRESULT drawChecksRow(NMLVCUSTOMDRAW& draw) const;
    void showMessage(const std::wstring& message);
    void setStatus(std::wstring status);
    void postEvent(std::function<void()> event);
    void runEvent(LPARAM event);
    void dropPendingEvents();
    void closing();
    [[nodiscard]] std::optional<TrackedKeyword> askKeyword(const std::wstring& title,
                                                           const TrackedKeyword& initial);
    [[nodiscard]] UnixSeconds now() const { return m_setup.clock(); }
    [[nodiscard]] int scaled(int pixels) const { return MulDiv(pixels, m_dpi, USER_DEFAULT_SCREEN_DPI); }

    const TrackerSetup m_setup;
    const TrackerWindowOptions m_options;
    std::unique_ptr<TrackerSession> m_session;
    std::optional<TrackedKeyword> m_pendingTrack; // to track once the keywords are in
    std::atomic<HWND> m_eventTarget{nullptr};     // this window, for the session's thread
    std::function<void()> m_closing;

    int m_dpi = USER_DEFAULT_SCREEN_DPI;
    std::optional<ChineseFont> m_font;
    TrackerList m_list;
    RankChartView m_chart;
    HWND m_checks = nullptr;
    HWND m_statusBar = nullptr;
    std::vector<bool> m_failedChecks; // the checks table's red lines
    std::wstring m_message;
    std::wstring m_status;
    ChartRange m_range = ChartRange::Month;
    int64_t m_shownId = -1; // the keyword the chart and table show
    bool m_refreshing = false;
    bool m_runNotKept = false; // a check of the run under way could not be kept
};

} // namespace torvash
