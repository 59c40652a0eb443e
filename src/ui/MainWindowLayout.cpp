// SPDX-License-Identifier: MIT
#include "ui/MainWindowLayout.h"

#include "run/SearchRun.h"
#include "text/TextOperations.h"

#include <algorithm>

namespace torvash {

namespace {

// Runs at compile time. Each id from KeywordCaption to ResultList, which are consecutive, must
// match exactly one entry, so a missing or doubled entry stops the build.
constexpr bool eachControlOnce()
{
    for (int id = static_cast<int>(ControlId::KeywordCaption); id <= static_cast<int>(ControlId::ResultList);
         ++id)
        if (std::count_if(kControlLayouts.begin(), kControlLayouts.end(), [id](const ControlLayout& control) {
                return static_cast<int>(control.id) == id;
            }) != 1)
            return false;
    return true;
}
static_assert(eachControlOnce(), "every control has one entry, which controlLayout() finds");

} // namespace

const ControlLayout& controlLayout(ControlId id)
{
    // The static_assert above guarantees a match, so the result is dereferenced without checking
    // for the end.
    return *std::find_if(kControlLayouts.begin(), kControlLayouts.end(),
                         [id](const ControlLayout& control) { return control.id == id; });
}

Bounds resultListPlace(int clientWidth, int clientHeight, int top)
{
    const auto ceiling = [](int value) { return std::clamp(value, 0, kSizeCeiling); };
    // Leaves one pixel of margin left, right and below: a 586 by 361 client area with top 32 gives
    // {1, 32, 584, 328}.
    return Bounds{1, top, ceiling(clientWidth - 2), ceiling(clientHeight - top - 1)};
}

Text rowTipText(const ResultRow& row)
{
    const Text page = pageNumberCell(row.pageNumber);
    switch (row.status) {
    case RowStatus::Found:
        // 第 page 页，本页第 position 个，总第 rank 个
        return ConcatText("\xB5\xDA ", page, " \xD2\xB3\xA3\xAC\xB1\xBE\xD2\xB3\xB5\xDA ",
                          NumberToText(row.position), " \xB8\xF6\xA3\xAC\xD7\xDC\xB5\xDA ",
                          NumberToText(row.rank), " \xB8\xF6");
    case RowStatus::Failed:
    case RowStatus::Empty:
        return ConcatText("\xB5\xDA ", page, " \xD2\xB3\xA3\xBA", row.title); // 第 page 页：title
    case RowStatus::Absent:
    case RowStatus::Unlisted:
        return {};
    }
    // Reached only by a status value outside the enumerators, which also gets no tip.
    return {};
}

Text progressTitle(int32_t page)
{
    // Torvash — page/100
    return ConcatText(kWindowTitle, " \xA1\xAA ", NumberToText(page), "/", NumberToText(kResultPages));
}

} // namespace torvash
