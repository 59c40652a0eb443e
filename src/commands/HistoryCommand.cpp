// SPDX-License-Identifier: MIT
#include "commands/CommandLine.h"
#include "commands/StoreCommand.h"
#include "track/CheckFigures.h"
#include "track/HistoryReport.h"
#include "track/TimeText.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <variant>

namespace torvash {

namespace {

// Usage of history, also handed to the StoreCommand, so every refusal prints it under the reason;
// --help prints it above kHistoryHelp.
constexpr const char* kHistoryUsage =
    "usage: torvash history [--keyword K] [--seller S] [--since DATE] [--json | --csv] [--store FILE]\n";
constexpr const char* kHistoryHelp =
    "The checks kept in the history, oldest first: one line per seller per check, with its rank (its\n"
    "highest-placed listing), the change since the complete check before (\xE2\x96\xB2 up, \xE2\x96\xBC "
    "down, "
    "\xE6\x96\xB0 first seen),\n"
    "its best rank so far with the date, the pages the check covered and how it ended. A check that\n"
    "ended at a page that failed shows a seller it did not see as failed, never as not found.\n"
    "\n"
    "  --keyword K   Only this keyword's checks.\n"
    "  --seller S    Only checks that looked for this seller.\n"
    "  --since DATE  Only checks from then on: 2026-12-01 (local midnight) or 2026-12-01T09:00:00+08:00.\n"
    "  --json        One JSON object per line.\n"
    "  --csv         CSV, as torvash export writes it.\n";

constexpr const char* kExportUsage = "usage: torvash export --csv FILE [--listings] [--keyword K] [--seller "
                                     "S] [--since DATE] [--store FILE]\n";
constexpr const char* kExportHelp =
    "The whole history as a CSV file: one row per seller per check, or with --listings one row per found\n"
    "listing. Every field quoted (RFC 4180), UTF-8 with a byte order mark, CRLF line ends, times in\n"
    "ISO 8601 with their UTC offset: a spreadsheet program opens it as it is. FILE - is standard output.\n";

// Here --csv takes a value, the file to write, while history's --csv below is a flag; --help is
// not listed because readOptions always adds it.
const LongOption kExportOptions[] = {{"keyword", true}, {"seller", true}, {"since", true}, {"store", true},
                                     {"json"},          {"csv", true},    {"listings"}};
// The same names as export's table except --listings, with --csv as a flag choosing the format.
const LongOption kHistoryOptions[] = {{"keyword", true}, {"seller", true}, {"since", true},
                                      {"store", true},   {"json"},         {"csv"}};

/** The filter of the options, or nothing (with the reason printed) when one cannot be used. */
std::optional<CheckFilter> filterOf(const StoreCommand& command, const GivenOptions& options)
{
    // Starts with no keyword, seller or since set; only options that were given narrow the checks.
    CheckFilter filter;
    if (options.has("keyword")) {
        // With --keyword given more than once, only the last value is used; a value with no GBK
        // form or nothing after trimming ends here with the reason already printed.
        filter.keyword = command.gbkArgument("--keyword", options.last("keyword"));
        if (!filter.keyword)
            return std::nullopt;
    }
    if (options.has("seller")) {
        filter.seller = command.gbkArgument("--seller", options.last("seller"));
        if (!filter.seller)
            return std::nullopt;
    }
    // The time is parsed twice. The first parse, at offset 0, only finds an instant near the day
    // asked for, and the machine's local offset is taken at that instant. The second parse uses
    // that offset, so the day gets the offset it has on that date, even if the offset differs now.
    // If the first parse fails, the second is never tried.
    if (options.has("since")) {
        // The offset of the day asked for: a date is its local midnight.
        const std::string given = options.last("since");
        std::optional<UnixSeconds> since = parseTime(given, 0);
        if (since)
            since = parseTime(given, machineLocalOffset(*since));
        // Either parse failing refuses the argument; the message quotes it as given, with control
        // bytes shown as "?" by refuse.
        if (!since) {
            command.refuse("--since takes a date, 2026-12-01, or a time, 2026-12-01T09:00:00+08:00: " +
                           given);
            return std::nullopt;
        }
        filter.since = since;
    }
    return filter;
}

/** The options of a command that takes no operands, or the code it ends with: its help printed, or its
 *  arguments refused. */
std::variant<GivenOptions, int> optionsOf(const StoreCommand& command, std::span<const std::string> arguments,
                                          std::span<const LongOption> known, const char* usage,
                                          const char* help)
{
    // The int alternative carries the exit code the command ends with: 2 after a refusal, or 0 or
    // 74 from printing the help.
    auto read = readOptions(arguments, known);
    if (auto* refusal = std::get_if<OptionRefusal>(&read))
        return command.refuse(refusal->reason);
    GivenOptions& options = std::get<GivenOptions>(read);
    // Help is handled before operands, so "history --help extra" still prints the help rather than
    // refusing "extra".
    if (options.has("help"))
        return command.print(std::string(usage) + "\n" + help);
    if (!options.operands.empty())
        return command.refuse("unexpected argument: " + options.operands.front());
    return std::move(options);
}

/** The history the options name, and the checks they ask for; or the code the command ends with. */
struct FilteredHistory
{
    // Points into the StoreCommand's own unique_ptr, so it stays valid only while that command
    // lives and until it opens another store.
    HistoryStore* store = nullptr;
    CheckFilter filter;
};

std::variant<FilteredHistory, int> openFiltered(StoreCommand& command, const GivenOptions& options)
{
    // The filter is read before the store is opened, so an unusable argument ends with 2 before
    // the history file is touched.
    std::optional<CheckFilter> filter = filterOf(command, options);
    if (!filter)
        return kExitUsage;
    HistoryStore* store = command.open(options);
    if (store == nullptr)
        return command.storeFailed();
    return FilteredHistory{store, std::move(*filter)};
}

} // namespace

int runHistoryCommand(std::span<const std::string> arguments, const ConsoleSetting& console)
{
    StoreCommand command(console, kHistoryUsage);
    auto read = optionsOf(command, arguments, kHistoryOptions, kHistoryUsage, kHistoryHelp);
    if (const int* code = std::get_if<int>(&read))
        return *code;
    const GivenOptions& options = std::get<GivenOptions>(read);
    // The two formats exclude each other, so the choice of format below never has to break a tie.
    if (options.has("json") && options.has("csv"))
        return command.refuse("--json or --csv, not both");
    auto opened = openFiltered(command, options);
    if (const int* code = std::get_if<int>(&opened))
        return *code;
    // References into `opened`, which outlives every use below; `store` is owned by `command`.
    const auto& [store, filter] = std::get<FilteredHistory>(opened);
    std::vector<CheckRecord> checks;
    try {
        checks = store->checks(filter);
    } catch (const StoreError& error) {
        return command.fail(error.what(), kExitStoreFailed);
    }
    // Only the table gets the English line. JSON and CSV still go through historyReport, so a
    // script reading them gets that format's own output for no checks.
    if (checks.empty() && !options.has("json") && !options.has("csv"))
        return command.print("no checks kept yet that match\n");
    const HistoryFormat format = options.has("json")  ? HistoryFormat::Json
                                 : options.has("csv") ? HistoryFormat::Csv
                                                      : HistoryFormat::Table;
    // standingsOf works out each seller's rank and change from the checks in order, and
    // historyReport only formats them.
    return command.print(historyReport(standingsOf(checks), format, ReportSetting{console.text}));
}

int runExportCommand(std::span<const std::string> arguments, const ConsoleSetting& console)
{
    StoreCommand command(console, kExportUsage);
    auto read = optionsOf(command, arguments, kExportOptions, kExportUsage, kExportHelp);
    if (const int* code = std::get_if<int>(&read))
        return *code;
    const GivenOptions& options = std::get<GivenOptions>(read);
    // A missing --csv and an empty value such as --csv= are both refused, because an empty name
    // cannot be a file.
    if (!options.has("csv") || options.last("csv").empty())
        return command.refuse("export needs --csv FILE");
    auto opened = openFiltered(command, options);
    if (const int* code = std::get_if<int>(&opened))
        return *code;
    const auto& [store, filter] = std::get<FilteredHistory>(opened);
    std::string csv;
    try {
        // Both the checks and, with --listings, the listings are read under the same filter and
        // inside the try, so a store error in either ends with the store's code before anything is
        // written.
        const std::vector<CheckRecord> checks = store->checks(filter);
        const ReportSetting setting{console.text};
        csv = options.has("listings") ? listingsCsv(checks, store->listings(filter), setting)
                                      : historyReport(standingsOf(checks), HistoryFormat::Csv, setting);
    } catch (const StoreError& error) {
        return command.fail(error.what(), kExitStoreFailed);
    }
    const std::string target = options.last("csv");
    // "-" sends the CSV through print, which returns 74 when standard output cannot be flushed.
    if (target == "-")
        return command.print(csv);
    // Written beside the file and renamed over it: a failed export leaves the file as it was.
    const std::filesystem::path file = pathOfUtf8(target);
    // The partial file sits in the same directory as the target, for example out.csv.partial for
    // out.csv, so the rename below stays on one file system.
    std::filesystem::path partial = file;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(csv.data(), static_cast<std::streamsize>(csv.size()));
        // Closing before the test makes a failed flush of buffered bytes show in the stream state;
        // a file that never opened fails this test too.
        out.close();
        if (!out) {
            std::error_code ignored;
            // The error_code overload keeps a failed removal from throwing; the write failure is
            // what gets reported.
            std::filesystem::remove(partial, ignored);
            return command.fail("cannot write " + target, kExitOutputFailed);
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, file, error);
    if (error) {
        // The removal reuses `error`, whose value no longer matters because the rename's failure
        // has already decided the result.
        std::filesystem::remove(partial, error);
        return command.fail("cannot write " + target, kExitOutputFailed);
    }
    // A written file prints nothing; only "-" puts the CSV on standard output.
    return kExitDone;
}

} // namespace torvash
