// SPDX-License-Identifier: MIT
// The tracker window's costs, headless:
//   torvash_tracker_bench                 all of the below; prints each figure beside its target (exit 1
//                                         when one is missed)
//   torvash_tracker_bench --main-window   the program's main window, shown, then quit
//   torvash_tracker_bench --tracker FILE  the tracker on the history FILE, shown, then quit
//   torvash_tracker_bench --tracker-filled FILE  the same, quit once it has read its keywords
//   torvash_tracker_bench --fill FILE     makes FILE the history the start-up is measured on
//   torvash_tracker_bench --summaries FILE  the time the tracker takes to read FILE's keywords
//   torvash_tracker_bench --paint         the chart's figure alone
// In-process: the chart of 1,000 checks of 5 sellers laid out and painted, and the longest stall of the
// tracker's event loop while a check of the demo marketplace runs behind its button.
#include "DemoMarket.h"
#include "Measuring.h"
#include "app/linux/WindowProgram.h"
#include "stack/HistoryStack.h"
#include "store/sqlite/SqliteHistoryStore.h"
#include "support/TemporaryFolder.h"
#include "text/iconv/IconvText.h"
#include "ui/qt/MainWindow.h"
#include "ui/qt/RankChartView.h"
#include "ui/qt/TrackerWindow.h"

#include <sqlite3.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace torvash::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRounds = 7;
constexpr double kOpenLimit = 1.3;
constexpr double kPaintMillisecondsLimit = 8.0;
constexpr double kStallMillisecondsLimit = 16.0;
constexpr int kTrackedKeywords = 500;
constexpr int kChecks = 100'000;

const IconvUtf8Conversion kText;

TrackerSetup setupOn(const fs::path& file, std::string siteRoot = "http://127.0.0.1:9")
{
    return TrackerSetup{.openHistory =
                            [file] {
                                return std::unique_ptr<HistoryStore>(std::make_unique<SqliteHistoryStore>(
                                    SqliteStoreSettings{.file = file, .text = kText, .processId = 1}));
                            },
                        .runCheck = trackedCheckRunner(SearchStackSettings{}, Pace{{0ms, 0ms}, {0ms, 0ms}}),
                        .siteRoot = Text(std::string_view(siteRoot)),
                        .text = kText};
}

/** 500 tracked keywords of two sellers each, and 100,000 daily checks among them, in SQL: through the
 *  store they would take minutes. */
void fillTracked(const fs::path& file)
{
    {
        SqliteHistoryStore store(SqliteStoreSettings{.file = file, .text = kText});
        for (int i = 0; i < kTrackedKeywords; ++i)
            store.addTracked(TrackedKeyword{.keyword = Text("keyword " + std::to_string(i)),
                                            .site = "http://127.0.0.1:9",
                                            .sellers = {"shop", "rival"}});
    }
    sqlite3* database = nullptr;
    if (sqlite3_open(file.c_str(), &database) != SQLITE_OK)
        fail("cannot open " + file.string());
    const std::string checks = std::to_string(kChecks);
    const std::string sql =
        "BEGIN;"
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        checks +
        " - 1) "
        "INSERT INTO check_run (id, tracked_id, keyword, site, origin, started_at, ended_at, ending, "
        "last_page, "
        "pages_loaded) SELECT i + 1, i % 500 + 1, 'keyword ' || (i % 500), 'http://127.0.0.1:9', 'tracker', "
        "1780000000 + (i / 500) * 86400 + (i % 500), 1780000000 + (i / 500) * 86400 + (i % 500) + 120, "
        "CASE WHEN i % 37 = 0 THEN 'page-failed' ELSE 'all-pages' END, 100, 100 FROM n;"
        "INSERT INTO check_seller (check_id, seller_index, seller, best_page, best_position, listings) "
        "SELECT id, 0, 'shop', 1, 1, 1 FROM check_run;"
        "INSERT INTO check_seller (check_id, seller_index, seller, best_page, best_position, listings) "
        "SELECT id, 1, 'rival', 1, 1, 1 FROM check_run;"
        // Set as a check's pages set them, so that the history keeps each keyword's best ranks.
        "UPDATE check_seller SET best_rank = CASE WHEN seller_index = 1 THEN check_id % 40 + 1 "
        "WHEN check_id % 37 = 1 THEN NULL ELSE check_id % 90 + 1 END;"
        "COMMIT;";
    char* error = nullptr;
    if (sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string what = error != nullptr ? error : "unknown";
        sqlite3_free(error);
        sqlite3_close(database);
        fail("cannot fill the history: " + what);
    }
    sqlite3_close(database);
}

