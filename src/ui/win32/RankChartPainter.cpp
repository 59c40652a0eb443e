// SPDX-License-Identifier: MIT
#include "ui/win32/RankChartPainter.h"

#include "system/win32/Win32Handles.h"
#include "text/win32/Utf8Text.h"

#include <cmath>
#include <vector>

namespace torvash {

namespace {

// kMarkRadius is scaled to the DPI before use, while the band half height and label gap are added
// to scene coordinates as they stand.
constexpr double kMarkRadius = 3;
constexpr double kBandHalfHeight = 6;
constexpr double kLabelGap = 4;

// Scene coordinates are measured from the area's top-left corner and rounded to the nearest pixel.
// With origin (10, 20) and point (3.5, 4.4), the result is (14, 24).
POINT pointOf(POINT origin, ChartPoint at)
{
    return {origin.x + static_cast<LONG>(std::lround(at.x)), origin.y + static_cast<LONG>(std::lround(at.y))};
}

UniquePen solidPen(double width, COLORREF colour)
{
    // A geometric pen keeps its width at the joints and ends, which a cosmetic one wider than 1 does not.
    LOGBRUSH brush{BS_SOLID, colour, 0};
    // The width is rounded to whole pixels, with a minimum of 1: 0.4 gives 1, and 2.6 gives 3.
    return UniquePen(ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                                  static_cast<DWORD>(std::max(1.0, std::round(width))), &brush, 0, nullptr));
}

// An opaque ExtTextOutW with no text fills the rectangle in the background colour without making a
// brush. It leaves that colour set in the DC.
void fill(HDC device, RECT area, COLORREF colour)
{
    SetBkColor(device, colour);
    ExtTextOutW(device, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
}

void line(HDC device, POINT from, POINT to)
{
    MoveToEx(device, from.x, from.y, nullptr);
    LineTo(device, to.x, to.y);
}

} // namespace

int RankChartPainter::scaled(double pixels) const
{
    // At 144 DPI, scaled(1.5) is lround(2.25) = 2; at 96 DPI it is lround(1.5) = 2.
    return static_cast<int>(std::lround(pixels * m_dpi / USER_DEFAULT_SCREEN_DPI));
}

void RankChartPainter::paint(HDC device, const RECT& area, const ChartScene& scene) const
{
    // The whole area is cleared before anything is drawn on it.
    fill(device, area, kBackground);
    const POINT origin{area.left, area.top};
    // The font stays selected for the whole paint, so labels are measured and drawn with it.
    const SelectResult font(device, m_font);
    // Each layer is drawn over the one before, so marks end up above lines, and lines above labels
    // and the grid.
    paintGrid(device, origin, scene);
    paintLabels(device, origin, scene);
    paintLines(device, origin, scene);
    paintMarks(device, origin, scene);
}

void RankChartPainter::paintMessage(HDC device, const RECT& area, const std::wstring& message) const
{
    fill(device, area, kBackground);
    const SelectResult font(device, m_font);
    SetBkMode(device, TRANSPARENT);
    SetTextColor(device, colourOf(kAxisText));
    RECT place = area;
    // The message is drawn centred on a single line, with & shown as itself.
    DrawTextW(device, message.c_str(), static_cast<int>(message.size()), &place,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void RankChartPainter::paintGrid(HDC device, POINT origin, const ChartScene& scene) const
{
    const ChartRect& plot = scene.plot;
    // The band spans the plot's width. One pixel is added on the right and bottom because RECT
    // edges are exclusive, so a bandY of 100 fills rows 94 to 106.
    const RECT band{pointOf(origin, {plot.left, 0}).x, pointOf(origin, {0, scene.bandY - kBandHalfHeight}).y,
                    pointOf(origin, {plot.left + plot.width, 0}).x + 1,
                    pointOf(origin, {0, scene.bandY + kBandHalfHeight}).y + 1};
    fill(device, band, colourOf(kNotInPagesBand));
    const UniquePen grid(CreatePen(PS_SOLID, 1, colourOf(kGridLine)));
    const SelectResult pen(device, grid.get());
    // Rank ticks give horizontal lines, and time ticks give vertical lines.
    for (const ChartTick& tick : scene.rankTicks)
        line(device, pointOf(origin, {plot.left, tick.at}),
             pointOf(origin, {plot.left + plot.width, tick.at}));
    for (const ChartTick& tick : scene.timeTicks)
        line(device, pointOf(origin, {tick.at, plot.top}),
             pointOf(origin, {tick.at, plot.top + plot.height}));
}

void RankChartPainter::paintLabels(HDC device, POINT origin, const ChartScene& scene) const
{
    SetBkMode(device, TRANSPARENT);
    SetTextColor(device, colourOf(kAxisText));
    const ChartRect& plot = scene.plot;
    SetTextAlign(device, TA_RIGHT | TA_BASELINE);
    TEXTMETRICW metrics{};
    GetTextMetricsW(device, &metrics);
    // With baseline alignment, moving down half the ascent centres the label's letters on the
    // tick's line.
    const int halfAscent = static_cast<int>(metrics.tmAscent / 2);
    for (const ChartTick& tick : scene.rankTicks) {
        const std::wstring label = wideOfUtf8(tick.label);
        // Rank labels are right-aligned, ending kLabelGap to the left of the plot.
        const POINT at = pointOf(origin, {plot.left - kLabelGap, tick.at});
        TextOutW(device, at.x, at.y + halfAscent, label.c_str(), static_cast<int>(label.size()));
    }
    SetTextAlign(device, TA_CENTER | TA_TOP);
    for (const ChartTick& tick : scene.timeTicks) {
        const std::wstring label = wideOfUtf8(tick.label);
        // Time labels are centred under their tick, just below the band.
        const POINT at = pointOf(origin, {tick.at, scene.bandY + kBandHalfHeight + kLabelGap});
        TextOutW(device, at.x, at.y, label.c_str(), static_cast<int>(label.size()));
    }
    // Restores the DC's default alignment for any text drawn later.
    SetTextAlign(device, TA_LEFT | TA_TOP);
}

void RankChartPainter::paintLines(HDC device, POINT origin, const ChartScene& scene) const
{
    for (const ChartScene::Line& chartLine : scene.lines) {
        // A line needs two points; a line with fewer draws nothing here.
        if (chartLine.points.size() < 2)
            continue; // a single check between gaps is its mark alone
        // Series 0 is the user's shop and gets the wider line.
        const bool userShop = chartLine.series == 0;
        const UniquePen linePen = solidPen(scaled(userShop ? kUserShopLineWidth : kCompetitorLineWidth),
                                           colourOf(seriesColour(chartLine.series)));
        const SelectResult pen(device, linePen.get());
        std::vector<POINT> points;
        points.reserve(chartLine.points.size());
        for (const ChartPoint& point : chartLine.points)
            points.push_back(pointOf(origin, point));
        Polyline(device, points.data(), static_cast<int>(points.size()));
    }
}

void RankChartPainter::paintMarks(HDC device, POINT origin, const ChartScene& scene) const
{
    // Marks span from −radius to +radius inclusive, since the right and bottom edges are
    // exclusive; radius 3 gives a mark 7 pixels across.
    const int radius = scaled(kMarkRadius);
    // The failed-mark pen is made once, outside the loop, and shared by every failed mark.
    const UniquePen failedPen = solidPen(scaled(1.5), colourOf(kFailedMark));
    for (const ChartScene::Mark& mark : scene.marks) {
        const POINT at = pointOf(origin, mark.at);
        const COLORREF colour = colourOf(seriesColour(mark.series));
        switch (mark.kind) {
        case ChartScene::MarkKind::Ranked: {
            if (!scene.dotsOnLines)
                break; // the line alone shows checks this close
            const UniqueBrush fillBrush(CreateSolidBrush(colour));
            const SelectResult brush(device, fillBrush.get());
            // The null pen leaves the dot with no outline, so it is only the series colour.
            const SelectResult pen(device, GetStockObject(NULL_PEN));
            Ellipse(device, at.x - radius, at.y - radius, at.x + radius + 1, at.y + radius + 1);
            break;
        }
        // A mark not in the pages is drawn as a filled square in the series colour.
        case ChartScene::MarkKind::NotInPages: {
            const UniqueBrush fillBrush(CreateSolidBrush(colour));
            const SelectResult brush(device, fillBrush.get());
            const SelectResult pen(device, GetStockObject(NULL_PEN));
            Rectangle(device, at.x - radius, at.y - radius, at.x + radius + 1, at.y + radius + 1);
            break;
        }
        case ChartScene::MarkKind::Failed: {
            const SelectResult pen(device, failedPen.get());
            // Failed marks are drawn as a cross of two diagonals in the failed colour.
            line(device, {at.x - radius, at.y - radius}, {at.x + radius, at.y + radius});
            line(device, {at.x - radius, at.y + radius}, {at.x + radius, at.y - radius});
            break;
        }
        }
    }
}

} // namespace torvash
