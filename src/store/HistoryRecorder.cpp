// SPDX-License-Identifier: MIT
#include "store/HistoryRecorder.h"

#include <chrono>

namespace torvash {

UnixSeconds currentUnixSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

CheckEnding checkEndingOf(RunEnding ending)
{
    switch (ending) {
    case RunEnding::AllPages:
        return CheckEnding::AllPages;
    case RunEnding::ResultsEnd:
        return CheckEnding::ResultsEnd;
    case RunEnding::PageFailed:
        return CheckEnding::PageFailed;
    case RunEnding::Stopped:
    case RunEnding::InputRefused:
        break;
    }
    return CheckEnding::Stopped;
}

HistoryRecorder::HistoryRecorder(HistoryStore& store, CheckOrigin origin, Text site, StoreClock clock)
    : m_store(store)
    , m_origin(origin)
    , m_site(std::move(site))
    , m_clock(std::move(clock))
{}

HistoryRecorder::HistoryRecorder(HistoryStore& store, int64_t checkId, StoreClock clock)
    : m_store(store)
    , m_clock(std::move(clock))
    , m_checkId(checkId)
    , m_checkGiven(true)
{}

template <typename Write> void HistoryRecorder::keep(Write&& write)
{
    if (m_failure)
        return;
    try {
        write();
    } catch (const StoreError& error) {
        m_failure = error.what();
    }
}

void HistoryRecorder::runStarted(TextView keyword, std::span<const Text> sellers)
{
    if (m_checkGiven)
        return;
    m_checkId.reset();
    m_failure.reset();
    keep([&] {
        m_checkId = m_store.beginCheck(CheckStart{Text(keyword), m_site,
                                                  std::vector<Text>(sellers.begin(), sellers.end()), m_origin,
                                                  std::nullopt, m_clock()});
    });
}

void HistoryRecorder::pageDone(const PageRecord& page)
{
    if (m_checkId)
        keep([&] { m_store.keepPage(*m_checkId, page); });
}

void HistoryRecorder::endOverBudgetWhen(std::function<bool()> spent, Text reason)
{
    m_budgetSpent = std::move(spent);
    m_overBudgetReason = std::move(reason);
}

void HistoryRecorder::runEnded(const RunSummary& summary)
{
    if (!m_checkId)
        return;
    keep([&] {
        if (m_budgetSpent && m_budgetSpent())
            m_store.endCheck(*m_checkId, CheckEnding::OverBudget, summary.lastPage, m_overBudgetReason,
                             m_clock());
        else
            m_store.endCheck(*m_checkId, checkEndingOf(summary.ending), summary.lastPage, summary.reason,
                             m_clock());
    });
}

} // namespace torvash