int mainWindow(int argc, char** argv)
{
    return runWindowProgram(argc, argv,
                            [](MainWindow&) { QTimer::singleShot(0, qApp, &QApplication::quit); });
}

/** The tracker shown, then quit at once, or once it has read its keywords. */
int trackerWindow(int argc, char** argv, const fs::path& file, bool filled)
{
    QApplication application(argc, argv);
    TrackerWindow window(setupOn(file));
    window.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!filled || !window.session().isLoading())
            QApplication::quit();
    });
    poll.start(0);
    return QApplication::exec();
}

/** 1,000 daily checks of five sellers, one check in 20 failed, one seller in 7 not in the pages. */
ChartInput thousandChecks()
{
    ChartInput input{.series = {},
                     .from = 1780000000,
                     .to = 1780000000 + 999 * 86400,
                     .width = 900,
                     .height = 360,
                     .localOffset = 8 * 3600};
    for (int s = 0; s < 5; ++s) {
        ChartSeries series{.seller = Text("seller " + std::to_string(s)), .userShop = s == 0, .checks = {}};
        for (int c = 0; c < 1000; ++c) {
            SellerStanding standing{.seller = series.seller, .coveredPages = 100};
            if (c % 20 == 7) {
                standing.standing = Standing::Failed;
            } else if ((c + s) % 7 == 0) {
                standing.standing = Standing::NotInPages;
            } else {
                standing.standing = Standing::Ranked;
                standing.rank = 1 + (c * 13 + s * 29) % 300;
            }
            series.checks.push_back({1780000000 + c * 86400, standing});
        }
        input.series.push_back(std::move(series));
    }
    return input;
}

struct ChartCost
{
    double layOut = 0; // milliseconds, medians of 41 rounds
    double paint = 0;
};

/** Laying out and painting the chart of 1,000 checks of 5 sellers. */
ChartCost chartCost()
{
    const ChartInput input = thousandChecks();
    QImage image(900, 360, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> layOuts;
    std::vector<double> paints;
    for (int round = 0; round < 41; ++round) {
        const Clock::time_point started = Clock::now();
        const ChartScene scene = layOutRankChart(input, kText);
        const Clock::time_point laidOut = Clock::now();
        image.fill(Qt::white);
        QPainter painter(&image);
        paintRankChart(painter, scene, input.series);
        painter.end();
        layOuts.push_back(std::chrono::duration<double, std::milli>(laidOut - started).count());
        paints.push_back(std::chrono::duration<double, std::milli>(Clock::now() - laidOut).count());
    }
    const auto median = [](std::vector<double>& rounds) {
        std::nth_element(rounds.begin(), rounds.begin() + 20, rounds.end());
        return rounds[20];
    };
    return {median(layOuts), median(paints)};
}

/** The longest gap between ticks of a 1 ms timer while a check of 100 pages runs behind the button. */
double longestStallMilliseconds(const fs::path& folder)
{
    demo::DemoMarket market;
    if (market.bind(0) <= 0)
        fail("the demo marketplace cannot bind");
    market.start();
    TrackerWindow window(setupOn(folder / "stall.sqlite", market.root()));
    window.show();
    window.trackAndSelect("\xB2\xE8\xD2\xB6", "\xB2\xE8\xD2\xB6\xC6\xEC\xBD\xA2\xB5\xEA"); // 茶叶, 茶叶旗舰店
    auto* checkNow = window.findChild<QPushButton*>(QStringLiteral("checkNowButton"));
    Clock::duration longest{};
    Clock::time_point last = Clock::now();
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
        if (checkNow->isEnabled())
            QApplication::quit();
    });
    checkNow->click();
    last = Clock::now();
    ticks.start(1);
    QApplication::exec();
    market.stop();
    return std::chrono::duration<double, std::milli>(longest).count();
}

