// SPDX-License-Identifier: MIT
#pragma once

#include "run/PageAddressList.h"
#include "run/RunFrontEnd.h"

#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace torvash {

/**
 * A front end held in memory, safe from any thread, that records each call in order: the rows, the
 * progress, the messages and the summary. The field texts can be changed at any time, or scripted per
 * read of the seller field; messages are recorded and return at once.
 */
class FakeFrontEnd final : public RunFrontEnd
{
public:
    FakeFrontEnd(Text keyword, Text seller) : m_keyword(std::move(keyword)), m_seller(std::move(seller)) {}

    /** Called with the number of the read (1 for the first) before each read of the seller field; what
     *  it returns, when not empty, is the seller text for that read. */
    void scriptSellerReads(std::function<std::optional<Text>(int read)> script)
    {
        const std::scoped_lock guard(m_lock);
        m_sellerScript = std::move(script);
    }
    /** Notes, at each added row, how many entries `addresses` holds then. */
    void watchAddresses(const PageAddressList& addresses)
    {
        const std::scoped_lock guard(m_lock);
        m_addresses = &addresses;
    }

    Text FieldText(InputField field) override
    {
        const std::scoped_lock guard(m_lock);
        if (field == InputField::Keyword) {
            m_operations.push_back("FieldText(keyword)");
            return m_keyword;
        }
        m_operations.push_back("FieldText(seller)");
        ++m_sellerReads;
        if (m_sellerScript)
            if (std::optional<Text> scripted = m_sellerScript(m_sellerReads))
                return *scripted;
        return m_seller;
    }
    void SetRunning(bool running) override
    {
        const std::scoped_lock guard(m_lock);
        m_operations.push_back(running ? "SetRunning(true)" : "SetRunning(false)");
        m_running = running;
    }
    void ClearResultRows() override
    {
        const std::scoped_lock guard(m_lock);
        m_operations.push_back("ClearResultRows");
        m_rows.clear();
        m_addressesAtRows.clear();
    }
    void AddResultRow(const ResultRow& row) override { AddResultRows(std::span(&row, 1)); }
    /** Recorded row by row, as if each came on its own, and counted as one step. */
    void AddResultRows(std::span<const ResultRow> rows) override
    {
        const std::scoped_lock guard(m_lock);
        ++m_rowSteps;
        // A row of the step comes as the address list holds the rows before it: those of the earlier
        // steps, and the step's earlier rows, whose addresses the run adds after the step.
        const int32_t addressesBefore = m_addresses != nullptr ? m_addresses->count() : 0;
        for (size_t index = 0; index < rows.size(); ++index) {
            m_operations.push_back("AddResultRow");
            if (m_addresses != nullptr)
                m_addressesAtRows.push_back(addressesBefore + static_cast<int32_t>(index));
            m_rows.push_back(rows[index]);
        }
    }
    void ShowProgress(int32_t page) override
    {
        const std::scoped_lock guard(m_lock);
        m_operations.push_back("ShowProgress(" + std::to_string(page) + ")");
        m_progress.push_back(page);
    }
    void ShowMessage(TextView text) override
    {
        const std::scoped_lock guard(m_lock);
        m_operations.push_back("ShowMessage");
        m_messages.emplace_back(text);
    }
    void RunEnded(const RunSummary& summary) override
    {
        const std::scoped_lock guard(m_lock);
        m_operations.push_back("RunEnded");
        m_summaries.push_back(summary);
    }

    void setSeller(Text seller)
    {
        const std::scoped_lock guard(m_lock);
        m_seller = std::move(seller);
    }
    std::vector<ResultRow> rows() const
    {
        const std::scoped_lock guard(m_lock);
        return m_rows;
    }
    std::vector<int32_t> progress() const
    {
        const std::scoped_lock guard(m_lock);
        return m_progress;
    }
    std::vector<Text> messages() const
    {
        const std::scoped_lock guard(m_lock);
        return m_messages;
    }
    std::vector<std::string> operations() const
    {
        const std::scoped_lock guard(m_lock);
        return m_operations;
    }
    /** Every summary the run handed over; a run hands over one. */
    std::vector<RunSummary> summaries() const
    {
        const std::scoped_lock guard(m_lock);
        return m_summaries;
    }
    /** The last summary, or none while no run has ended. */
    std::optional<RunSummary> summary() const
    {
        const std::scoped_lock guard(m_lock);
        return m_summaries.empty() ? std::nullopt : std::optional(m_summaries.back());
    }
    /** What SetRunning last said; false before any call. */
    bool running() const
    {
        const std::scoped_lock guard(m_lock);
        return m_running;
    }
    int sellerReads() const
    {
        const std::scoped_lock guard(m_lock);
        return m_sellerReads;
    }
    /** How many steps the rows came in. */
    int rowSteps() const
    {
        const std::scoped_lock guard(m_lock);
        return m_rowSteps;
    }
    /** Per row, the watched address list's count as the row came. */
    std::vector<int32_t> addressesAtRows() const
    {
        const std::scoped_lock guard(m_lock);
        return m_addressesAtRows;
    }

private:
    mutable std::mutex m_lock;
    Text m_keyword;
    Text m_seller;
    std::function<std::optional<Text>(int)> m_sellerScript;
    const PageAddressList* m_addresses = nullptr;
    int m_sellerReads = 0;
    int m_rowSteps = 0;
    bool m_running = false;
    std::vector<ResultRow> m_rows;
    std::vector<int32_t> m_addressesAtRows;
    std::vector<int32_t> m_progress;
    std::vector<Text> m_messages;
    std::vector<std::string> m_operations;
    std::vector<RunSummary> m_summaries;
};

/** Test messages show rows and endings by name; texts are GBK and printed as bytes. */
inline void PrintTo(RunEnding ending, std::ostream* out)
{
    switch (ending) {
    case RunEnding::AllPages:
        *out << "AllPages";
        return;
    case RunEnding::ResultsEnd:
        *out << "ResultsEnd";
        return;
    case RunEnding::PageFailed:
        *out << "PageFailed";
        return;
    case RunEnding::Stopped:
        *out << "Stopped";
        return;
    case RunEnding::InputRefused:
        *out << "InputRefused";
        return;
    }
    *out << "RunEnding(" << static_cast<int>(ending) << ")";
}

inline void PrintTo(const ResultRow& row, std::ostream* out)
{
    static constexpr const char* kStatuses[] = {"Found", "Absent", "Failed"};
    *out << "{page " << row.pageNumber << " \"" << row.page.bytes() << "\", "
         << kStatuses[static_cast<int>(row.status)] << ", \"" << row.title.bytes().substr(0, 80) << "\", \""
         << row.link.bytes().substr(0, 80) << "\", reason \"" << row.reason.bytes() << "\", position "
         << row.position << ", rank " << row.rank << ", " << row.address.bytes() << "}";
}

} // namespace torvash
