// SPDX-License-Identifier: MIT
#include "TrackerHistory.h"

#include "DemoMarket.h"
#include "stack/SearchStack.h"
#include "store/sqlite/SqliteHistoryStore.h"
#include "text/iconv/IconvText.h"
#include "track/Pace.h"
#include "track/TrackedCheck.h"

#include <chrono>
#include <stdexcept>

namespace torvash {

namespace {

// These are the seconds in a day; the value is also the tracked interval, giving one check per
// day.
constexpr int64_t kDay = 86400;
/** The day whose check ends at a page the marketplace fails, and that page. */
constexpr int kFailedDay = 11;
// failPage applies this page to every keyword, the tracked one included.
constexpr int kFailedPage = 1;

} // namespace

void fillTrackerHistory(const std::filesystem::path& file, int days)
{
    demo::DemoMarket market;
    // Port 0 takes any free port; the site address stored with the keyword comes from root() after
    // binding.
    if (market.bind(0) < 0)
        throw std::runtime_error("the demo marketplace cannot bind");
    market.start();
    const IconvUtf8Conversion text;
    SqliteHistoryStore store(SqliteStoreSettings{.file = file, .text = text, .processId = 1});
    TrackedKeyword tracked{.keyword = "\xB2\xE8\xD2\xB6", // 茶叶
                           .site = Text(std::string_view(market.root())),
                           .sellers = {"\xB2\xE8\xD2\xB6\xC6\xEC\xBD\xA2\xB5\xEA", // 茶叶旗舰店
                                       "\xD0\xA1\xC0\xEE\xB5\xC4\xB5\xEA"},        // 小李的店
                           .everySeconds = kDay,
                           .atMinute = 9 * 60};
    tracked.id = store.addTracked(tracked);

    // This rounds the current time down to midnight UTC of today.
    const UnixSeconds today = currentUnixSeconds() / kDay * kDay;
    for (int day = 1; day <= days; ++day) {
        // 9*3600 - 8*3600 is one hour past midnight UTC, which is 09:00 at UTC+8. With days = 28,
        // day 28 falls at today + 3600 and day 1 falls 27 days earlier.
        const UnixSeconds at = today - (days - day) * kDay + 9 * 3600 - 8 * 3600; // 09:00 in Beijing
        market.setDay(day);
        // The failing page is reset to 0 on every other day, since failPage stays in force until
        // it is changed.
        market.failPage(day == kFailedDay ? kFailedPage : 0);
        const std::optional<int64_t> checkId = store.claimTrackedCheck(tracked, at, at);
        if (!checkId)
            throw std::runtime_error("the check of day " + std::to_string(day) + " was not claimed");
        SearchStack stack{SearchStackSettings{}};
        // The pacer's wait callback returns true at once and never sleeps.
        Pacer pacer(Pace{{}, {}}, [](auto, const std::stop_token&) { return true; });
        const TrackedCheckSetup setup{.store = store,
                                      .addresses = stack.addresses(),
                                      .fetchPage =
                                          [&stack](TextView address, std::stop_token stop) {
                                              return stack.fetchPage(address,
                                                                     FetchOptions{.stop = std::move(stop)});
                                          },
                                      .pacer = pacer,
                                      .clock = [at] { return at + 90; }};
        const TrackedCheckResult result = runTrackedCheck(setup, tracked, *checkId, {});
        if (result.notKept)
            throw std::runtime_error("the check of day " + std::to_string(day) +
                                     " was not kept: " + *result.notKept);
    }
    // This is reached only when every day was kept; after a throw, the market's destructor stops
    // it.
    market.stop();
}

} // namespace torvash
