// SPDX-License-Identifier: MIT
#include "run/SearchRun.h"

#include "fetch/Address.h"
#include "fetch/LinkResolution.h"
#include "scan/NextPageLink.h"
#include "scan/ResultPageScanner.h"
#include "text/TextOperations.h"

#include <condition_variable>
#include <mutex>
#include <span>
#include <system_error>
#include <vector>

#ifndef TORVASH_SEARCH_SITE_ROOT
#define TORVASH_SEARCH_SITE_ROOT "http://127.0.0.1:8765"
#endif

namespace torvash {

namespace {

// 请输入查询的关键词, 请输入查询的旺旺名
constexpr TextView kAskForKeyword =
    "\xC7\xEB\xCA\xE4\xC8\xEB\xB2\xE9\xD1\xAF\xB5\xC4\xB9\xD8\xBC\xFC\xB4\xCA";
constexpr TextView kAskForSeller = "\xC7\xEB\xCA\xE4\xC8\xEB\xB2\xE9\xD1\xAF\xB5\xC4\xCD\xFA\xCD\xFA\xC3\xFB";
constexpr TextView kCutMark = "\xA1\xAD";                                // …
constexpr TextView kAddressTooLong = "\xB5\xD8\xD6\xB7\xB9\xFD\xB3\xA4"; // 地址过长

/** At most `cap` bytes of a cell: cut before the first character that does not fit whole, then "…". */
Text capped(TextView text, int32_t cap)
{
    if (TextLength(text) <= cap)
        return Text(text);
    const int32_t room = cap - TextLength(kCutMark);
    int32_t kept = 0;
    for (;;) {
        const int32_t width = text.byteAt(kept) >= 0x80 && kept + 1 < TextLength(text) ? 2 : 1;
        if (kept + width > room)
            break;
        kept += width;
    }
    return ConcatText(leftView(text, kept), kCutMark);
}

/** A result page as the run has it: what the fetch gave, and the sellers' listings on it. */
struct LoadedPage
{
    FetchResult fetched;
    bool loaded = false;                 // a 2xx status and a body that is not empty
    std::vector<SellerListings> sellers; // the field's seller first, then the competitors
    int32_t listings = 0;                // the listing markers on the page, the seller's and others'

