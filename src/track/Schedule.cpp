// SPDX-License-Identifier: MIT
#include "track/Schedule.h"

#include "track/TimeText.h"

#include <charconv>
#include <ctime>
#include <limits>
#include <mutex>

namespace torvash {

namespace {

// Reads the whole text as a signed decimal. An empty text, anything after the digits, a leading
// plus or a value beyond int64_t gives nothing. A leading minus is read, so callers reject
// negatives themselves.
std::optional<int64_t> number(std::string_view text)
{
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

// Takes the local calendar fields of `at`, counts them as if they were UTC, and returns their
// distance from `at`. For example, at 0 in a zone eight hours ahead, local 08:00 gives 28800. A
// failed localtime gives 0.
int64_t machineLocalOffset(UnixSeconds at)
{
    // std::localtime shares its result between threads; the lock keeps the copy whole.
    static std::mutex lock;
    const std::time_t time = static_cast<std::time_t>(at);
    std::tm local{};
    {
        const std::scoped_lock guard(lock);
        const std::tm* converted = std::localtime(&time);
        if (converted == nullptr)
            return 0;
        local = *converted;
    }
    const int64_t localSeconds =
        daysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * kDaySeconds +
        local.tm_hour * 3600 + local.tm_min * kMinuteSeconds + local.tm_sec;
    return localSeconds - at;
}

std::optional<int64_t> parseInterval(std::string_view text)
{
    if (text.size() < 2)
        return std::nullopt;
    const std::optional<int64_t> count = number(text.substr(0, text.size() - 1));
    int64_t unit = 0;
    switch (text.back()) {
    case 'm':
        unit = kMinuteSeconds;
        break;
    case 'h':
        unit = 3600;
        break;
    case 'd':
        unit = kDaySeconds;
        break;
    default:
        return std::nullopt;
    }
    // Bounding the count by 90 days over the unit before multiplying keeps the product from
    // overflowing: "2160h" passes and "91d" fails. The check below sets the 15-minute floor, so
    // "14m" fails.
    if (!count || *count <= 0 || *count > 90 * kDaySeconds / unit)
        return std::nullopt;
    const int64_t seconds = *count * unit;
    if (seconds < 15 * kMinuteSeconds)
        return std::nullopt;
    return seconds;
}

std::optional<int32_t> parseTimeOfDay(std::string_view text)
{
    const size_t colon = text.find(':');
    // The hours take one or two characters before the colon and the minutes exactly two after it,
    // so "9:5" and "123:00" give nothing.
    if (colon == std::string_view::npos || text.size() - colon != 3 || colon == 0 || colon > 2)
        return std::nullopt;
    const std::optional<int64_t> hours = number(text.substr(0, colon));
    const std::optional<int64_t> minutes = number(text.substr(colon + 1));
    if (!hours || !minutes || *hours > 23 || *minutes > 59)
        return std::nullopt;
    return static_cast<int32_t>(*hours * 60 + *minutes);
}

// Picks the largest unit that divides exactly: 86400 gives "1d", 43200 gives "12h" and 5400 gives
// "90m".
std::string intervalText(int64_t seconds)
{
    if (seconds % kDaySeconds == 0)
        return std::to_string(seconds / kDaySeconds) + "d";
    if (seconds % 3600 == 0)
        return std::to_string(seconds / 3600) + "h";
    return std::to_string(seconds / kMinuteSeconds) + "m";
}

std::string timeOfDayText(int32_t minute)
{
    const auto two = [](int32_t value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    return two(minute / 60) + ":" + two(minute % 60);
}

bool isPossibleSchedule(int64_t everySeconds, std::optional<int32_t> atMinute)
{
    if (everySeconds <= 0)
        return false;
    if (!atMinute)
        return true;
    // With a time of day, the slots must fall at the same times every day. 8h divides a day and
    // passes, 7h does not, and 2d is a whole number of days.
    return everySeconds % kDaySeconds == 0 || kDaySeconds % everySeconds == 0;
}

UnixSeconds nextDue(const TrackedKeyword& tracked, std::optional<UnixSeconds> lastStart,
                    const LocalOffset& localOffset)
{
    // A keyword never checked gets the smallest time, which any clock has passed, so it is due at
    // once.
    if (!lastStart)
        return std::numeric_limits<UnixSeconds>::min();
    const UnixSeconds earliest = *lastStart + tracked.everySeconds;
    if (!tracked.atMinute || !isPossibleSchedule(tracked.everySeconds, tracked.atMinute))
        return earliest;
    // Slots repeat each day at the time of day, and each interval after it when that is under a day.
    const int64_t step = std::min(tracked.everySeconds, kDaySeconds);
    // The check may have run a little after its slot; the next slot is measured from the slot it took.
    const UnixSeconds from = earliest - step + 1;
    const int64_t offset = localOffset(from);
    const int64_t anchor = int64_t{*tracked.atMinute} * kMinuteSeconds;
    const int64_t localFrom = from + offset;
    // Rounds localFrom up to the anchor plus a whole number of steps. Take every 8h at 09:00 in
    // UTC with the last start at 09:05. Earliest is 17:05 and from is 09:05:01. (301 + 28799) /
    // 28800 is 1, so the slot is 17:00, not the next day's 01:00.
    const int64_t slot = anchor + floorDivide(localFrom - anchor + step - 1, step) * step;
    UnixSeconds due = slot - offset;
    // A daylight-saving change between `from` and the slot moves the slot's offset.
    due = slot - localOffset(due);
    // Keeps the corrected time from landing before `from`.
    return std::max(due, earliest - step + 1);
}

} // namespace torvash
