// SPDX-License-Identifier: MIT
#pragma once

#include "store/HistoryStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvash {

/** A day of the calendar. */
struct CivilDate
{
    int64_t year = 1970;
    int32_t month = 1; // 1 to 12
    int32_t day = 1;   // 1 to 31
};

/** Days since 1970-01-01 of a date, and the date of such a day (Howard Hinnant's algorithms). */
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day);
CivilDate civilDateOf(int64_t days);
/** `value` divided by a positive `by`, rounded down. */
int64_t floorDivide(int64_t value, int64_t by);

/** ISO 8601 in local time with its offset from UTC: "2026-12-13T09:00:05+08:00". */
std::string isoTime(UnixSeconds at, int64_t localOffset);
/** "2026-12-13 09:00", local time, for tables. */
std::string shortTime(UnixSeconds at, int64_t localOffset);
/** "2026-12-13" (local midnight) or an ISO 8601 time with "Z" or an offset; nothing otherwise. */
std::optional<UnixSeconds> parseTime(std::string_view text, int64_t localOffset);

} // namespace torvash
