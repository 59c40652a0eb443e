// SPDX-License-Identifier: MIT
#pragma once

#include "fakes/FakeFrontEnd.h"
#include "fetch/FetchPage.h"
#include "run/SearchRun.h"
#include "support/GbkTexts.h"
#include "support/Patience.h"
#include "support/RealFetchTest.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace torvash {

/** Polls until `condition` holds or `timeout` passes; whether it held. */
inline bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

/** A page number as the run's page cell shows it: "001" to "100". */
inline std::string pageCell(int page)
{
    char cell[16];
    std::snprintf(cell, sizeof cell, "%03d", page);
    return cell;
}

/** A RawResponder's way with a request that is never answered: it holds the connection open. */
inline void neverAnswer(int, const std::string&, const std::atomic<bool>& stopping)
{
    while (!stopping)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// 加载失败： and the reasons after it: 超时, 无法连接, 空白页面, 页面过大
inline constexpr const char* kFailedPrefix = "\xBC\xD3\xD4\xD8\xCA\xA7\xB0\xDC\xA3\xBA";
inline constexpr const char* kTimedOutReason = "\xB3\xAC\xCA\xB1";
inline constexpr const char* kCannotConnectReason = "\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3";
inline constexpr const char* kBlankPageReason = "\xBF\xD5\xB0\xD7\xD2\xB3\xC3\xE6";
inline constexpr const char* kTooLargeReason = "\xD2\xB3\xC3\xE6\xB9\xFD\xB4\xF3";

/** Retry delays short enough for tests that try pages again. */
inline constexpr RetryDelays kShortRetryDelays = {std::chrono::milliseconds(10),
                                                  std::chrono::milliseconds(30)};

inline void expectSummary(const std::optional<RunSummary>& summary, RunEnding ending, int32_t lastPage,
                          const std::string& reason = {})
{
    ASSERT_TRUE(summary.has_value()) << "the run handed over no summary";
    EXPECT_EQ(summary->ending, ending);
    EXPECT_EQ(summary->lastPage, lastPage);
    EXPECT_EQ(summary->reason.bytes(), reason);
}

/** Search runs on the real fetching stack, each page fetched with the given time-out (0: the default), a
 *  failed page tried again after the short delays. */
class FetchingTest : public RealFetchTest
{
protected:
    SearchRunSetup setupFor(FakeFrontEnd& frontEnd, const std::string& root, int32_t timeoutSeconds = 0)
    {
        SearchRunSetup setup = m_stack.runSetup(frontEnd, Text(std::string_view(root)), timeoutSeconds);
        setup.retryDelays = kShortRetryDelays;
        return setup;
    }

    PageAddressList& m_addresses = m_stack.addresses();
};

} // namespace torvash
