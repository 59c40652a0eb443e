// SPDX-License-Identifier: MIT
#pragma once

#include "store/HistoryStore.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace torvash {

/** Where a seller stood in one check. */
enum class Standing
{
    Ranked,     // seen: its best rank is known, whether or not the check was complete
    NotInPages, // a complete check that did not see it: not in pages 1 to coveredPages
    Failed,     // a check that ended before its pages were covered and did not see it: unknown
};

struct SellerStanding
{
    Text seller;
    Standing standing = Standing::Failed;
    int32_t rank = 0; // Ranked: its best rank, page and position
    int32_t page = 0;
    int32_t position = 0;
    int32_t listings = 0;     // its listings on the pages covered
    int32_t coveredPages = 0; // the pages the check covered, 1 to this
    /** Places gained since the complete check before (positive: up; ▲), for a complete check that
     *  ranked it after one that ranked it too; nothing otherwise. */
    std::optional<int32_t> change{};
    /** Ranked in a complete check after a complete one that did not rank it, or after none: 新. */
    bool isNew = false;
};

/** A check with each of its sellers' standing. */
struct CheckStanding
{
    CheckRecord check;
    std::vector<SellerStanding> sellers;

    /** The standing of `seller`; none when the check did not look for it (it was added later). */
    [[nodiscard]] const SellerStanding* standingOf(TextView seller) const
    {
        const auto found =
            std::find_if(sellers.begin(), sellers.end(),
                         [seller](const SellerStanding& standing) { return standing.seller == seller; });
        return found == sellers.end() ? nullptr : &*found;
    }
};

/**
 * The standing of every seller in each check, given one keyword's checks oldest first. A change is
 * computed between complete checks only: a check that failed, was stopped or interrupted is never a
 * drop, and the check after it is compared with the last complete one.
 */
std::vector<CheckStanding> standingsOf(std::span<const CheckRecord> checks);

/** A seller's best rank in a keyword's checks, with when it was first reached. */
struct BestRank
{
    int32_t rank = 0;
    UnixSeconds at = 0;
};
std::optional<BestRank> bestRankOf(std::span<const CheckStanding> standings, TextView seller);

} // namespace torvash
