// SPDX-License-Identifier: MIT
#pragma once

#include "store/HistoryStore.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace torvash {

/** Seconds to add to a UTC time for the local time then; tests give a fixed one. */
using LocalOffset = std::function<int64_t(UnixSeconds)>;
/** The machine's time zone, daylight saving included. */
int64_t machineLocalOffset(UnixSeconds at);

inline constexpr int64_t kMinuteSeconds = 60;
inline constexpr int64_t kDaySeconds = 86400;

/** "30m", "12h", "1d", "7d": a number and its unit, from 15 minutes to 90 days; nothing otherwise. */
std::optional<int64_t> parseInterval(std::string_view text);
/** "09:00" or "9:05": minutes after midnight; nothing otherwise. */
std::optional<int32_t> parseTimeOfDay(std::string_view text);
/** As parseInterval reads it back: the largest whole unit ("1d", "12h", "90m"). */
std::string intervalText(int64_t seconds);
/** "09:00". */
std::string timeOfDayText(int32_t minute);

/** Whether a schedule can be kept: an interval that is a whole number of days, or divides a day, when
 *  it is tied to a time of day. */
bool isPossibleSchedule(int64_t everySeconds, std::optional<int32_t> atMinute);

/**
 * When a tracked keyword is next due: at once before its first check; else one interval after the
 * start of its last scheduled check, and with a time of day, at the first moment from then on whose
 * local time is that time of day (or that time plus a whole number of intervals shorter than a day).
 * A check missed while the machine was off is due once, not once per missed slot; an interrupted check
 * does not count, so the keyword is due again.
 */
UnixSeconds nextDue(const TrackedKeyword& tracked, std::optional<UnixSeconds> lastStart,
                    const LocalOffset& localOffset = machineLocalOffset);

} // namespace torvash
