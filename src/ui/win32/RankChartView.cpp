// SPDX-License-Identifier: MIT
#include "ui/win32/RankChartView.h"

#include "system/win32/Win32Handles.h"
#include "text/win32/Utf8Text.h"
#include "ui/win32/WindowTip.h"

#include <commctrl.h>

namespace torvash {

bool RankChartView::create(HWND parent, int id, HFONT font, int dpi)
{
    // The DPI is kept before the window exists because addTip sizes the tip with it, and the
    // painter is made first because paint dereferences m_painter without a check.
    m_dpi = dpi;
    m_painter.emplace(font, dpi);
    if (!createWindow(L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, 0, parent))
        return false;
    // createWindow was not given the control id, so it is set on the window afterwards.
    SetWindowLongPtrW(handle(), GWLP_ID, id);
    return addTip();
}

bool RankChartView::addTip()
{
    m_tip = createWindowTip(handle(), handle(), 400, m_dpi);
    return m_tip != nullptr;
}

void RankChartView::showMessage(const std::string& utf8)
{
    m_message = wideOfUtf8(utf8);
    m_standings.clear();
    // With the scene reset, paint takes the message branch.
    m_scene.reset();
    InvalidateRect(handle(), nullptr, FALSE);
}

void RankChartView::showChecks(std::vector<CheckStanding> standings, TrackedKeyword tracked, ChartRange range,
                               UnixSeconds now, int64_t localOffset)
{
    m_message.clear();
    m_standings = std::move(standings);
    m_tracked = std::move(tracked);
    m_range = range;
    m_now = now;
    m_localOffset = localOffset;
    layOut();
}

void RankChartView::layOut()
{
    // Only a chart is laid out again; while a message is shown the scene stays empty.
    if (m_message.empty()) {
        RECT client{};
        GetClientRect(handle(), &client);
        m_scene = layOutRankChart(
            chartInputOf(m_standings, m_tracked, m_range, m_now, client.right, client.bottom, m_localOffset),
            m_text);
    }
    // The hit areas have just changed, so the remembered area is dropped; the next mouse move then
    // always sends the tip new text.
    m_tipArea = -1;
    InvalidateRect(handle(), nullptr, FALSE);
}

void RankChartView::paint()
{
    PAINTSTRUCT painting{};
    const HDC device = BeginPaint(handle(), &painting);
    RECT client{};
    GetClientRect(handle(), &client);
    // Painted whole into a bitmap first and copied in one go: the window never shows a half-drawn chart.
    const UniqueDc memory(CreateCompatibleDC(device));
    // The bitmap is made compatible with the window's device rather than the memory device, which
    // would give a monochrome bitmap; each side is at least 1 pixel.
    const UniqueBitmap bitmap(
        CreateCompatibleBitmap(device, std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1)));
    if (memory && bitmap) {
        const SelectResult selected(memory.get(), bitmap.get());
        if (m_scene)
            m_painter->paint(memory.get(), client, *m_scene);
        else
            m_painter->paintMessage(memory.get(), client, m_message);
        // Copies the finished picture from the bitmap's origin over the client area.
        BitBlt(device, 0, 0, client.right, client.bottom, memory.get(), 0, 0, SRCCOPY);
    }
    EndPaint(handle(), &painting);
}

std::wstring RankChartView::tipAt(POINT point) const
{
    if (!m_scene)
        return {};
    // hitAt gives an index into hitAreas, or a negative number where no mark is under the point.
    const int64_t area = m_scene->hitAt({static_cast<double>(point.x), static_cast<double>(point.y)});
    return area < 0 ? std::wstring() : wideOfUtf8(m_scene->hitAreas[static_cast<size_t>(area)].tip);
}

void RankChartView::updateTip(POINT pointer)
{
    const int64_t area =
        m_scene ? m_scene->hitAt({static_cast<double>(pointer.x), static_cast<double>(pointer.y)}) : -1;
    // Moves within the same mark, or over no mark at all, leave the tip as it is.
    if (area == m_tipArea)
        return;
    m_tipArea = area;
    std::wstring text = tipAt(pointer);
    // The shown tip is popped so that the new text appears on its next showing. An empty text
    // means no tip.
    SendMessageW(m_tip, TTM_POP, 0, 0);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // The tool is named by hwnd and uId, both this window's own handle here, as given to
    // createWindowTip.
    tool.hwnd = handle();
    tool.uId = reinterpret_cast<UINT_PTR>(handle());
    tool.lpszText = text.data();
    SendMessageW(m_tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

LRESULT RankChartView::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // the paint covers every pixel
    case WM_PAINT:
        paint();
        return 0;
    case WM_SIZE:
        layOut();
        return 0;
    case WM_MOUSEMOVE:
        // The words are cast to short because a pointer left or above the client area gives
        // negative coordinates.
        updateTip({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    case WM_NCDESTROY:
        m_tip = nullptr; // gone with its owner
        break;
    default:
        break;
    }
    return DefWindowProcW(handle(), message, wParam, lParam);
}

} // namespace torvash
