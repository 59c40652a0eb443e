// SPDX-License-Identifier: MIT
#pragma once

#include "chart/RankChart.h"
#include "ui/TrackerView.h"
#include "ui/win32/BaseWindow.h"
#include "ui/win32/RankChartPainter.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace torvash {

/**
 * The tracker's chart as a child window: a keyword's checks laid out again at each size, painted
 * through a bitmap so that resizing does not flicker, with the tip of the mark under the pointer; or a
 * message in its place.
 */
class RankChartView : public BaseWindow<RankChartView>
{
public:
    explicit RankChartView(const Utf8Conversion& text) : m_text(text) {}
    ~RankChartView() { destroy(); }
    RankChartView(const RankChartView&) = delete;
    RankChartView& operator=(const RankChartView&) = delete;

    /** `font` is the caller's and outlives the view. */
    bool create(HWND parent, int id, HFONT font, int dpi);

    void showMessage(const std::string& utf8);
    /** A keyword's checks, oldest first, over `range` up to `now`. */
    void showChecks(std::vector<CheckStanding> standings, TrackedKeyword tracked, ChartRange range,
                    UnixSeconds now, int64_t localOffset);

    /** What is drawn: the scene, when checks are shown; the message otherwise. */
    [[nodiscard]] const std::optional<ChartScene>& scene() const { return m_scene; }
    [[nodiscard]] const std::wstring& message() const { return m_message; }
    /** The tip the pointer would get at `point` of the client area; empty where there is no mark. */
    [[nodiscard]] std::wstring tipAt(POINT point) const;

private:
    friend class BaseWindow<RankChartView>;
    static constexpr const wchar_t* kClassName = L"TorvashRankChart";
    static WindowClassLook classLook() { return {IDC_ARROW, nullptr}; }
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void layOut();
    void paint();
    bool addTip();
    void updateTip(POINT pointer);

    const Utf8Conversion& m_text;
    std::optional<RankChartPainter> m_painter;
    int m_dpi = USER_DEFAULT_SCREEN_DPI;
    HWND m_tip = nullptr; // owned by this window
    int64_t m_tipArea = -1;

    std::wstring m_message;
    std::vector<CheckStanding> m_standings;
    TrackedKeyword m_tracked;
    ChartRange m_range = ChartRange::Month;
    UnixSeconds m_now = 0;
    int64_t m_localOffset = 0;
    std::optional<ChartScene> m_scene;
};

} // namespace torvash
