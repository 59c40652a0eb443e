// SPDX-License-Identifier: MIT
#pragma once

#include "console/ConsoleText.h"
#include "run/RunFrontEnd.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace torvash {

enum class RowFormat
{
    Table, // aligned columns for reading, and a summary at the end
    Json,  // one JSON object per row and line, and nothing else
};

/** Where a console front end writes, and how it turns the core's texts into the console's. */
struct ConsoleSetting
{
    const ConsoleText& text;
    ConsoleStream& out;
    ConsoleStream& err;
    bool showProgress = false; // standard error is a terminal
};

/**
 * A search's front end without a window: the fields hold the texts given on the command line, each row
 * is printed to standard output as it comes, progress goes to standard error when it is a terminal,
 * and the run's messages go to standard error as well. Nothing a page holds reaches the terminal as a
 * control character.
 */
class ConsoleFrontEnd final : public RunFrontEnd
{
public:
    ConsoleFrontEnd(Text keyword, Text seller, RowFormat format, const ConsoleSetting& console);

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
    void printJsonRow(const ResultRow& row);
    void printSummary(const RunSummary& summary);
    void clearProgress();
    [[nodiscard]] std::string shown(TextView text) const;
    [[nodiscard]] std::string pageCell(int32_t page) const;
    /** The pages' cells, comma-separated: "001, 037". */
    [[nodiscard]] std::string pageList(const std::vector<int32_t>& pages) const;

    const Text m_keyword;
    const Text m_seller;
    const RowFormat m_format;
    const ConsoleSetting m_console;

    mutable std::mutex m_lock;
    std::vector<int32_t> m_foundPages; // in run order, each once
    std::vector<int32_t> m_emptyPages; // pages that showed no listing at all, in run order
    std::optional<ResultRow> m_firstFound;
    std::optional<RunSummary> m_summary;
    bool m_headerPrinted = false;
    bool m_progressShown = false;
};

} // namespace torvash
