// SPDX-License-Identifier: MIT
#pragma once

#include "store/HistoryRecorder.h"
#include "store/HistoryStore.h"
#include "track/TrackedCheck.h"
#include "track/TrackerOverview.h"
#include "ui/TrackerView.h"

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace torvash {

/** Opens the history for the tracker; throws StoreError with the reason. */
using HistoryOpener = std::function<std::unique_ptr<HistoryStore>()>;

/** What the tracker window stands on, put together by the program (or a test). */
struct TrackerSetup
{
    /** Called once for the window, and once on each check run's thread: a store is one thread's. */
    HistoryOpener openHistory;
    TrackedCheckRunner runCheck;
    Text siteRoot{}; // the site of the keywords the window adds
    const Utf8Conversion& text;
    LocalOffset localOffset = machineLocalOffset;
    StoreClock clock = currentUnixSeconds;
};

/** What a check run tells the window, each on the window's own thread. */
struct CheckRunEvents
{
    std::function<void(int64_t trackedId, int32_t page)> page;
    /** A check ended; `notKept` (UTF-8) when it could not be kept whole. */
    std::function<void(int64_t trackedId, CheckEnding ending, const std::optional<std::string>& notKept)>
        checkEnded;
    std::function<void()> runEnded;
};

/**
 * The tracker window's work, apart from how a toolkit draws it: the tracked keywords with their figures,
 * adding, editing and removing them, their checks for the chart and the table, the CSV export, and
 * check runs on a thread of their own whose events `post` hands to the window's thread. Every call but
 * the run's is made on the window's thread. A store error comes back as StoreError.
 */
class TrackerSession
{
public:
    /** `post` must run what it is given on the window's thread, later, and never after the window has
     *  gone; the session is gone before the window. */
    TrackerSession(TrackerSetup setup, std::function<void(std::function<void()>)> post);
    /** Stops a run after the page in flight, keeping what it fetched, and waits for it. */
    ~TrackerSession();
    TrackerSession(const TrackerSession&) = delete;
    TrackerSession& operator=(const TrackerSession&) = delete;

    /** Opens the history and reads the keywords on the calling thread, for a caller that can wait; the
     *  reason (English) when it cannot. */
    std::optional<std::string> open();
    /**
     * Opens the history and reads the keywords with their figures on a thread of their own, so that a
     * window on a long history shows at once; `loaded` is posted with nothing once they are in, or with
     * the reason they could not be read. The reason at once when the history cannot be opened.
     */
    std::optional<std::string>
    openAndLoad(std::function<void(const std::optional<std::string>& failure)> loaded);
    [[nodiscard]] bool isOpen() const { return m_store != nullptr; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    /** Reads one keyword's figures again, after its check: the others have not changed. */
    void reloadKeyword(int64_t trackedId);

    [[nodiscard]] const std::vector<TrackedSummary>& summaries() const { return m_summaries; }
    [[nodiscard]] const TrackedSummary* summary(int64_t trackedId) const;
    [[nodiscard]] std::vector<TrackerRow> rows() const;
    /** A keyword's checks with each seller's standing, oldest first. */
    std::vector<CheckStanding> standings(int64_t trackedId);

    /** Adds a keyword on the window's site; returns its id. Its summary is read. */
    int64_t add(TrackedKeyword tracked);
    /** False when it is gone. Its summary is read again. */
    bool update(const TrackedKeyword& tracked);
    bool remove(int64_t trackedId);

    /** The history as `torvash export --csv` writes it: every check, one line per seller. */
    std::string exportCsv();

    /** Checks the keywords one after another, paced, unless a run is under way (false then). */
    bool startChecks(const std::vector<int64_t>& trackedIds, CheckRunEvents events);
    [[nodiscard]] bool isChecking() const { return m_checking; }
    /** The run stops after the page in flight. */
    void stopChecks();

    [[nodiscard]] const TrackerSetup& setup() const { return m_setup; }
    /** The window's own store, for what the window keeps of itself (its size and place). */
    HistoryStore& store();

private:
    void runChecks(const std::vector<TrackedKeyword>& chosen, const CheckRunEvents& events,
                   const std::stop_token& stop);

    TrackerSetup m_setup;
    std::function<void(std::function<void()>)> m_post;
    std::unique_ptr<HistoryStore> m_store;
    std::vector<TrackedSummary> m_summaries;
    bool m_checking = false; // the window's thread's view: set at a start, cleared as the run's end arrives
    bool m_loading = false;
    std::jthread m_run;
    std::jthread m_load;
};

} // namespace torvash
