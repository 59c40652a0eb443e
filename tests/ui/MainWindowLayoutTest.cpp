// SPDX-License-Identifier: MIT
// The window's description where it decides something: the list's fitted place and a row's tip.
#include "ui/MainWindowLayout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace torvash {
namespace {

// Checks two decisions of the window's description with table-driven cases. The first is how
// resultListPlace turns a client area's size and the list's top into the list's bounds. The second
// is how rowTipText turns a result row into its tooltip text. Each case carries an id that both
// PrintTo and the name generator use, so a failing case is reported and named by that id, not by
// its fields.
struct FitCase
{
    const char* id;
    int clientWidth;
    int clientHeight;
    // The list's top edge, which the expected place keeps as its own top.
    int top;
    Bounds place;
};

// Prints only the id, so a failure names the case instead of dumping its fields.
void PrintTo(const FitCase& fit, std::ostream* out)
{
    *out << fit.id;
}

class ResultListPlaceTest : public ::testing::TestWithParam<FitCase>
{};

TEST_P(ResultListPlaceTest, FollowsTheClientAreaBetweenNothingAndTheCeiling)
{
    const FitCase& fit = GetParam();
    // Each expected place is left 1, the given top, width clientWidth less 2 and height
    // clientHeight less top less 1, held between 0 and 32627. So 586 x 361 at top 32 gives 584 x
    // 328, 1172 x 722 at top 64 gives 1170 x 657, 1 x 20 gives 0 x 0, and 32769 x 40000 gives
    // 32627 x 32627.
    const Bounds place = resultListPlace(fit.clientWidth, fit.clientHeight, fit.top);
    // The actual bounds are streamed so that a failure shows them as numbers.
    EXPECT_EQ(place, fit.place) << place.left << "," << place.top << " " << place.width << "x"
                                << place.height;
}

INSTANTIATE_TEST_SUITE_P(
    Clients, ResultListPlaceTest,
    ::testing::Values(FitCase{"AsCreated", 586, 361, 32, {1, 32, 584, 328}},
                      FitCase{"AtTwiceTheDpi", 1172, 722, 64, {1, 64, 1170, 657}},
                      FitCase{"Minimised", 0, 0, 32, {1, 32, 0, 0}},
                      FitCase{"SmallerThanTheMargins", 1, 20, 32, {1, 32, 0, 0}},
                      FitCase{"OneBelowTheCeiling", 32628, 32659, 32, {1, 32, 32626, 32626}},
                      FitCase{"AtTheCeiling", 32629, 32660, 32, {1, 32, 32627, 32627}},
                      FitCase{"PastTheCeiling", 32769, 40000, 32, {1, 32, 32627, 32627}}),
    [](const auto& info) { return std::string(info.param.id); });

// One row and the exact bytes its tip must have; tip is an empty string where the row gets no tip.
struct TipCase
{
    const char* id;
    ResultRow row;
    const char* tip; // GBK
};

void PrintTo(const TipCase& tip, std::ostream* out)
{
    *out << tip.id;
}

class RowTipTextTest : public ::testing::TestWithParam<TipCase>
{};

// A found row's tip takes its page number, padded to three digits, then its position on the page
// and its overall rank: pageNumber 12, position 40 and rank 1234 give the digits 012, 40 and 1234.
// Failed and empty rows give their page and their title. Absent and unlisted rows give an empty
// tip.
TEST_P(RowTipTextTest, TellsAFoundRowsPlaceAndAFailedRowsReasonOnly)
{
    const TipCase& tip = GetParam();
    EXPECT_EQ(rowTipText(tip.row), Text(tip.tip));
}

// 第 007 页，本页第 3 个，总第 267 个; 第 009 页：加载失败：HTTP 503; 第 012 页，本页第 40 个，总第 1234 个;
// 第 010 页：页面没有商品
INSTANTIATE_TEST_SUITE_P(
    Statuses, RowTipTextTest,
    ::testing::Values(
        TipCase{
            "Found",
            ResultRow{.page = "007", .status = RowStatus::Found, .pageNumber = 7, .position = 3, .rank = 267},
            "\xB5\xDA 007 \xD2\xB3\xA3\xAC\xB1\xBE\xD2\xB3\xB5\xDA 3 \xB8\xF6\xA3\xAC\xD7\xDC\xB5\xDA 267 "
            "\xB8\xF6"},
        TipCase{"Failed",
                ResultRow{.page = "009",
                          .title = "\xBC\xD3\xD4\xD8\xCA\xA7\xB0\xDC\xA3\xBAHTTP 503",
                          .status = RowStatus::Failed,
                          .pageNumber = 9},
                "\xB5\xDA 009 \xD2\xB3\xA3\xBA\xBC\xD3\xD4\xD8\xCA\xA7\xB0\xDC\xA3\xBAHTTP 503"},
        // The page cell is empty on a page's later rows; the tip still names the page.
        TipCase{"FoundLaterOnItsPage",
                ResultRow{.status = RowStatus::Found, .pageNumber = 12, .position = 40, .rank = 1234},
                "\xB5\xDA 012 \xD2\xB3\xA3\xAC\xB1\xBE\xD2\xB3\xB5\xDA 40 \xB8\xF6\xA3\xAC\xD7\xDC\xB5\xDA "
                "1234 \xB8\xF6"},
        TipCase{"Empty",
                ResultRow{.page = "010",
                          .title = "\xD2\xB3\xC3\xE6\xC3\xBB\xD3\xD0\xC9\xCC\xC6\xB7",
                          .status = RowStatus::Empty,
                          .pageNumber = 10},
                "\xB5\xDA 010 \xD2\xB3\xA3\xBA\xD2\xB3\xC3\xE6\xC3\xBB\xD3\xD0\xC9\xCC\xC6\xB7"},
        TipCase{"Absent",
                ResultRow{.page = "008",
                          .title = "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD",
                          .status = RowStatus::Absent,
                          .pageNumber = 8},
                ""},
        TipCase{"Unlisted",
                ResultRow{.title = "x", .status = RowStatus::Unlisted, .pageNumber = 8, .unlisted = 4}, ""}),
    [](const auto& info) { return std::string(info.param.id); });

} // namespace
} // namespace torvash
