// SPDX-License-Identifier: MIT
#include "track/Schedule.h"
#include "track/Pace.h"
#include "track/TimeText.h"

#include <gtest/gtest.h>

#include <limits>

namespace torvash {
namespace {

using namespace std::chrono_literals;

// Seconds, the unit that UnixSeconds and every schedule function here work in.
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
// 2026-12-13 00:00 UTC, a Sunday.
constexpr UnixSeconds kMidnight = 1797120000;

TEST(Schedule, ReadsIntervalsAndTimesOfDayAndRefusesTheRest)
{
    struct Case
    {
        const char* text;
        std::optional<int64_t> seconds;
    };
    // Accepted intervals are a whole count with a d, h or m unit, from 15m up to 90d: 14m and 91d
    // are refused just past each bound. Zero, signs, no unit, other units, fractions, leading
    // space and a count too large to hold also give nothing.
    const Case intervals[] = {
        {"1d", kDay}, {"12h", 12 * kHour}, {"7d", 7 * kDay}, {"15m", 900}, {"90d", 90 * kDay},
        {"14m", {}},  {"91d", {}},         {"0d", {}},       {"-1d", {}},  {"1", {}},
        {"d", {}},    {"1w", {}},          {"1.5d", {}},     {" 1d", {}},  {"99999999999999d", {}},
    };
    for (const Case& c : intervals)
        EXPECT_EQ(parseInterval(c.text), c.seconds) << c.text;
    // Whatever intervalText writes must parse back to the same seconds. 90 * kHour is 324000 s,
    // three and three quarter days, and "1.5d"-style fractions are refused, so it must come out in
    // hours.
    for (const int64_t seconds : {kDay, 12 * kHour, 7 * kDay, int64_t{900}, 90 * kHour})
        EXPECT_EQ(parseInterval(intervalText(seconds)), seconds) << seconds;

    struct TimeCase
    {
        const char* text;
        std::optional<int32_t> minute;
    };
    // The minute of the day is hours * 60 + minutes, so "9:05" is 9 * 60 + 5 = 545. One hour digit
    // is allowed, but the minutes need two ("9:5" fails), and 24:00 and 12:60 are out of range.
    const TimeCase times[] = {{"09:00", 540}, {"9:05", 545}, {"00:00", 0}, {"23:59", 1439}, {"24:00", {}},
                              {"12:60", {}},  {"1200", {}},  {":30", {}},  {"123:00", {}},  {"9:5", {}}};
    for (const TimeCase& c : times)
        EXPECT_EQ(parseTimeOfDay(c.text), c.minute) << c.text;
    EXPECT_EQ(timeOfDayText(545), "09:05");

    // 12h lands on 09:00 and 21:00 every day, and 7d keeps the same clock time. 5h would move the
    // slot to another time each day, so with a time of day it is refused, and without one it is
    // fine.
    EXPECT_TRUE(isPossibleSchedule(12 * kHour, 540));
    EXPECT_TRUE(isPossibleSchedule(7 * kDay, 540));
    EXPECT_FALSE(isPossibleSchedule(5 * kHour, 540)) << "5h does not divide a day";
    EXPECT_TRUE(isPossibleSchedule(5 * kHour, std::nullopt));
}

TEST(Schedule, IsDueAtOnceThenOnceAnIntervalAndAtItsTimeOfDayWithoutDriftOrMissedSlotsPiledUp)
{
    // A fixed +8h offset, whatever the instant.
    const LocalOffset beijing = [](UnixSeconds) { return 8 * kHour; };
    // Keyword 1 with one seller, checked every `every` seconds and, when `at` is set, at that
    // minute of local time.
    const auto tracked = [](int64_t every, std::optional<int32_t> at) {
        return TrackedKeyword{1, "k", "http://shop.test", {"s"}, every, at};
    };
    struct Case
    {
        const char* name;
        TrackedKeyword tracked;
        std::optional<UnixSeconds> lastStart;
        UnixSeconds due;
    };
    // 09:00 in Beijing is 01:00 UTC.
    const Case cases[] = {
        {"never checked", tracked(kDay, 540), std::nullopt, std::numeric_limits<UnixSeconds>::min()},
        {"any time", tracked(kDay, std::nullopt), kMidnight + 5 * kHour, kMidnight + kDay + 5 * kHour},
        {"daily, run a little late", tracked(kDay, 540), kMidnight + kHour + 120, kMidnight + kDay + kHour},
        {"daily, run by hand before its time", tracked(kDay, 540), kMidnight, kMidnight + kHour},
        {"daily, run in the afternoon", tracked(kDay, 540), kMidnight + 7 * kHour, kMidnight + kDay + kHour},
        {"twice a day", tracked(12 * kHour, 540), kMidnight + kHour + 60, kMidnight + 13 * kHour},
        {"weekly", tracked(7 * kDay, 540), kMidnight + kHour + 60, kMidnight + 7 * kDay + kHour},
    };
    // "never checked" is due at the smallest time, so at once. Without a time of day, the next
    // check is the last start plus the interval. With one, it is the first slot after the last
    // start, so a start at 01:02 UTC gives the next day's 01:00, not 01:02. A start by hand at
    // 00:00 UTC, 08:00 local, still gives that same day's 01:00 slot. With 12h, a start at 01:01
    // gives 13:00 UTC, 21:00 local.
    for (const Case& c : cases)
        EXPECT_EQ(nextDue(c.tracked, c.lastStart, beijing), c.due) << c.name;

    // Off for five days: due once, and the next slot comes from that check, not from the missed ones.
    const TrackedKeyword daily = tracked(kDay, 540);
    // The check at 01:00 on day 0 makes day 1 01:00 due. That check is taken up only on day 5 at
    // 06:00 UTC.
    const UnixSeconds missedFrom = nextDue(daily, kMidnight + kHour, beijing);
    const UnixSeconds caughtUp = kMidnight + 5 * kDay + 6 * kHour;
    EXPECT_LT(missedFrom, caughtUp);
    // From the late check the next slot is day 6 01:00, one slot on, with nothing owed for days 2
    // to 5.
    EXPECT_EQ(nextDue(daily, caughtUp, beijing), kMidnight + 6 * kDay + kHour);
}

TEST(Schedule, ASlotAcrossADaylightSavingChangeKeepsItsLocalTime)
{
    // Local time one hour ahead of UTC until kMidnight + 12h, two hours after.
    const LocalOffset summer = [](UnixSeconds at) { return at < kMidnight + 12 * kHour ? kHour : 2 * kHour; };
    // The offset is taken at the slot's own instant. Using the +1h in force at the last start
    // would give 08:00 UTC instead of 07:00.
    const TrackedKeyword daily{1, "k", "http://shop.test", {"s"}, kDay, 540};
    // Checked at 09:00 local (08:00 UTC) on the day; next day's 09:00 local is 07:00 UTC.
    EXPECT_EQ(nextDue(daily, kMidnight + 8 * kHour, summer), kMidnight + kDay + 7 * kHour);
}

TEST(Pace, ReadsRangesInSecondsAndWaitsADrawWithinEachRangeUnlessStopped)
{
    // Two ranges in seconds: the first is drawn from between pages, the second between checks.
    EXPECT_EQ(parsePace("1-3,10-30"), (Pace{{1s, 3s}, {10s, 30s}}));
    EXPECT_EQ(parsePace("0.5-1,0-0"), (Pace{{500ms, 1s}, {0ms, 0ms}}));
    // These are refused: a reversed range, one range only, a trailing comma, letters, a negative
    // start, three ranges, and an upper end of 7200 s.
    for (const char* bad : {"3-1,1-2", "1-3", "1-3,", "a-b,1-2", "-1-3,1-2", "1-3,1-2,5-6", "1-7200,1-2"})
        EXPECT_EQ(parsePace(bad), std::nullopt) << bad;
    // Milliseconds are written back as decimal seconds, so 500ms becomes "0.5".
    EXPECT_EQ(paceText(Pace{{500ms, 1s}, {10s, 30s}}), "0.5-1,10-30");

    std::vector<std::chrono::milliseconds> waits;
    Pacer pacer(
        Pace{{1s, 3s}, {10s, 30s}},
        [&waits](std::chrono::milliseconds length, const std::stop_token&) {
            // The waits are recorded instead of slept. Returning true marks each wait as done, so
            // betweenPages and betweenChecks report true.
            waits.push_back(length);
            return true;
        },
        7);
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(pacer.betweenPages({}));
    EXPECT_TRUE(pacer.betweenChecks({}));
    // 200 waits between pages plus one between checks make 201. The last wait is left out of
    // minmax because it comes from the second range.
    ASSERT_EQ(waits.size(), 201U);
    const auto [shortest, longest] = std::minmax_element(waits.begin(), waits.end() - 1);
    EXPECT_GE(*shortest, 1s);
    EXPECT_LE(*longest, 3s);
    // The range is 2 s wide, so a spread above 1.5 s shows the draws vary and are not one fixed
    // length.
    EXPECT_GT(*longest - *shortest, 1500ms) << "the waits spread over the range";
    EXPECT_GE(waits.back(), 10s);
    EXPECT_LE(waits.back(), 30s);

    std::stop_source stop;
    stop.request_stop();
    // With the token already stopped, betweenPages returns false without calling the wait
    // function.
    EXPECT_FALSE(pacer.betweenPages(stop.get_token()));
    EXPECT_EQ(waits.size(), 201U) << "a stopped run does not wait";
    const auto started = std::chrono::steady_clock::now();
    // waitOnClock returns false at once on a stopped token instead of sleeping the hour.
    EXPECT_FALSE(waitOnClock(std::chrono::hours(1), stop.get_token()));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

TEST(TimeText, WritesAndReadsIsoTimesWithTheirOffset)
{
    // kMidnight + 3723 is 01:02:03 UTC, which is 09:02:03 at +08:00. At -05:30 midnight falls back
    // to 18:30 on the day before.
    EXPECT_EQ(isoTime(kMidnight + 3723, 8 * kHour), "2026-12-13T09:02:03+08:00");
    EXPECT_EQ(isoTime(kMidnight, -(5 * kHour + 30 * 60)), "2026-12-12T18:30:00-05:30");
    EXPECT_EQ(isoTime(951782400, 0), "2000-02-29T00:00:00+00:00");
    // shortTime drops the seconds and the offset.
    EXPECT_EQ(shortTime(kMidnight + 3723, 0), "2026-12-13 01:02");
    struct Case
    {
        const char* text;
        std::optional<UnixSeconds> at;
    };
    const Case cases[] = {
        {"2026-12-13", kMidnight - 8 * kHour},
        {"2026-12-13T09:02:03+08:00", kMidnight + 3723},
        {"2026-12-13T01:02:03Z", kMidnight + 3723},
        {"2026-12-13 09:02", kMidnight + 120 + kHour},
        {"2026-13-01", std::nullopt},
        {"2026-12-13T25:00Z", std::nullopt},
        {"yesterday", std::nullopt},
        {"2026-12-13T09:02+8", std::nullopt},
    };
    // 8h is the offset for texts that carry none. So the bare date is local midnight, kMidnight -
    // 8h, and "2026-12-13 09:02" is 01:02 UTC. An explicit offset or Z overrides it, and "+8"
    // without minutes is refused.
    for (const Case& c : cases)
        EXPECT_EQ(parseTime(c.text, 8 * kHour), c.at) << c.text;
}

} // namespace
} // namespace torvash
