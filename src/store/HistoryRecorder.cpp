// SPDX-License-Identifier: MIT
#include "store/HistoryRecorder.h"

#include <chrono>
#include <memory>

namespace torvash {

UnixSeconds currentUnixSeconds()
{
    // Whole seconds since the Unix epoch on the system clock, truncated toward zero by
    // duration_cast.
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
    // Stopped and InputRefused land here, and so does any value outside the named cases.
    return CheckEnding::Stopped;
}

/** A page as the recorder hands it to its writer: the run's record, with its own copies of what the
 *  record only points at. */
struct HistoryRecorder::KeptPage
{
    explicit KeptPage(const PageRecord& page)
        : record(page)
        , reason(page.reason)
        , address(page.address)
        , sellers(page.sellers.begin(), page.sellers.end())
    {
        // The record's fields are repointed at this object's own copies, so it stays valid once
        // the run reuses its buffers; copying is deleted because a copy would still point into the
        // original.
        record.reason = reason;
        record.address = address;
        record.sellers = sellers;
    }
    KeptPage(const KeptPage&) = delete;
    KeptPage& operator=(const KeptPage&) = delete;

    PageRecord record;
    Text reason;
    Text address;
    std::vector<SellerListings> sellers;
};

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

HistoryRecorder::~HistoryRecorder()
{
    // The writer thread uses this object, so it must be joined before the members go.
    finishWrites();
}

template <typename Store> void HistoryRecorder::keep(Store&& store)
{
    // After the first StoreError the rest of the run's writes are skipped, and m_failure keeps
    // that first reason.
    if (m_failure)
        return;
    try {
        store();
    } catch (const StoreError& error) {
        m_failure = error.what();
    }
}

void HistoryRecorder::enqueue(Write write)
{
    {
        const std::scoped_lock guard(m_lock);
        m_writes.push_back(std::move(write));
    }
    m_changed.notify_one();
    // A running writer picks the write up; otherwise one is started, with m_finishing cleared
    // since the last finishWrites left it set.
    if (m_writer.joinable())
        return;
    m_finishing = false;
    m_writer = std::thread([this] {
        std::unique_lock guard(m_lock);
        for (;;) {
            // Finishing with writes still queued drains them first; the thread returns only on an
            // empty queue.
            m_changed.wait(guard, [this] { return !m_writes.empty() || m_finishing; });
            if (m_writes.empty())
                return;
            // Pages that came while the last write went on are kept in one transaction: a slow disk
            // costs fewer commits, never a page.
            std::vector<std::shared_ptr<const KeptPage>> pages;
            // Only the consecutive page writes at the front are batched; a step behind them runs
            // in a later turn, so the order of writes holds.
            while (!m_writes.empty() && m_writes.front().page) {
                pages.push_back(std::move(m_writes.front().page));
                m_writes.pop_front();
            }
            std::function<void()> step;
            if (pages.empty()) {
                step = std::move(m_writes.front().step);
                m_writes.pop_front();
            }
            // Unlocked while the store works, so the run can keep queueing writes meanwhile.
            guard.unlock();
            if (pages.empty())
                step();
            else
                keepPages(pages);
            guard.lock();
        }
    });
}

void HistoryRecorder::finishWrites()
{
    if (!m_writer.joinable())
        return;
    {
        const std::scoped_lock guard(m_lock);
        m_finishing = true;
    }
    m_changed.notify_one();
    m_writer.join();
}

void HistoryRecorder::runStarted(TextView keyword, std::span<const Text> sellers)
{
    if (m_checkGiven)
        return;
    // Ends the previous writer so that its writes cannot mix with the check id and failure reset
    // below.
    finishWrites(); // the last run's, should it not have ended
    m_checkId.reset();
    m_failure.reset();
    CheckStart start{Text(keyword), m_site,       std::vector<Text>(sellers.begin(), sellers.end()),
                     m_origin,      std::nullopt, m_clock()};
    // The id is set on the writer thread; pages queued after this step wait behind it, so they see
    // the id.
    enqueue({{}, [this, start = std::move(start)] { keep([&] { m_checkId = m_store.beginCheck(start); }); }});
}

void HistoryRecorder::pageDone(const PageRecord& page)
{
    enqueue({std::make_shared<const KeptPage>(page), {}});
}

void HistoryRecorder::keepPages(const std::vector<std::shared_ptr<const KeptPage>>& pages)
{
    // Without an id, because beginning the check failed, the pages are dropped.
    if (!m_checkId)
        return;
    std::vector<PageRecord> records;
    records.reserve(pages.size());
    for (const auto& page : pages)
        records.push_back(page->record);
    keep([&] { m_store.keepPages(*m_checkId, records); });
}

void HistoryRecorder::endOverBudgetWhen(std::function<bool()> spent, Text reason)
{
    m_budgetSpent = std::move(spent);
    m_overBudgetReason = std::move(reason);
}

void HistoryRecorder::runEnded(const RunSummary& summary)
{
    // The end time is read now on the caller's thread; the budget is asked only when the writer
    // reaches this step.
    enqueue({{}, [this, summary, endedAt = m_clock()] {
                 if (!m_checkId)
                     return;
                 keep([&] {
                     if (m_budgetSpent && m_budgetSpent())
                         m_store.endCheck(*m_checkId, CheckEnding::OverBudget, summary.lastPage,
                                          m_overBudgetReason, endedAt);
                     else
                         m_store.endCheck(*m_checkId, checkEndingOf(summary.ending), summary.lastPage,
                                          summary.reason, endedAt);
                 });
             }});
    // Returns only after every write is done, so failure and checkId are final for the caller.
    finishWrites();
}

} // namespace torvash