int compare(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const TemporaryFolder folder;
    // No file of the user's is touched: the main window's cookies and history go here.
    ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
    const fs::path history = folder.path() / "tracked.sqlite";
    fillTracked(history);
    const std::vector<Measured> times = bestInTurns({{argv[0], "--main-window"},
                                                     {argv[0], "--tracker", history.string()},
                                                     {argv[0], "--tracker-filled", history.string()}},
                                                    kRounds);
    const double main = times[0].seconds;
    std::printf(
        "main window: %.3f s; tracker with %d keywords and %d checks: %.3f s, %.3f s with its keywords "
        "read (best of %d, start to shown and quit)\n",
        main, kTrackedKeywords, kChecks, times[1].seconds, times[2].seconds, kRounds);
    bool met =
        reportRatio("tracker start-up, time over the main window's", times[1].seconds / main, kOpenLimit);
    std::printf("%-42s %6.2fx  (its keywords are read on a thread of their own)\n",
                "the same with its keywords read", times[2].seconds / main);

    QApplication application(argc, argv);
    // A paint event paints the scene; it is laid out again only when the chart's size or checks change.
    const ChartCost cost = chartCost();
    const double paint = cost.paint;
    std::printf("chart of 1,000 checks x 5 sellers: laid out in %.2f ms, painted in %.2f ms (medians)\n",
                cost.layOut, cost.paint);
    std::printf("%-42s %6.2f ms  target < %.0f ms  %s\n", "chart painted", paint, kPaintMillisecondsLimit,
                paint < kPaintMillisecondsLimit ? "met" : "MISSED");
    met = met && paint < kPaintMillisecondsLimit;
    const double stall = longestStallMilliseconds(folder.path());
    std::printf("%-42s %6.2f ms  target < %.0f ms  %s\n", "longest event-loop stall during a check", stall,
                kStallMillisecondsLimit, stall < kStallMillisecondsLimit ? "met" : "MISSED");
    met = met && stall < kStallMillisecondsLimit;
    return met ? 0 : 1;
}

} // namespace
} // namespace torvash::bench

int main(int argc, char** argv)
{
    using namespace torvash::bench;
    if (argc == 2 && std::strcmp(argv[1], "--main-window") == 0)
        return mainWindow(1, argv);
    if (argc == 3 && std::strcmp(argv[1], "--tracker") == 0)
        return trackerWindow(1, argv, argv[2], false);
    if (argc == 3 && std::strcmp(argv[1], "--tracker-filled") == 0)
        return trackerWindow(1, argv, argv[2], true);
    if (argc == 2 && std::strcmp(argv[1], "--paint") == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QApplication application(argc, argv);
        const ChartCost cost = chartCost();
        std::printf("chart of 1,000 checks x 5 sellers: laid out in %.2f ms, painted in %.2f ms (medians)\n",
                    cost.layOut, cost.paint);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--summaries") == 0) {
        torvash::SqliteHistoryStore store(torvash::SqliteStoreSettings{.file = argv[2], .text = kText});
        const auto started = Clock::now();
        const size_t count = torvash::summarizeAllTracked(store).size();
        std::printf("%zu summaries in %.1f ms\n", count,
                    std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--fill") == 0)
        return guarded([&] {
            fillTracked(argv[2]);
            return 0;
        });
    return guarded([&] { return compare(1, argv); });
}
