// SPDX-License-Identifier: MIT
#pragma once

#include "run/SearchRun.h"
#include "store/HistoryRecorder.h"
#include "store/HistoryStore.h"
#include "track/Pace.h"

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace torvash {

/** The longest a tracked check may take before it ends as failed (a run's worst case, every page
 *  timing out after its retries, is over two hours). */
inline constexpr std::chrono::seconds kCheckBudget = std::chrono::minutes(30);
/** A check ended by its budget says so in its reason: 超过时限. */
inline constexpr TextView kOverBudgetReason = "\xB3\xAC\xB9\xFD\xCA\xB1\xCF\xDE";

/** What tracked checks run on. */
struct TrackedCheckSetup
{
    HistoryStore& store;
    PageAddressList& addresses;
    PageFetcher fetchPage;
    Pacer& pacer;
    std::chrono::milliseconds budget = kCheckBudget;
    StoreClock clock = currentUnixSeconds;
    /** Told of each page as the check starts fetching it; may be empty. */
    std::function<void(const TrackedKeyword&, int32_t page)> progress{};
};

struct TrackedCheckResult
{
    RunSummary summary{};
    CheckEnding ending = CheckEnding::Running;
    std::optional<std::string> notKept{}; // why the check was not kept whole
};

/**
 * Runs a tracked keyword's check that the store has claimed: its pages paced, every page scanned for
 * each of its sellers, kept as they come. A stop ends it after the page in flight, keeping what was
 * fetched; past its budget it ends as failed with that reason.
 */
TrackedCheckResult runTrackedCheck(const TrackedCheckSetup& setup, const TrackedKeyword& tracked,
                                   int64_t checkId, const std::stop_token& stop);

/** Told of each page as a check starts fetching it. */
using CheckProgress = std::function<void(int32_t page)>;
/**
 * Runs a claimed check of a tracked keyword on the calling thread, kept in `store`, as a program puts
 * it together: its fetching stack, and the pace stored in the history.
 */
using TrackedCheckRunner =
    std::function<TrackedCheckResult(HistoryStore& store, const TrackedKeyword& tracked, int64_t checkId,
                                     const CheckProgress& progress, const std::stop_token& stop)>;

} // namespace torvash
