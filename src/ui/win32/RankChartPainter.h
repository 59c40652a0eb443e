// SPDX-License-Identifier: MIT
#pragma once

#include "chart/RankChart.h"
#include "ui/TrackerView.h"

#include <windows.h>

#include <string>

namespace torvash {

constexpr COLORREF colourOf(ChartColour colour)
{
    return RGB(colour.red, colour.green, colour.blue);
}

/**
 * Paints the rank chart's scene with GDI: the grid at the ticks and their labels, the band of "not in
 * the pages covered", a line per seller (the user's shop thicker), and a mark at each check: a dot where
 * ranked, a square on the band, an x on the gap where the check failed. The scene's places are the
 * surface's pixels; widths grow with the DPI.
 */
class RankChartPainter
{
public:
    static constexpr COLORREF kBackground = RGB(0xFF, 0xFF, 0xFF);

    /** `font` is the caller's and must outlive the painter. */
    RankChartPainter(HFONT font, int dpi) : m_font(font), m_dpi(dpi) {}

    /** Paints the whole of `area` of `device`, the scene's origin at the area's top left. */
    void paint(HDC device, const RECT& area, const ChartScene& scene) const;
    /** Paints `area` with a message in its middle instead of a chart. */
    void paintMessage(HDC device, const RECT& area, const std::wstring& message) const;

private:
    void paintGrid(HDC device, POINT origin, const ChartScene& scene) const;
    void paintLabels(HDC device, POINT origin, const ChartScene& scene) const;
    void paintLines(HDC device, POINT origin, const ChartScene& scene) const;
    void paintMarks(HDC device, POINT origin, const ChartScene& scene) const;
    [[nodiscard]] int scaled(double pixels) const;

    HFONT m_font;
    int m_dpi;
};

} // namespace torvash
