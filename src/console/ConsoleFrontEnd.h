// SPDX-License-Identifier: MIT
#pragma once

#include "run/RunFrontEnd.h"

#include <QTextStream>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace torvash {

enum class RowFormat
{
    Table, // aligned columns for reading, and a summary at the end
    Json,  // one JSON object per row and line, and nothing else
};

/**
 * A search's front end without a window: the fields hold the texts given on the command line, each row
 * is printed to `out` as it comes, progress goes to `err` when `showProgress`, and the run's messages
 * go to `err` as well. Nothing a page holds reaches the terminal as a control character.
 */
class ConsoleFrontEnd final : public RunFrontEnd
{
public:
    ConsoleFrontEnd(Text keyword, Text seller, RowFormat format, QTextStream& out, QTextStream& err,
                    bool showProgress);

    Text FieldText(InputField field) override;
    void SetRunning(bool running) override;
    void ClearResultRows() override;
    void AddResultRow(const ResultRow& row) override;
    void ShowProgress(int32_t page) override;
    void ShowMessage(TextView text) override;
    void RunEnded(const RunSummary& summary) override;

    /** How the run ended, once it has. */
    [[nodiscard]] std::optional<RunSummary> summary() const;

private:
    void printRow(const ResultRow& row);
    void printSummary(const RunSummary& summary);
    void clearProgress();

    const Text m_keyword;
    const Text m_seller;
    const RowFormat m_format;
    QTextStream& m_out;
    QTextStream& m_err;
    const bool m_showProgress;

    mutable std::mutex m_lock;
    std::vector<int32_t> m_foundPages; // in run order, each once
    std::optional<ResultRow> m_firstFound;
    std::optional<RunSummary> m_summary;
    bool m_headerPrinted = false;
    bool m_progressShown = false;
};

} // namespace torvash
