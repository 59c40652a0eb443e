// SPDX-License-Identifier: MIT
#pragma once

#include "fetch/FetchPage.h"
#include "run/PageAddressList.h"
#include "run/RunFrontEnd.h"
#include "run/RunRecorder.h"
#include "text/Text.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>
#include <vector>

namespace torvash {

/** Fetches one result page. A stop wakes it at once. */
using PageFetcher = std::function<FetchResult(TextView address, std::stop_token stop)>;

/** The address of the search host's root, "http://" or "https://" and the host, without a trailing
 *  slash: the build's setting (TORVASH_SEARCH_SITE_ROOT). */
Text SearchSiteRoot();

inline constexpr int32_t kResultPages = 100;
/** The title of the row of a page without the seller: 没有找到. */
inline constexpr TextView kNotFoundTitle = "\xC3\xBB\xD3\xD0\xD5\xD2\xB5\xBD";
/** The title of the row of a page that loaded without any listing: 页面没有商品. */
inline constexpr TextView kEmptyPageTitle = "\xD2\xB3\xC3\xE6\xC3\xBB\xD3\xD0\xC9\xCC\xC6\xB7";
/** A next-page link longer than this is not followed. */
inline constexpr int32_t kLinkLengthCap = 8 * 1024;
/** The most of the seller's listings listed for one page, each a row; a real page shows under 100, and
 *  past this a page's further listings are counted in one row: 本页另有 N 个该卖家的商品未列出. */
inline constexpr size_t kListedHitsCap = 1000;
inline constexpr TextView kUnlistedTitleStart = "\xB1\xBE\xD2\xB3\xC1\xED\xD3\xD0 "; // 本页另有
inline constexpr TextView kUnlistedTitleEnd = " \xB8\xF6\xB8\xC3\xC2\xF4\xBC\xD2\xB5\xC4\xC9\xCC\xC6\xB7\xCE"
                                              "\xB4\xC1\xD0\xB3\xF6"; // 个该卖家的商品未列出
/** The start of a failed page's title, before its reason: 加载失败：. */
inline constexpr TextView kFailedTitle = "\xBC\xD3\xD4\xD8\xCA\xA7\xB0\xDC\xA3\xBA";
/** A row's cells are cut at these many bytes, on a character boundary, and marked as cut. */
inline constexpr int32_t kTitleCellCap = 1024;
inline constexpr int32_t kLinkCellCap = 2048;

/** How long a run waits before fetching a failed page again, once per further try. */
using RetryDelays = std::array<std::chrono::milliseconds, 2>;
inline constexpr RetryDelays kRetryDelays = {std::chrono::seconds(1), std::chrono::seconds(3)};

/** Waits before fetching a page after the first (a tracked check's pace); false once stopped. */
using PageWait = std::function<bool(int32_t page, const std::stop_token& stop)>;

/** What a run works on; all of it outlives the run. */
struct SearchRunSetup
{
    RunFrontEnd& frontEnd;
    PageAddressList& addresses;
    PageFetcher fetchPage;
    Text siteRoot; // SearchSiteRoot, or another site's root
    RetryDelays retryDelays = kRetryDelays;
    std::vector<Text> competitors{}; // further sellers each page is scanned for; they make no rows
    RunRecorder* recorder = nullptr; // keeps the run's history, when given
    PageWait beforePage{};           // none: pages are fetched back to back
};

/** A page's number as its rows show it: "001" to "100". */
Text pageNumberCell(int32_t page);

/** The reason a page did not load, in a few words of the user's language (GBK). */
Text failureReason(const FetchResult& result);

/**
 * One search: checks the two fields (blank after trimming counts as empty), then fetches result pages
 * from the first search address on (the keyword percent-encoded as a query value), following each
 * page's next-page link, and writes a row per listing of the seller, a "没有找到" row for a page that
 * loaded without one, a "页面没有商品" row for a page that loaded without any listing, or a "加载失败"
 * row for a page that did not load, with the page's address beside it in the address list. A page that
 * failed for any reason but a time-out is fetched again after each of the retry delays before it counts
 * as failed. The run ends after page 100, after a page without a next-page link, after a failed page,
 * or at a next-page link it does not follow: one longer than kLinkLengthCap ("加载失败：地址过长"), or
 * one that leads off the site root's scheme, host and port ("加载失败：地址无效"), whose row stands for
 * the next page and holds the address of the page with the link. A stop ends it before its next step.
 */
void SearchRun(const SearchRunSetup& setup, const std::stop_token& stop = {});

/**
 * Runs searches on a thread of their own, one at a time. Its destruction stops a run in progress and
 * joins its thread, which ends at its next step.
 */
class SearchRunner
{
public:
    explicit SearchRunner(SearchRunSetup setup) : m_setup(std::move(setup)) {}
    ~SearchRunner() { stopAndWait(); }
    SearchRunner(const SearchRunner&) = delete;
    SearchRunner& operator=(const SearchRunner&) = delete;

    /** Starts a run and returns at once; starts nothing, and says false, while a run is starting or
     *  in progress, or when no thread can be started. */
    bool StartSearchRun();
    [[nodiscard]] bool running() const { return m_running; }
    /** Asks a run in progress to stop, and waits until its thread has ended. */
    void stopAndWait();

private:
    SearchRunSetup m_setup;
    std::atomic<bool> m_running = false;
    std::jthread m_thread;
};

} // namespace torvash
