// SPDX-License-Identifier: MIT
#pragma once

#include "run/RunFrontEnd.h"
#include "scan/ResultPageScanner.h"
#include "text/Text.h"

#include <cstdint>
#include <span>
#include <vector>

namespace torvash {

/** One seller's listings on a page: those a row would list, and how many more past kListedHitsCap. */
struct SellerListings
{
    std::vector<ListingHit> hits; // cells capped as the rows cap them
    int32_t unlisted = 0;

    [[nodiscard]] int32_t count() const { return static_cast<int32_t>(hits.size()) + unlisted; }
};

/** A result page as a run leaves it, for a history. */
struct PageRecord
{
    int32_t number = 0;
    RowStatus status = RowStatus::Absent;      // Found, Absent, Empty or Failed, as the first seller's rows
    TextView reason{};                         // failed pages: why, as the row says it
    TextView address{};                        // the page's address; a refused next link's: its page's
    int32_t listings = 0;                      // the listings the page shows, everyone's; 0 when failed
    int32_t listingsBefore = 0;                // those of the pages before it: a listing's rank is this plus
                                               // its position
    std::span<const SellerListings> sellers{}; // the run's sellers in their order; empty when failed
};

/**
 * Whoever keeps a run's history: told of the run's start once its fields are accepted, of each page
 * once its rows are handed over (failed pages included), and of the run's end. Called on the run's
 * thread. Keeping is the recorder's business: a run shows the same rows whether or not it is kept.
 */
class RunRecorder
{
public:
    virtual ~RunRecorder() = default;

    /** `sellers`: the seller of the field first, then the run's competitors. */
    virtual void runStarted(TextView keyword, std::span<const Text> sellers) = 0;
    virtual void pageDone(const PageRecord& page) = 0;
    virtual void runEnded(const RunSummary& summary) = 0;
};

} // namespace torvash
