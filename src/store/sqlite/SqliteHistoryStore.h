// SPDX-License-Identifier: MIT
#pragma once

#include "store/HistoryStore.h"
#include "text/Utf8Conversion.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace torvash {

/** The schema version this build writes; a file of a later one is refused and left as it is. */
inline constexpr int32_t kHistorySchemaVersion = 3;

struct SqliteStoreSettings
{
    std::filesystem::path file;
    const Utf8Conversion& text; // texts are UTF-8 in the file
    int64_t processId = 0;      // this process's, kept with the checks it runs
    std::function<bool(int64_t processId)> processAlive = [](int64_t) { return true; };
    int32_t busyMilliseconds = 5000;               // how long a call waits for another process's write to end
    int32_t schemaVersion = kHistorySchemaVersion; // tests make files of earlier versions
};

/**
 * The history in one SQLite file: write-ahead log, foreign keys on, every page of a check written in a
 * transaction of its own. Opening brings an older file up to this build's schema, a step and its
 * version in one transaction each, and marks the checks of processes that are gone as interrupted.
 * Throws StoreError when the file cannot be opened, is not a history, or is of a later version.
 */
class SqliteHistoryStore final : public HistoryStore
{
public:
    explicit SqliteHistoryStore(const SqliteStoreSettings& settings);
    ~SqliteHistoryStore() override;
    SqliteHistoryStore(const SqliteHistoryStore&) = delete;
    SqliteHistoryStore& operator=(const SqliteHistoryStore&) = delete;

    int64_t beginCheck(const CheckStart& start) override;
    std::optional<int64_t> claimTrackedCheck(const TrackedKeyword& tracked, UnixSeconds dueSince,
                                             UnixSeconds now) override;
    void keepPages(int64_t checkId, std::span<const PageRecord> pages) override;
    void endCheck(int64_t checkId, CheckEnding ending, int32_t lastPage, TextView reason,
                  UnixSeconds endedAt) override;

    int64_t addTracked(const TrackedKeyword& tracked) override;
    bool updateTracked(const TrackedKeyword& tracked) override;
    bool removeTracked(int64_t id) override;
    std::vector<TrackedKeyword> trackedKeywords() override;
    std::optional<TrackedKeyword> tracked(int64_t id) override;
    std::optional<UnixSeconds> lastScheduledStart(int64_t trackedId) override;
    std::vector<SellerBest> bestRanks(int64_t trackedId) override;

    std::vector<CheckRecord> checks(const CheckFilter& filter) override;
    std::vector<ListingRecord> listings(const CheckFilter& filter) override;

    std::optional<std::string> setting(std::string_view name) override;
    void setSetting(std::string_view name, std::string_view value) override;

    /** The open file and its prepared statements; SQLite's types stay in the source file. */
    class Connection;

private:
    std::unique_ptr<Connection> m_connection;
};

} // namespace torvash
