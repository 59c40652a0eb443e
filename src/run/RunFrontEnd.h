// SPDX-License-Identifier: MIT
#pragma once

#include "text/Text.h"

#include <cstdint>
#include <span>

namespace torvash {

/** The two input fields: the search keyword (编辑框1) and the seller's messenger name (编辑框2). */
enum class InputField
{
    Keyword,
    Seller,
};

/** The result list's columns. */
inline constexpr int32_t kPageColumn = 0;
inline constexpr int32_t kTitleColumn = 1;
inline constexpr int32_t kLinkColumn = 2;

enum class RowStatus
{
    Found,    // one of the seller's listings on a page, whatever the page's HTTP status
    Absent,   // a page that loaded and does not show the seller: "没有找到"
    Failed,   // a page that did not load: "加载失败：" and the reason
    Unlisted, // the seller's listings on a page past the ones listed, counted in one row
    Empty,    // a page that loaded and shows no listing at all, such as a login or verification page:
              // "页面没有商品"
};

/** One row of the result list, whole: the run hands it over only once it is complete. */
struct ResultRow
{
    Text page{}; // "001" to "100"; empty on a page's second and later listings
    Text title{}; // the listing's title, "没有找到", "页面没有商品", or "加载失败：" and the reason
    Text link{}; // the listing's link; empty on other rows
    RowStatus status = RowStatus::Absent;
    Text reason{};          // failed rows: why, as the title says it
    int32_t pageNumber = 0; // 1 to 100, also where the page cell is empty
    int32_t position = 0;   // found rows: the listing's place on its page, from 1
    int32_t rank = 0;       // found rows: its place over all pages of the run so far, from 1
    SharedText address{};   // the result page the row came from; the rows of a page share it
    int32_t unlisted = 0;   // unlisted rows: how many of the seller's listings the row stands for

    /** The text of a column of the result list: kPageColumn, kTitleColumn or kLinkColumn. */
    [[nodiscard]] const Text& cell(int32_t column) const
    {
        return column == kPageColumn ? page : column == kTitleColumn ? title : link;
    }

    friend bool operator==(const ResultRow&, const ResultRow&) = default;
};

/** Why a run ended. */
enum class RunEnding
{
    AllPages,    // page 100 was the last
    ResultsEnd,  // a page that loaded had no next-page link
    PageFailed,  // a page did not load, or its next-page link could not be followed
    Stopped,     // stopped from outside (the window closed, an interrupt)
    InputRefused // a field message ended it before any page
};

struct RunSummary
{
    RunEnding ending = RunEnding::AllPages;
    int32_t lastPage = 0; // the last page the run handled, 0 when none
    Text reason{};        // PageFailed: why the page did not load
};

/**
 * What a search run reads from and tells its front end (the window, the command line, a test). Called
 * on the run's own thread; an implementation carries each call out before it returns, in the order
 * the calls come.
 */
class RunFrontEnd
{
public:
    virtual ~RunFrontEnd() = default;

    /** A fresh copy of the field's text; spaces are kept, trimming is the caller's business. */
    virtual Text FieldText(InputField field) = 0;
    /** The search button is greyed while a run is under way. */
    virtual void SetRunning(bool running) = 0;
    virtual void ClearResultRows() = 0;
    virtual void AddResultRow(const ResultRow& row) = 0;
    /** A page's rows in order, in one step; a window takes them in one turn of its event loop rather
     *  than one turn each (10,000 rows took 25 s one at a time). */
    virtual void AddResultRows(std::span<const ResultRow> rows)
    {
        for (const ResultRow& row : rows)
            AddResultRow(row);
    }
    /** The run is fetching `page` of at most kResultPages. */
    virtual void ShowProgress(int32_t page) = 0;
    /** The text with the caption "信息：" and an OK button; returns when the user has closed it. */
    virtual void ShowMessage(TextView text) = 0;
    /** The run is over, however it ended (stopped from outside included); its rows are all in. */
    virtual void RunEnded(const RunSummary& summary) = 0;
};

} // namespace torvash
