// SPDX-License-Identifier: MIT
#pragma once

#include "store/HistoryStore.h"
#include "text/Utf8Conversion.h"
#include "track/CheckFigures.h"
#include "track/Schedule.h"

#include <span>
#include <string>

namespace torvash {

/** How a history is printed: a table for people, JSON lines or CSV for programs. */
enum class HistoryFormat
{
    Table,
    Json,
    Csv,
};

/** What the reports need besides the checks: the conversions to UTF-8 and the local time. */
struct ReportSetting
{
    const Utf8Conversion& text;
    LocalOffset localOffset = machineLocalOffset;
};

/**
 * One line per seller per check, oldest first: its rank with the change since the complete check
 * before (▲ up, ▼ down, 新 first seen), its best rank so far with the date, the pages covered, and how
 * the check ended. A check that failed before covering its pages shows the seller as failed unless it
 * saw it.
 */
std::string historyReport(std::span<const CheckStanding> standings, HistoryFormat format,
                          const ReportSetting& setting);

/** The CSV of every found listing of `checks`: RFC 4180, every field quoted, UTF-8 with a byte order
 *  mark, CRLF line ends. */
std::string listingsCsv(std::span<const CheckRecord> checks, std::span<const ListingRecord> listings,
                        const ReportSetting& setting);

/** A CSV field, quoted, with its quotes doubled. */
std::string csvField(std::string_view utf8);

/** The byte order mark a spreadsheet program needs to read a CSV file as UTF-8. */
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

/** A seller's standing in a check: its rank, "not in 1-N" or "failed". */
std::string standingText(const SellerStanding& seller);
/** The change since the complete check before: "▲3", "▼2", "=", "新" (first seen), or nothing. */
std::string changeText(const SellerStanding& seller);

} // namespace torvash
