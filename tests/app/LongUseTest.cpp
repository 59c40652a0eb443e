// SPDX-License-Identifier: MIT
// Many searches in one process, as a seller leaves the program open all day: nothing may pile up from
// one run to the next, and a fetch abandoned at its time-out must not outlive it.
#include "DemoMarket.h"
#include "app/EndToEndSupport.h"
#include "fakes/FakeFrontEnd.h"
#include "run/SearchRun.h"
#include "support/Patience.h"
#include "support/ProcessFigures.h"
#include "support/TestServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace torvash {
namespace {

using namespace std::chrono_literals;

constexpr int kSearches = 20;
constexpr const char* kSellerOnPageAHundred = "demo-shop";

/**
 * The demo marketplace's pages, except that while a stall is on, page 100 is answered only once the stall
 * is released, which the test does after the run has given up on the page at its one-second time-out:
 * the answer always comes too late, however slowly the machine goes.
 */
class StallingMarket
{
public:
    StallingMarket()
    {
        m_server.routes().Get(
            "/search", [this](const httplib::Request& request, httplib::Response& response) {
                const int page =
                    request.has_param("s")
                        ? std::atoi(request.get_param_value("s").c_str()) / demo::kListingsPerPage + 1
                        : 1;
                if (page == kResultPages) {
                    std::unique_lock guard(m_lock);
                    m_releasedChanged.wait_for(guard, kPatience, [this] { return !m_stalling; });
                }
                response.set_header("Set-Cookie", "visit=" + std::to_string(page) + "; Path=/");
                response.set_content(demo::resultPage(request.get_param_value("q"), page), "text/html");
            });
        m_server.start();
    }
    ~StallingMarket() { release(); }
    StallingMarket(const StallingMarket&) = delete;
    StallingMarket& operator=(const StallingMarket&) = delete;

    [[nodiscard]] std::string root() const { return m_server.address(""); }

    void stallLastPage()
    {
        const std::scoped_lock guard(m_lock);
        m_stalling = true;
    }
    void release()
    {
        const std::scoped_lock guard(m_lock);
        m_stalling = false;
        m_releasedChanged.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_releasedChanged;
    bool m_stalling = false;
    HttpTestServer m_server; // last, so that it stops before what its handlers use goes
};

/** Waits a while for a figure of the process to come down to `baseline`; the last figure read. What a
 *  search leaves behind for a moment, such as a connection the server closes after its keep-alive
 *  second, goes within that while; what piles up stays. */
long settlesTo(long baseline, long (*figure)())
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    long now = figure();
    while (now > baseline && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        now = figure();
    }
    return now;
}

using LongUseTest = FetchingTest;

TEST_F(LongUseTest, TwentySearchesInARowLeaveMemoryThreadsAndFilesWhereTheyWere)
{
    ASSERT_EQ(demo::pageCountFor(kTea), kResultPages);
    ASSERT_NE(demo::resultPage(kTea, kResultPages).find(kSellerOnPageAHundred), std::string::npos);
    StallingMarket market;
    // The figures at rest are taken after a first search, once the servers' and libraries' threads
    // that start on first use are there.
    long threadsAtRest = -1;
    long filesAtRest = -1;
    long residentAfterSecond = -1;

    for (int search = 1; search <= kSearches; ++search) {
        SCOPED_TRACE("search " + std::to_string(search));
        // Every other search has its last page abandoned at the time-out.
        const bool stalled = search % 2 == 0;
        if (stalled)
            market.stallLastPage();
        FakeFrontEnd frontEnd(kTea, kSellerOnPageAHundred);

        SearchRun(setupFor(frontEnd, market.root(), 1));
        market.release();

        // The seller stands on page 100: an abandoned fetch of it leaves a failed row instead, and the
        // time-out is not tried again.
        const std::vector<ResultRow> rows = frontEnd.rows();
        ASSERT_GE(rows.size(), static_cast<size_t>(kResultPages));
        EXPECT_EQ(m_addresses.count(), static_cast<int32_t>(rows.size()));
        EXPECT_EQ(rows.back().page.bytes(), "100");
        EXPECT_EQ(rows.back().status, stalled ? RowStatus::Failed : RowStatus::Found);
        expectSummary(frontEnd.summary(), stalled ? RunEnding::PageFailed : RunEnding::AllPages, kResultPages,
                      stalled ? kTimedOutReason : "");
        if (search == 1) {
            threadsAtRest = process::threadCount();
            filesAtRest = process::openFileCount();
            ASSERT_GT(threadsAtRest, 0);
            ASSERT_GT(filesAtRest, 0);
            continue;
        }
        EXPECT_LE(settlesTo(threadsAtRest, process::threadCount), threadsAtRest);
        EXPECT_LE(settlesTo(filesAtRest, process::openFileCount), filesAtRest);
        if (search == 2)
            residentAfterSecond = process::statusKibibytes("VmRSS");
    }

    const long residentAfterLast = process::statusKibibytes("VmRSS");
    ASSERT_GT(residentAfterSecond, 0);
    if (!process::kFreedMemoryIsHeldBack) {
        EXPECT_LE(residentAfterLast, residentAfterSecond * 11 / 10)
            << "resident KiB after the second search: " << residentAfterSecond;
    }
}

} // namespace
} // namespace torvash
