// SPDX-License-Identifier: MIT
#pragma once

#include "store/HistoryStore.h"
#include "track/CheckFigures.h"
#include "track/Schedule.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

namespace torvash {

/** How many of a seller's latest checks its sparkline shows. */
inline constexpr size_t kSparklineChecks = 14;

/** One seller of a tracked keyword, as the tracker lists it. */
struct TrackedSellerSummary
{
    Text seller{};
    /** Its standing in the keyword's latest check that has ended; nothing before the first. */
    std::optional<SellerStanding> latest{};
    std::optional<BestRank> best{};
    /** Its standings in the latest ended checks, oldest first, at most kSparklineChecks. */
    std::vector<SellerStanding> recent{};
};

/** A tracked keyword with where each of its sellers stands, for the tracker's list. */
struct TrackedSummary
{
    TrackedKeyword tracked{};
    std::vector<TrackedSellerSummary> sellers{}; // the keyword's sellers in its order: the user's shop first
    std::optional<CheckRecord> lastCheck{};      // the latest check, under way or ended
    UnixSeconds nextDue = 0;
};

/** The summary of one tracked keyword from its checks, oldest first. */
TrackedSummary summarizeTracked(const TrackedKeyword& tracked, std::span<const CheckStanding> standings,
                                std::optional<UnixSeconds> lastScheduledStart,
                                const LocalOffset& localOffset = machineLocalOffset);

/**
 * A tracked keyword's summary as the store has it, read from its latest checks only (and its best ranks,
 * which the store finds among all of them), unless the change of its latest check reaches back further.
 * Throws StoreError.
 */
TrackedSummary summarizeFromStore(HistoryStore& store, const TrackedKeyword& tracked,
                                  const LocalOffset& localOffset = machineLocalOffset);

/** Every tracked keyword's summary, in the store's order; those read before a stop, once stopped.
 *  Throws StoreError. */
std::vector<TrackedSummary> summarizeAllTracked(HistoryStore& store,
                                                const LocalOffset& localOffset = machineLocalOffset,
                                                const std::stop_token& stop = {});

/** The check-now of one tracked keyword: claimed in the store unless another run has it under way
 *  (nothing then). Throws StoreError. */
std::optional<int64_t> claimCheckNow(HistoryStore& store, const TrackedKeyword& tracked, UnixSeconds now);

} // namespace torvash
