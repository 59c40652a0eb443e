// SPDX-License-Identifier: MIT
#include "track/TimeText.h"

#include <charconv>
#include <cstdio>

namespace torvash {

namespace {

struct CivilTime
{
    CivilDate date;
    int32_t hour, minute, second;
};

// Floor division puts a time before 1970 in its own day, with inDay from 0 to 86399: -1 gives day
// -1 at 23:59:59.
CivilTime civilOf(int64_t seconds)
{
    const int64_t days = floorDivide(seconds, 86400);
    const int64_t inDay = seconds - days * 86400;
    return {civilDateOf(days), static_cast<int32_t>(inDay / 3600), static_cast<int32_t>(inDay / 60 % 60),
            static_cast<int32_t>(inDay % 60)};
}

// Reads exactly `count` ASCII digits from `from`, with no sign. A text too short or any other
// character gives nothing, so parseTime can read fixed positions safely.
std::optional<int64_t> digits(std::string_view text, size_t from, size_t count)
{
    if (from + count > text.size())
        return std::nullopt;
    int64_t value = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

int64_t floorDivide(int64_t value, int64_t by)
{
    // Division truncates toward zero, so a negative value with a remainder comes out one too high:
    // -7 by 2 gives -3, corrected to -4.
    return value / by - (value % by != 0 && value < 0 ? 1 : 0);
}

int64_t daysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // Counting years from March puts the leap day last in the year, so January and February belong
    // to the year before. An era is 400 years, or 146097 days.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = floorDivide(year, 400);
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    // For the epoch's day the inputs become year 1969, era 4, yearOfEra 369 and dayOfYear 306. The
    // sum is 584388 + 134685 + 92 - 3 + 306 = 719468, and the subtraction gives day 0.
    return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
}

CivilDate civilDateOf(int64_t days)
{
    const int64_t z = days + 719468;
    const int64_t era = floorDivide(z, 146097);
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shifted = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    // Turns the March-based index back into 1 to 12; the line below moves January and February
    // into the next year, undoing daysFromCivil's shift.
    const int64_t month = shifted < 10 ? shifted + 3 : shifted - 9;
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), static_cast<int32_t>(month),
            static_cast<int32_t>(day)};
}

std::string isoTime(UnixSeconds at, int64_t localOffset)
{
    const CivilTime local = civilOf(at + localOffset);
    // The sign is written apart from the magnitude, and seconds past a whole minute are dropped:
    // -16200 gives "-04:30".
    const int64_t offsetMinutes = (localOffset < 0 ? -localOffset : localOffset) / 60;
    char text[96]; // room for any value the fields can hold, so that nothing is cut
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d%c%02lld:%02lld",
                  static_cast<long long>(local.date.year), local.date.month, local.date.day, local.hour,
                  local.minute, local.second, localOffset < 0 ? '-' : '+',
                  static_cast<long long>(offsetMinutes / 60), static_cast<long long>(offsetMinutes % 60));
    return text;
}

std::string shortTime(UnixSeconds at, int64_t localOffset)
{
    // Keeps the first sixteen characters, date and hours and minutes, and turns the T at index 10
    // into a space.
    return isoTime(at, localOffset).substr(0, 16).replace(10, 1, " ");
}

std::optional<UnixSeconds> parseTime(std::string_view text, int64_t localOffset)
{
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    // The digit reads come first in this condition, so text[4] and text[7] are read only once the
    // text is known to hold ten characters.
    if (!year || !month || !day || text[4] != '-' || text[7] != '-' || *month < 1 || *month > 12 ||
        *day < 1 || *day > 31)
        return std::nullopt;
    const int64_t midnight = daysFromCivil(*year, *month, *day) * 86400;
    if (text.size() == 10)
        return midnight - localOffset;
    // YYYY-MM-DDTHH:MM[:SS](Z|±HH:MM)
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    if ((text[10] != 'T' && text[10] != ' ') || !hour || !minute || text[13] != ':' || *hour > 23 ||
        *minute > 59)
        return std::nullopt;
    size_t rest = 16;
    int64_t second = 0;
    // Seconds are optional; when they are given, the zone starts three characters later.
    if (rest < text.size() && text[rest] == ':') {
        const auto given = digits(text, rest + 1, 2);
        if (!given || *given > 59)
            return std::nullopt;
        second = *given;
        rest += 3;
    }
    const int64_t clock = midnight + *hour * 3600 + *minute * 60 + second;
    const std::string_view zone = text.substr(rest);
    // "Z" means UTC, no zone means local time, and anything else must be ±HH:MM. For example,
    // "+08:00" subtracts 28800 seconds from the clock time.
    if (zone == "Z")
        return clock;
    if (zone.empty())
        return clock - localOffset;
    const auto zoneHours = digits(zone, 1, 2);
    const auto zoneMinutes = digits(zone, 4, 2);
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !zoneHours ||
        !zoneMinutes)
        return std::nullopt;
    const int64_t offset = (*zoneHours * 3600 + *zoneMinutes * 60) * (zone[0] == '-' ? -1 : 1);
    return clock - offset;
}

} // namespace torvash
