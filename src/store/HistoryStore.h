// SPDX-License-Identifier: MIT
#pragma once

#include "run/RunRecorder.h"
#include "text/Text.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace torvash {

/** Seconds since 1970-01-01 00:00 UTC: every time the store keeps. */
using UnixSeconds = int64_t;

/** Why the store cannot do what was asked: the file, the disk or a lock; the message is English. */
class StoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** A keyword checked on a schedule, with the user's shop first and the shops they watch after it. */
struct TrackedKeyword
{
    int64_t id = 0;
    Text keyword{};
    Text site{}; // the marketplace's root, as a search's --site
    std::vector<Text> sellers{};
    int64_t everySeconds = 86400;
    std::optional<int32_t> atMinute{}; // minutes after local midnight a check is due; none: any time
};

/** Where a check came from. */
enum class CheckOrigin
{
    Window,
    CommandLine,
    Tracker,
};

/** How a check ended. Complete checks covered every page the results had. */
enum class CheckEnding
{
    Running,     // under way, or its process has not been seen to end
    AllPages,    // complete: page 100 loaded
    ResultsEnd,  // complete: the results ended on a page that loaded
    PageFailed,  // a page did not load
    Stopped,     // stopped from outside: an interrupt, a window closed
    Interrupted, // its process ended without ending it (killed, a crash, the power)
    OverBudget,  // it took longer than a tracked check may
};

/** Each ending's name, in CheckEnding's order: the history file keeps these, and the reports print them. */
inline constexpr std::array<const char*, 7> kCheckEndingNames = {
    "running", "all-pages", "results-end", "page-failed", "stopped", "interrupted", "over-budget"};

[[nodiscard]] inline const char* checkEndingName(CheckEnding ending)
{
    return kCheckEndingNames[static_cast<size_t>(ending)];
}

[[nodiscard]] inline bool isComplete(CheckEnding ending)
{
    return ending == CheckEnding::AllPages || ending == CheckEnding::ResultsEnd;
}

/** What a check starts with. */
struct CheckStart
{
    Text keyword{};
    Text site{};
    std::vector<Text> sellers{};
    CheckOrigin origin = CheckOrigin::CommandLine;
    std::optional<int64_t> trackedId{};
    UnixSeconds startedAt = 0;
};

/** A seller's figures in one check, over the pages it covered. */
struct SellerFigures
{
    Text seller{};
    std::optional<int32_t> bestRank{}; // its highest-placed listing; none when not seen
    int32_t bestPage = 0;
    int32_t bestPosition = 0;
    int32_t listings = 0; // its listings on the pages covered, counted ones included
};

/** A check as the store has it. */
struct CheckRecord
{
    int64_t id = 0;
    std::optional<int64_t> trackedId{};
    Text keyword{};
    Text site{};
    CheckOrigin origin = CheckOrigin::CommandLine;
    UnixSeconds startedAt = 0;
    std::optional<UnixSeconds> endedAt{};
    CheckEnding ending = CheckEnding::Running;
    int32_t lastPage = 0;
    Text reason{}; // a failed page's or a budget's reason
    int32_t pagesLoaded = 0;
    int32_t pagesFailed = 0;
    std::vector<SellerFigures> sellers{}; // in the check's order: the user's shop first
};

/** One found listing of a check. */
struct ListingRecord
{
    int64_t checkId = 0;
    int32_t sellerIndex = 0; // into the check's sellers
    int32_t page = 0;
    int32_t position = 0;
    int32_t rank = 0;
    Text title{};
    Text link{};
};

/** Which checks a history or an export shows: all by default, oldest first. */
struct CheckFilter
{
    std::optional<Text> keyword{};
    std::optional<Text> seller{};
    std::optional<int64_t> trackedId{};
    std::optional<UnixSeconds> since{};
    std::optional<int32_t> latest{}; // only the latest this many of those, still oldest first
};

/** A seller's best rank in a tracked keyword's checks, and when it was first reached. */
struct SellerBest
{
    Text seller{};
    int32_t rank = 0;
    UnixSeconds at = 0;
};

/**
 * The history of checks and the tracked keywords. One implementation keeps them in an SQLite file;
 * another could keep them on a shared server. Each call is whole: what it writes is kept entirely or
 * not at all. Failures throw StoreError.
 */
class HistoryStore
{
public:
    virtual ~HistoryStore() = default;

    /** Starts keeping a check; returns its id. */
    virtual int64_t beginCheck(const CheckStart& start) = 0;
    /**
     * Starts a check of a tracked keyword unless one is under way by a live process or one started at
     * or after `dueSince`: decided and written in one transaction, so that two processes never check
     * the same keyword at once. Nothing when the keyword is not to be checked now.
     */
    virtual std::optional<int64_t> claimTrackedCheck(const TrackedKeyword& tracked, UnixSeconds dueSince,
                                                     UnixSeconds now) = 0;
    /** Keeps pages of a check in one transaction: all of them, or none. */
    virtual void keepPages(int64_t checkId, std::span<const PageRecord> pages) = 0;
    void keepPage(int64_t checkId, const PageRecord& page) { keepPages(checkId, std::span(&page, 1)); }
    virtual void endCheck(int64_t checkId, CheckEnding ending, int32_t lastPage, TextView reason,
                          UnixSeconds endedAt) = 0;

    virtual int64_t addTracked(const TrackedKeyword& tracked) = 0;
    /** False when there is no such keyword. */
    virtual bool updateTracked(const TrackedKeyword& tracked) = 0;
    /** False when there is no such keyword; its checks stay in the history. */
    virtual bool removeTracked(int64_t id) = 0;
    virtual std::vector<TrackedKeyword> trackedKeywords() = 0;
    virtual std::optional<TrackedKeyword> tracked(int64_t id) = 0;
    /** When the keyword's latest check started that counts for its schedule (an interrupted one does
     *  not: it is due again); nothing before its first. */
    virtual std::optional<UnixSeconds> lastScheduledStart(int64_t trackedId) = 0;

    virtual std::vector<CheckRecord> checks(const CheckFilter& filter) = 0;
    /** Each seller's best rank in a tracked keyword's checks: those ever seen, in no order. */
    virtual std::vector<SellerBest> bestRanks(int64_t trackedId) = 0;
    virtual std::vector<ListingRecord> listings(const CheckFilter& filter) = 0;

    /** A stored setting (such as the tracker's pace), nothing when it was never set. */
    virtual std::optional<std::string> setting(std::string_view name) = 0;
    virtual void setSetting(std::string_view name, std::string_view value) = 0;
};

} // namespace torvash