    /** The body as the page's text, held once: the scan reads the body where it lies. */
    [[nodiscard]] TextView text() const { return bytesAsText(fetched.body); }
    /** The field's seller's listings, as the rows show them. */
    [[nodiscard]] const SellerListings& seller() const { return sellers.front(); }
    /** Neither loaded nor showing the seller: a failed page. */
    [[nodiscard]] bool failed() const { return seller().hits.empty() && !loaded; }
};

/** Sleeps `delay`, or less when a stop comes first; false once stopped. */
bool waitUnlessStopped(std::chrono::milliseconds delay, const std::stop_token& stop)
{
    std::mutex lock;
    std::condition_variable_any woken;
    std::unique_lock guard(lock);
    woken.wait_for(guard, stop, delay, [] { return false; });
    return !stop.stop_requested();
}

/** A seller's listings on a page, their cells capped, those past kListedHitsCap counted only. */
SellerListings listingsOf(TextView page, const SellerTextSource& sellerText)
{
    SellerListings found;
    ScanResultPage(page, sellerText, [&found](const ListingHit& hit) {
        if (found.hits.size() == kListedHitsCap) {
            ++found.unlisted;
            return;
        }
        found.hits.push_back(
            {hit.ordinal, capped(hit.title, kTitleCellCap), capped(hit.link, kLinkCellCap), hit.position});
    });
    return found;
}

LoadedPage scanned(const SearchRunSetup& setup, FetchResult fetched, const std::stop_token& stop)
{
    LoadedPage page{std::move(fetched), false, {}, 0};
    page.loaded = page.fetched.outcome.failure == FetchFailure::None && page.fetched.body.size() > 0;
    // Once stopped, an empty seller text ends a scan at its next reading point.
    page.sellers.push_back(listingsOf(page.text(), [&] {
        return stop.stop_requested() ? Text() : setup.frontEnd.FieldText(InputField::Seller);
    }));
    for (const Text& competitor : setup.competitors)
        page.sellers.push_back(
            listingsOf(page.text(), [&] { return stop.stop_requested() ? Text() : competitor; }));
    page.listings = CountListings(page.text());
    return page;
}

/** Fetches and scans a page; one that did not load, and not for a time-out, is tried again after each
 *  retry delay. */
LoadedPage loadPage(const SearchRunSetup& setup, TextView address, const std::stop_token& stop)
{
    for (size_t retry = 0;; ++retry) {
        LoadedPage page = scanned(setup, setup.fetchPage(address, stop), stop);
        if (!page.failed() || stop.stop_requested() ||
            page.fetched.outcome.failure == FetchFailure::TimedOut || retry == setup.retryDelays.size())
            return page;
        if (!waitUnlessStopped(setup.retryDelays[retry], stop))
            return page;
    }
}

/** Hands complete rows to the front end in one step and records their addresses, unless the run has
 *  been stopped. */
void addRows(const SearchRunSetup& setup, const std::stop_token& stop, std::span<const ResultRow> rows)
{
    if (stop.stop_requested())
        return;
    setup.frontEnd.AddResultRows(rows);
    for (const ResultRow& row : rows)
        setup.addresses.append(row.address);
}

void addRow(const SearchRunSetup& setup, const std::stop_token& stop, const ResultRow& row)
{
    addRows(setup, stop, std::span(&row, 1));
}

/** The rows of a page that loaded or shows the seller: one per listing of the seller (and one that
 *  counts those past kListedHitsCap), "没有找到", or "页面没有商品" where the page shows no listing at all.
 */
void addRowsOfPage(const SearchRunSetup& setup, const std::stop_token& stop, const LoadedPage& page,
                   const SharedText& address, int32_t pageNumber, int32_t listingsBefore)
{
    const Text cell = pageNumberCell(pageNumber);
    const SellerListings& seller = page.seller();
    std::vector<ResultRow> rows;
    rows.reserve(seller.hits.size() + 1);
    for (const ListingHit& hit : seller.hits) {
        rows.push_back(ResultRow{.page = hit.ordinal == 1 ? cell : Text(),
                                 .title = hit.title,
                                 .link = hit.link,
                                 .status = RowStatus::Found,
                                 .pageNumber = pageNumber,
                                 .position = hit.position,
                                 .rank = listingsBefore + hit.position,
                                 .address = address});
    }
    if (seller.unlisted > 0) {
        rows.push_back(ResultRow{
            .title = ConcatText(kUnlistedTitleStart, NumberToText(seller.unlisted), kUnlistedTitleEnd),
            .status = RowStatus::Unlisted,
            .pageNumber = pageNumber,
            .address = address,
            .unlisted = seller.unlisted});
    }
    if (seller.hits.empty()) {
        const bool empty = page.listings == 0;
        rows.push_back(ResultRow{.page = cell,
                                 .title = Text(empty ? kEmptyPageTitle : kNotFoundTitle),
                                 .status = empty ? RowStatus::Empty : RowStatus::Absent,
                                 .pageNumber = pageNumber,
                                 .address = address});
    }
    addRows(setup, stop, rows);
}

/** Tells the recorder, if any, of a page whose rows the front end has, unless the run was stopped. */
void recordPage(const SearchRunSetup& setup, const std::stop_token& stop, const PageRecord& record)
{
    if (setup.recorder != nullptr && !stop.stop_requested())
        setup.recorder->pageDone(record);
}

/** The status a loaded page's rows give it. */
RowStatus statusOf(const LoadedPage& page)
{
    if (page.seller().count() > 0)
        return RowStatus::Found;
    return page.listings == 0 ? RowStatus::Empty : RowStatus::Absent;
}

/** Where the run goes after a page: the next page's address, the end of the results, or why the
 *  page's link is not followed. */
struct NextStep
{
    std::optional<Text> address; // nothing: the results end here, or `refusal` says why not
    Text refusal;
};

NextStep nextStep(const SearchRunSetup& setup, const LoadedPage& page, const SharedText& address)
{
    const NextPageLink next = findNextPageLink(page.text());
    if (next.kind == NextPageLink::Kind::None)
        return {};
    if (next.kind == NextPageLink::Kind::Link && TextLength(next.link) > kLinkLengthCap)
        return {std::nullopt, Text(kAddressTooLong)};
    std::optional<Text> target;
    if (next.kind == NextPageLink::Kind::Link)
        target = siteLinkAddress(setup.siteRoot, address.text(), next.link);
    if (!target)
        return {std::nullopt, failureReason(FetchResult{Bytes(), {FetchFailure::RefusedAddress, 0}})};
    // A pager's last page often links its disabled next link to itself ("#", ""): the results end.
    if (*target == address.text())
        return {};
    return {std::move(target), {}};
}

/** Fetches result pages from `address` on, until the results end, a page fails or page 100 is done. */
RunSummary runPages(const SearchRunSetup& setup, SharedText address, const std::stop_token& stop)
{
    int32_t listingsBefore = 0;
    for (int32_t pageNumber = 1;; ++pageNumber) {
        if (stop.stop_requested())
            return {RunEnding::Stopped, pageNumber - 1, {}};
        if (pageNumber > 1 && setup.beforePage && !setup.beforePage(pageNumber, stop))
            return {RunEnding::Stopped, pageNumber - 1, {}};
        setup.frontEnd.ShowProgress(pageNumber);
        const LoadedPage page = loadPage(setup, address, stop);
        if (stop.stop_requested())
            return {RunEnding::Stopped, pageNumber - 1, {}};
        if (page.failed()) {
            const Text reason = failureReason(page.fetched);
            addRow(setup, stop,
                   ResultRow{.page = pageNumberCell(pageNumber),
                             .title = ConcatText(kFailedTitle, reason),
                             .status = RowStatus::Failed,
                             .reason = reason,
                             .pageNumber = pageNumber,
                             .address = address});
            recordPage(setup, stop,
                       {.number = pageNumber,
                        .status = RowStatus::Failed,
                        .reason = reason,
                        .address = address.text()});
            return {RunEnding::PageFailed, pageNumber, reason};
        }
        addRowsOfPage(setup, stop, page, address, pageNumber, listingsBefore);
        recordPage(setup, stop,
                   {.number = pageNumber,
                    .status = statusOf(page),
                    .address = address.text(),
                    .listings = page.listings,
                    .listingsBefore = listingsBefore,
                    .sellers = page.sellers});
        if (pageNumber == kResultPages)
            return {RunEnding::AllPages, pageNumber, {}};
        NextStep next = nextStep(setup, page, address);
        if (!next.refusal.empty()) {
            addRow(setup, stop,
                   ResultRow{.page = pageNumberCell(pageNumber + 1),
                             .title = ConcatText(kFailedTitle, next.refusal),
                             .status = RowStatus::Failed,
                             .reason = next.refusal,
                             .pageNumber = pageNumber + 1,
                             .address = address});
            recordPage(setup, stop,
                       {.number = pageNumber + 1,
                        .status = RowStatus::Failed,
                        .reason = next.refusal,
                        .address = address.text(),
                        .listingsBefore = listingsBefore + page.listings});
            return {RunEnding::PageFailed, pageNumber + 1, next.refusal};
        }
        if (!next.address)
            return {RunEnding::ResultsEnd, pageNumber, {}};
        listingsBefore += page.listings;
        address = SharedText(std::move(*next.address));
    }
}

/** Shows a field's message and ends the run; true when the field was empty or blank. */
bool refuseEmpty(RunFrontEnd& frontEnd, InputField field, TextView message)
{
    if (!TrimBothEnds(frontEnd.FieldText(field)).empty())
        return false;
    frontEnd.ShowMessage(message);
    frontEnd.SetRunning(false);
    return true;
}

} // namespace

Text SearchSiteRoot()
{
    return TORVASH_SEARCH_SITE_ROOT;
}

Text pageNumberCell(int32_t page)
{
    return RightText(ConcatText("00", NumberToText(page)), 3);
}

Text failureReason(const FetchResult& result)
{
    switch (result.outcome.failure) {
    case FetchFailure::None:
        return "\xBF\xD5\xB0\xD7\xD2\xB3\xC3\xE6"; // 空白页面
    case FetchFailure::HttpStatus:
        return ConcatText("HTTP ", NumberToText(result.outcome.status));
    case FetchFailure::TimedOut:
        return "\xB3\xAC\xCA\xB1"; // 超时
    case FetchFailure::CannotResolve:
        return "\xD5\xD2\xB2\xBB\xB5\xBD\xB7\xFE\xCE\xF1\xC6\xF7"; // 找不到服务器
    case FetchFailure::CannotConnect:
        return "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3"; // 无法连接
    case FetchFailure::Tls:
        return "\xB0\xB2\xC8\xAB\xC1\xAC\xBD\xD3\xCA\xA7\xB0\xDC"; // 安全连接失败
    case FetchFailure::TooLarge:
        return "\xD2\xB3\xC3\xE6\xB9\xFD\xB4\xF3"; // 页面过大
    case FetchFailure::RefusedAddress:
        return "\xB5\xD8\xD6\xB7\xCE\xDE\xD0\xA7"; // 地址无效
    case FetchFailure::Broken:
        return "\xC1\xAC\xBD\xD3\xD6\xD0\xB6\xCF"; // 连接中断
    case FetchFailure::Unsupported:
        return "\xC7\xEB\xC7\xF3\xCE\xDE\xD0\xA7"; // 请求无效
    case FetchFailure::Stopped:
        return "\xD2\xD1\xCD\xA3\xD6\xB9"; // 已停止
    case FetchFailure::InsecureRedirect:
        return "\xB2\xBB\xB0\xB2\xC8\xAB\xB5\xC4\xCC\xF8\xD7\xAA"; // 不安全的跳转
    }
    return "\xC1\xAC\xBD\xD3\xD6\xD0\xB6\xCF";
}

void SearchRun(const SearchRunSetup& setup, const std::stop_token& stop)
{
    RunFrontEnd& frontEnd = setup.frontEnd;
    frontEnd.ClearResultRows();
    setup.addresses.clear();
    frontEnd.SetRunning(true);
    if (refuseEmpty(frontEnd, InputField::Keyword, kAskForKeyword) ||
        refuseEmpty(frontEnd, InputField::Seller, kAskForSeller)) {
        frontEnd.RunEnded({RunEnding::InputRefused, 0, {}});
        return;
    }

    const Text keyword = TrimBothEnds(frontEnd.FieldText(InputField::Keyword));
    if (setup.recorder != nullptr) {
        std::vector<Text> sellers{TrimBothEnds(frontEnd.FieldText(InputField::Seller))};
        sellers.insert(sellers.end(), setup.competitors.begin(), setup.competitors.end());
        setup.recorder->runStarted(keyword, sellers);
    }
    const RunSummary summary = runPages(
        setup, SharedText(ConcatText(setup.siteRoot, "/search?q=", queryValue(keyword), "&tab=coefp")), stop);
    if (setup.recorder != nullptr)
        setup.recorder->runEnded(summary);
    if (!stop.stop_requested())
        frontEnd.SetRunning(false);
    frontEnd.RunEnded(summary);
}

bool SearchRunner::StartSearchRun()
{
    bool idle = false;
    if (!m_running.compare_exchange_strong(idle, true))
        return false;
    if (m_thread.joinable())
        m_thread.join(); // the last run's thread, which has ended or is about to
    try {
        m_thread = std::jthread([this](const std::stop_token& stop) {
            SearchRun(m_setup, stop);
            m_running = false;
        });
    } catch (const std::system_error&) {
        m_running = false;
        return false;
    }
    return true;
}

void SearchRunner::stopAndWait()
{
    if (!m_thread.joinable())
        return;
    m_thread.request_stop();
    m_thread.join();
}

} // namespace torvash
