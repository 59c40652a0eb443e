// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <string_view>

namespace torvash {

/** A wait's length is drawn evenly from this range, ends included. */
struct WaitRange
{
    std::chrono::milliseconds shortest{0};
    std::chrono::milliseconds longest{0};

    friend bool operator==(const WaitRange&, const WaitRange&) = default;
};

/** How a tracked run paces its requests: sites block a tracker that hammers them. */
struct Pace
{
    WaitRange betweenPages{std::chrono::seconds(1), std::chrono::seconds(3)};
    WaitRange betweenChecks{std::chrono::seconds(10), std::chrono::seconds(30)};

    friend bool operator==(const Pace&, const Pace&) = default;
};

/** The stored setting that holds the tracker's pace, as paceText writes it. */
inline constexpr const char* kPaceSetting = "pace";

/** "1-3,10-30": seconds between pages, then between checks (fractions allowed: "0.5-1,5-10"); nothing
 *  when it does not read so. */
std::optional<Pace> parsePace(std::string_view text);
std::string paceText(const Pace& pace);

/** Waits `length`, or less when a stop comes first; false once stopped. Tests give one that only
 *  notes the length. */
using Waiter = std::function<bool(std::chrono::milliseconds length, const std::stop_token& stop)>;
bool waitOnClock(std::chrono::milliseconds length, const std::stop_token& stop);

/** Draws each wait from its range and waits it out. */
class Pacer
{
public:
    explicit Pacer(Pace pace, Waiter wait = waitOnClock, std::uint_fast32_t seed = std::random_device()());

    bool betweenPages(const std::stop_token& stop) { return waitWithin(m_pace.betweenPages, stop); }
    bool betweenChecks(const std::stop_token& stop) { return waitWithin(m_pace.betweenChecks, stop); }

private:
    bool waitWithin(const WaitRange& range, const std::stop_token& stop);

    Pace m_pace;
    Waiter m_wait;
    std::mt19937 m_random;
};

} // namespace torvash
