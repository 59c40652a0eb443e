// SPDX-License-Identifier: MIT
#pragma once

#include "run/RunRecorder.h"
#include "store/HistoryStore.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace torvash {

/** The current time for what the store keeps; tests give their own. */
using StoreClock = std::function<UnixSeconds()>;
UnixSeconds currentUnixSeconds();

/**
 * Keeps runs in a history store, page by page as the pages come: each run a check of its own, or the one
 * check it was made for. The writes go to the store in order on a thread of the recorder's own, so that
 * a page's transaction overlaps the next page's fetch instead of delaying it; a run's end waits for all
 * of them. A store that cannot be written does not stop a run: the recorder stops keeping that run,
 * remembers why, and the run goes on showing every row. The store is the recorder's alone from a run's
 * start to its end.
 */
class HistoryRecorder final : public RunRecorder
{
public:
    /** A new check of `origin` on `site` for each run, begun when the run starts. */
    HistoryRecorder(HistoryStore& store, CheckOrigin origin, Text site,
                    StoreClock clock = currentUnixSeconds);
    /** A check already begun, such as a tracked keyword's claimed one. */
    HistoryRecorder(HistoryStore& store, int64_t checkId, StoreClock clock = currentUnixSeconds);
    ~HistoryRecorder() override;
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    void runStarted(TextView keyword, std::span<const Text> sellers) override;
    void pageDone(const PageRecord& page) override;
    void runEnded(const RunSummary& summary) override;

    /** The check ends as over its time budget, with `reason`, when `spent` says so as the run ends. */
    void endOverBudgetWhen(std::function<bool()> spent, Text reason);

    /** Why the last run's check was not kept, or not kept whole; nothing when it was. Read once the run
     *  has ended. */
    [[nodiscard]] const std::optional<std::string>& failure() const { return m_failure; }
    [[nodiscard]] std::optional<int64_t> checkId() const { return m_checkId; }

private:
    struct KeptPage;
    /** A write for the writer thread: a page, which it keeps together with the pages queued after
     *  it, or another step. */
    struct Write
    {
        std::shared_ptr<const KeptPage> page;
        std::function<void()> step;
    };
    template <typename Store> void keep(Store&& store);
    /** Keeps the pages of a row of page writes, in one transaction. */
    void keepPages(const std::vector<std::shared_ptr<const KeptPage>>& pages);
    /** Hands a write to the writer thread, started when the first write of a run comes. */
    void enqueue(Write write);
    /** Waits until every write handed over is done, and ends the writer thread. */
    void finishWrites();

    HistoryStore& m_store;
    CheckOrigin m_origin = CheckOrigin::CommandLine;
    Text m_site;
    StoreClock m_clock;
    std::optional<int64_t> m_checkId;
    bool m_checkGiven = false; // made for one check, claimed before the run
    std::optional<std::string> m_failure;
    std::function<bool()> m_budgetSpent;
    Text m_overBudgetReason;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Write> m_writes; // guarded by m_lock
    bool m_finishing = false;   // guarded by m_lock
    std::thread m_writer;
};

/** A run's ending as the store names it. */
CheckEnding checkEndingOf(RunEnding ending);

} // namespace torvash
