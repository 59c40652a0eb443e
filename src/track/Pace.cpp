// SPDX-License-Identifier: MIT
#include "track/Pace.h"

#include <charconv>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace torvash {

namespace {

// The whole text must be a decimal number from 0 to 3600; the !(value >= 0) test also refuses NaN.
// The seconds are rounded to milliseconds, so "1.5" gives 1500 ms and "2.0004" gives 2000 ms.
std::optional<std::chrono::milliseconds> seconds(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(value >= 0) ||
        value > 3600)
        return std::nullopt;
    return std::chrono::milliseconds(std::llround(value * 1000));
}

// Splits at the first dash into "shortest-longest": "2-5" gives 2000 to 5000 ms. Equal ends pass,
// a reversed range fails, and "-1-2" fails on its empty first part.
std::optional<WaitRange> range(std::string_view text)
{
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const auto shortest = seconds(text.substr(0, dash));
    const auto longest = seconds(text.substr(dash + 1));
    if (!shortest || !longest || *longest < *shortest)
        return std::nullopt;
    return WaitRange{*shortest, *longest};
}

// Whole seconds, then the millisecond remainder with its trailing zeros cut. For 2050 ms, 50 +
// 1000 gives "1050" and then "050", which is cut to "05", so the result is "2.05"; 3000 ms gives
// "3".
std::string secondsText(std::chrono::milliseconds length)
{
    std::string text = std::to_string(length.count() / 1000);
    if (const auto rest = length.count() % 1000; rest != 0) {
        std::string fraction = std::to_string(rest + 1000).substr(1);
        while (fraction.back() == '0')
            fraction.pop_back();
        text += "." + fraction;
    }
    return text;
}

} // namespace

// The text is "pages,checks" split at the first comma, such as "2-5,60-120", the shape paceText
// writes back.
std::optional<Pace> parsePace(std::string_view text)
{
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    const auto pages = range(text.substr(0, comma));
    const auto checks = range(text.substr(comma + 1));
    if (!pages || !checks)
        return std::nullopt;
    return Pace{*pages, *checks};
}

std::string paceText(const Pace& pace)
{
    return secondsText(pace.betweenPages.shortest) + "-" + secondsText(pace.betweenPages.longest) + "," +
           secondsText(pace.betweenChecks.shortest) + "-" + secondsText(pace.betweenChecks.longest);
}

// The predicate never holds, so the wait ends only on timeout or a stop request; a spurious wakeup
// just waits again. The result is false when stopped.
bool waitOnClock(std::chrono::milliseconds length, const std::stop_token& stop)
{
    std::mutex lock;
    std::condition_variable_any woken;
    std::unique_lock guard(lock);
    woken.wait_for(guard, stop, length, [] { return false; });
    return !stop.stop_requested();
}

Pacer::Pacer(Pace pace, Waiter wait, std::uint_fast32_t seed)
    : m_pace(pace)
    , m_wait(std::move(wait))
    , m_random(seed)
{}

// A stop already requested skips the draw. Otherwise the length is drawn uniformly, in whole
// milliseconds, from shortest to longest inclusive with the seeded engine, so the same seed
// repeats the same waits.
bool Pacer::waitWithin(const WaitRange& range, const std::stop_token& stop)
{
    if (stop.stop_requested())
        return false;
    std::uniform_int_distribution<int64_t> length(range.shortest.count(), range.longest.count());
    return m_wait(std::chrono::milliseconds(length(m_random)), stop);
}

} // namespace torvash
