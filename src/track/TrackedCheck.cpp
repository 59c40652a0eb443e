// SPDX-License-Identifier: MIT
#include "track/TrackedCheck.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace torvash {

namespace {

/** A run's front end for a check nobody watches: its fields hold the keyword and the user's shop, its
 *  rows go to the history only. */
class TrackedFrontEnd final : public RunFrontEnd
{
public:
    TrackedFrontEnd(const TrackedCheckSetup& setup, const TrackedKeyword& tracked)
        : m_setup(setup)
        , m_tracked(tracked)
    {}

    Text FieldText(InputField field) override
    {
        if (field == InputField::Keyword)
            return m_tracked.keyword;
        return m_tracked.sellers.empty() ? Text() : m_tracked.sellers.front();
    }
    void SetRunning(bool) override {}
    void ClearResultRows() override {}
    void AddResultRow(const ResultRow&) override {}
    void AddResultRows(std::span<const ResultRow>) override {}
    void ShowProgress(int32_t page) override
    {
        if (m_setup.progress)
            m_setup.progress(m_tracked, page);
    }
    void ShowMessage(TextView) override {}
    void RunEnded(const RunSummary& summary) override { m_summary = summary; }

    [[nodiscard]] const RunSummary& summary() const { return m_summary; }

private:
    const TrackedCheckSetup& m_setup;
    const TrackedKeyword& m_tracked;
    RunSummary m_summary{};
};

/** Stops a run once its budget is spent, unless it ends first. */
class BudgetWatch
{
public:
    BudgetWatch(std::chrono::milliseconds budget, std::stop_source& run)
        : m_thread([this, budget, &run](const std::stop_token& ended) {
            std::mutex lock;
            std::condition_variable_any woken;
            std::unique_lock guard(lock);
            if (!woken.wait_for(guard, ended, budget, [] { return false; }) && !ended.stop_requested()) {
                m_spent = true;
                run.request_stop();
            }
        })
    {}

    [[nodiscard]] bool spent() const { return m_spent; }

private:
    std::atomic<bool> m_spent = false;
    std::jthread m_thread; // last: started once the flag exists, joined before it goes
};

} // namespace

TrackedCheckResult runTrackedCheck(const TrackedCheckSetup& setup, const TrackedKeyword& tracked,
                                   int64_t checkId, const std::stop_token& stop)
{
    TrackedFrontEnd frontEnd(setup, tracked);
    HistoryRecorder recorder(setup.store, checkId, setup.clock);
    std::stop_source runStop;
    const std::stop_callback forwarded(stop, [&runStop] { runStop.request_stop(); });

    SearchRunSetup run{frontEnd, setup.addresses, setup.fetchPage, tracked.site};
    if (!tracked.sellers.empty())
        run.competitors.assign(tracked.sellers.begin() + 1, tracked.sellers.end());
    run.recorder = &recorder;
    run.beforePage = [&setup](int32_t, const std::stop_token& pageStop) {
        return setup.pacer.betweenPages(pageStop);
    };

    TrackedCheckResult result;
    {
        const BudgetWatch budget(setup.budget, runStop);
        recorder.endOverBudgetWhen([&budget] { return budget.spent(); }, Text(kOverBudgetReason));
        SearchRun(run, runStop.get_token());
        result.ending = budget.spent() ? CheckEnding::OverBudget : checkEndingOf(frontEnd.summary().ending);
        result.summary = frontEnd.summary();
        if (result.summary.ending == RunEnding::InputRefused) {
            // Only a keyword edited by another program can lack its keyword or seller; its check ends here.
            recorder.runEnded(result.summary);
        }
    }
    result.notKept = recorder.failure();
    return result;
}

} // namespace torvash
