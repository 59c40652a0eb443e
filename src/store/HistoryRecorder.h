// SPDX-License-Identifier: MIT
#pragma once

#include "run/RunRecorder.h"
#include "store/HistoryStore.h"

#include <functional>
#include <optional>
#include <string>

namespace torvash {

/** The current time for what the store keeps; tests give their own. */
using StoreClock = std::function<UnixSeconds()>;
UnixSeconds currentUnixSeconds();

/**
 * Keeps runs in a history store, page by page as the pages come: each run a check of its own, or the one
 * check it was made for. A store that cannot be written does not stop a run: the recorder stops keeping
 * that run, remembers why, and the run goes on showing every row.
 */
class HistoryRecorder final : public RunRecorder
{
public:
    /** A new check of `origin` on `site` for each run, begun when the run starts. */
    HistoryRecorder(HistoryStore& store, CheckOrigin origin, Text site,
                    StoreClock clock = currentUnixSeconds);
    /** A check already begun, such as a tracked keyword's claimed one. */
    HistoryRecorder(HistoryStore& store, int64_t checkId, StoreClock clock = currentUnixSeconds);

    void runStarted(TextView keyword, std::span<const Text> sellers) override;
    void pageDone(const PageRecord& page) override;
    void runEnded(const RunSummary& summary) override;

    /** The check ends as over its time budget, with `reason`, when `spent` says so as the run ends. */
    void endOverBudgetWhen(std::function<bool()> spent, Text reason);

    /** Why the last run's check was not kept, or not kept whole; nothing when it was. */
    [[nodiscard]] const std::optional<std::string>& failure() const { return m_failure; }
    [[nodiscard]] std::optional<int64_t> checkId() const { return m_checkId; }

private:
    template <typename Write> void keep(Write&& write);

    HistoryStore& m_store;
    CheckOrigin m_origin = CheckOrigin::CommandLine;
    Text m_site;
    StoreClock m_clock;
    std::optional<int64_t> m_checkId;
    bool m_checkGiven = false; // made for one check, claimed before the run
    std::optional<std::string> m_failure;
    std::function<bool()> m_budgetSpent;
    Text m_overBudgetReason;
};

/** A run's ending as the store names it. */
CheckEnding checkEndingOf(RunEnding ending);

} // namespace torvash
