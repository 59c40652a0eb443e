// SPDX-License-Identifier: MIT
// Painting the tracker's chart: a keyword's 1,000 checks of 5 sellers (some failed, some not in the
// pages covered) laid out at a window's size and painted into a memory bitmap, as the chart does at each
// paint. Prints the median time per layout and per paint over the rounds.
#include "system/win32/Win32Handles.h"
#include "text/win32/Utf8Text.h"
#include "ui/win32/RankChartPainter.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace torvash;
using Clock = std::chrono::steady_clock;

// The span runs one interval past the last check: 1,000 checks six hours (21,600 s) apart end at
// from + 999 × 21,600, while to is from + 21,600,000.
constexpr int kChecks = 1000;
constexpr int kSellers = 5;
constexpr int kRounds = 50;
constexpr int kWidth = 940;
constexpr int kHeight = 300;

ChartInput benchInput()
{
    ChartInput input{.series = {},
                     .from = 1'700'000'000,
                     .to = 1'700'000'000 + kChecks * 6 * 3600,
                     .width = kWidth,
                     .height = kHeight,
                     .localOffset = 8 * 3600};
    for (int s = 0; s < kSellers; ++s) {
        // Only the first series is the user's shop; every series and every standing carries the
        // same seller text.
        ChartSeries series{.seller = Text("seller"), .userShop = s == 0, .checks = {}};
        for (int c = 0; c < kChecks; ++c) {
            // Ranks cycle through 1 to 120; for c = 2 and s = 1 the rank is 1 + (14 + 13) % 120 =
            // 28.
            SellerStanding standing{.seller = Text("seller"),
                                    .standing = Standing::Ranked,
                                    .rank = 1 + (c * 7 + s * 13) % 120,
                                    .page = 1,
                                    .position = 1,
                                    .listings = 1,
                                    .coveredPages = 10};
            // Failed is tested first, so it wins over NotInPages, and the rank set above stays in
            // the standing either way; for s = 0, c = 23 gives 23 % 37 ≠ 0 and 23 % 23 = 0, so
            // NotInPages.
            if ((c + s) % 37 == 0)
                standing.standing = Standing::Failed;
            else if ((c + 3 * s) % 23 == 0)
                standing.standing = Standing::NotInPages;
            // The cast makes the product in UnixSeconds rather than in int.
            series.checks.push_back({input.from + static_cast<UnixSeconds>(c) * 6 * 3600, standing});
        }
        input.series.push_back(std::move(series));
    }
    return input;
}

// Taking a copy lets the sort leave the caller's rounds in their order; with 50 rounds it returns
// the sorted value at index 25, the upper of the two middle ones.
double medianMs(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int wmain()
{
    const Win32Utf8Conversion text;
    const ChartInput input = benchInput();
    const UniqueDc device(CreateCompatibleDC(nullptr));
    const WindowDc screen(nullptr);
    // The bitmap is made compatible with the screen's DC rather than the memory DC, so it takes
    // the screen's colour format and not the memory DC's default one.
    const UniqueBitmap bitmap(CreateCompatibleBitmap(screen.get(), kWidth, kHeight));
    if (!device || !bitmap) {
        std::fprintf(stderr, "no memory bitmap\n");
        return 1;
    }
    const SelectResult selected(device.get(), bitmap.get());
    const RankChartPainter painter(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)),
                                   USER_DEFAULT_SCREEN_DPI);
    std::vector<double> layouts;
    std::vector<double> paints;
    size_t marks = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        const ChartScene scene = layOutRankChart(input, text);
        const auto laidOut = Clock::now();
        painter.paint(device.get(), RECT{0, 0, kWidth, kHeight}, scene);
        // GDI may batch drawing calls; flushing here makes the paint time include them before the
        // clock is read.
        GdiFlush();
        const auto painted = Clock::now();
        layouts.push_back(std::chrono::duration<double, std::milli>(laidOut - start).count());
        paints.push_back(std::chrono::duration<double, std::milli>(painted - laidOut).count());
        // Every round lays out the same input, so the last scene's mark count stands for all
        // rounds.
        marks = scene.marks.size();
    }
    std::printf("tracker chart, %d checks x %d sellers (%zu marks) at %dx%d, median of %d: layout %.2f ms, "
                "paint %.2f ms\n",
                kChecks, kSellers, marks, kWidth, kHeight, kRounds, medianMs(layouts), medianMs(paints));
    return 0;
}
